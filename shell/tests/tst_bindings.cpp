// The shipped catalogue against the windows: every control a link row names
// exists on the form the row binds to, and the table of bindable names agrees
// with both.

#include "corekit.h"
#include "mainwindow.h"
#include "shellapp.h"
#include "shelltestkit.h"
#include "testkit.h"

#include <QAction>
#include <QtTest>

using namespace core;
using namespace shelltest;

namespace {

struct Bindable {
    QString owner;
    QString name;
    QString caption;
};

// catalogue/bindable_controls.csv: owner, control name, caption (no quoting needed).
QList<Bindable> bindableTable()
{
    QFile f(qEnvironmentVariable("TAXDESK_CATALOGUE_DIR") + QStringLiteral("/bindable_controls.csv"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QList<Bindable> out;
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (int i = 1; i < lines.size(); ++i) {
        const QStringList f3 = lines[i].split(QLatin1Char(','));
        if (f3.size() == 3)
            out.append({f3[0], f3[1], f3[2]});
    }
    return out;
}

QString textOf(QObject *control)
{
    if (auto *a = qobject_cast<QAction *>(control))
        return a->text();
    if (auto *l = qobject_cast<QLabel *>(control); l && l->pixmap().isNull())
        return l->text();
    return QString();   // a picture button shows its caption in its picture
}

} // namespace

class TestBindings : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<testkit::Sandbox> sb;
    QString savedBplPath;
    QPointer<shell::TFrm_QyTaxHub> mainWindow;
    QHash<QString, QPointer<TFrm_Sds_Base>> forms;   // instance name -> form
    QHash<QString, QString> boardOfKind;              // lx -> instance name

private slots:
    void initTestCase()
    {
        resetLoginState();
        sb = std::make_unique<testkit::Sandbox>();
        sb->openYearDb(2009);
        savedBplPath = GVs_Bpl_Path;
        GVs_Bpl_Path = makePackageFolder(*sb);
        mainWindow = new shell::TFrm_QyTaxHub();
        forms.insert(mainWindow->objectName(), mainWindow.data());
        Dataset q;
        ADO_Open(q, QStringLiteral("select * from ZOVO_DM_MENUDL where YXBZ = 1 and BplName <> '' order by XH"));
        for (q.first(); !q.eof(); q.next()) {
            QString msg;
            TFrm_Sds_Base *board = Load_bpl_form_base(q.asString(QStringLiteral("BplName")),
                                                      q.asString(QStringLiteral("formName")), msg);
            QCOMPARE(msg, QStringLiteral("0"));
            forms.insert(board->objectName(), board);
            boardOfKind.insert(q.asString(QStringLiteral("ParamValue")), board->objectName());
        }
    }
    void cleanupTestCase()
    {
        for (const auto &f : std::as_const(forms))
            if (f)
                freeForm(f);
        unloadAll();
        GVs_Bpl_Path = savedBplPath;
        sb.reset();
    }

    void shippedTabsAreTheDashboardAndTheSixBoards()
    {
        QStringList boards;
        Dataset q;
        ADO_Open(q, QStringLiteral("SELECT * FROM ZOVO_DM_MENUDL WHERE YXBZ = 1 ORDER BY XH"));
        QCOMPARE(q.recordCount(), 7);
        QCOMPARE(q.asInteger(QStringLiteral("id")), 1);
        QCOMPARE(QStringList(boardOfKind.values()).size(), 6);
        for (const QString &kind : boardOfKind.keys())
            QVERIFY2(kind != QLatin1String("9") && kind != QLatin1String("10"), qPrintable(kind));
    }

    void everyRowBindsARealControl()
    {
        const QList<Bindable> table = bindableTable();
        QVERIFY(!table.isEmpty());
        Dataset q;
        ADO_Open(q, QStringLiteral("select * from ZOVO_DM_MainFormCon1 order by id"));
        QVERIFY(q.recordCount() > 0);
        for (q.first(); !q.eof(); q.next()) {
            const QString lx = q.asString(QStringLiteral("lx"));
            const QString name = q.asString(QStringLiteral("ConName"));
            const QString where = QStringLiteral("row %1 (%2)").arg(q.asInteger(QStringLiteral("id"))).arg(name);
            const QString owner = lx == QLatin1String("9") || lx == QLatin1String("10") ? QStringLiteral("Frm_QyTaxHub")
                                                                                        : boardOfKind.value(lx);
            QVERIFY2(!owner.isEmpty(), qPrintable(where + QStringLiteral(": no board of kind ") + lx));
            QVERIFY2(hub::ownedControls(forms.value(owner)).contains(name.toLower()),
                     qPrintable(where + QStringLiteral(" is no control of ") + owner));
            bool listed = false;
            for (const Bindable &b : table) {
                if (b.owner != owner || b.name != name)
                    continue;
                listed = true;
                // The row names its control by the caption a person reads (a
                // hint tells which button opens the row's form by it).
                QCOMPARE(q.asString(QStringLiteral("mc")), b.caption);
            }
            QVERIFY2(listed, qPrintable(where + QStringLiteral(" is not in bindable_controls.csv")));
            // Rows bind for the year they belong to: the settlement year, or
            // the prepayment year that follows it.
            QCOMPARE(q.asInteger(QStringLiteral("nd")), lx == QLatin1String("10") ? 2010 : 2009);
            QCOMPARE(q.asInteger(QStringLiteral("yxbz")), 1);
            QVERIFY2(!q.asString(QStringLiteral("BplName")).isEmpty() && !q.asString(QStringLiteral("formName")).isEmpty(),
                     qPrintable(where));
        }
    }

    void theTableNamesRealControlsWithTheirCaptions()
    {
        for (const Bindable &b : bindableTable()) {
            QVERIFY2(forms.contains(b.owner), qPrintable(b.owner));
            QObject *control = hub::ownedControls(forms.value(b.owner)).value(b.name.toLower());
            QVERIFY2(control, qPrintable(b.owner + QLatin1Char('.') + b.name));
            const QString text = textOf(control);
            if (!text.isEmpty())
                QCOMPARE(text, b.caption);
        }
    }

    // Runs last: showing the main window frees the boards the program list names.
    void everyLinkControlOfTheMainWindowGetsARow_data()
    {
        QTest::addColumn<int>("type");
        QTest::newRow("annual") << 0;
        QTest::newRow("prepayment") << 1;
    }
    void everyLinkControlOfTheMainWindowGetsARow()
    {
        QFETCH(int, type);
        if (!scalar(QStringLiteral("select count(*) from ZOVO_DJ_NSRXX")).toInt())
            addFirm(1, QStringLiteral("110000000000001"), QStringLiteral("甲公司"), 2);
        logIn(type, type == 0 ? 2009 : 2010, 1, QStringLiteral("110000000000001"), 2);
        mainWindow->show();
        mainWindow->FormShow(nullptr);
        int tagged = 0;
        for (QObject *c : mainWindow->linkControls()) {
            const bool prepayControl = c->objectName().contains(QLatin1String("Yj")) || c->objectName().contains(QLatin1String("YJ"));
            // The service board's item serves both logins.
            const bool bothLogins = c->objectName() == QLatin1String("miSsfw");
            if (!bothLogins && prepayControl != (type == 1))
                continue;
            QVERIFY2(hub::tagOf(c) != 0, qPrintable(c->objectName()));
            QVERIFY(hub::findLinkRow(mainWindow->linkRows(), hub::tagOf(c)));
            ++tagged;
        }
        QVERIFY(tagged > 0);
        mainWindow->hide();
    }
};

QTEST_MAIN(TestBindings)
#include "tst_bindings.moc"
