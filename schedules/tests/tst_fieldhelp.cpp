// Field help of the schedule line dialogs (schedule 11, the schedule-9 line
// editor on each asset kind's page, schedule 6 under each credit method):
// every editor a person can focus shows "填写说明：" and its own text from the
// shipped catalogue, and leaving it clears the box. The shipped help rows name
// each control of a module once, and only controls the dialogs have.

#include "corekit.h"
#include "frm_fb9_change.h"
#include "frm_sds_fb11add.h"
#include "frm_sds_fb6add.h"
#include "schedulefixture.h"
#include "testkit.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QTextEdit>
#include <QtTest>

using namespace core;
using namespace schedulefixture;

namespace {

constexpr int kSchedule11 = 102;
constexpr int kSchedule9 = 103;
constexpr int kSchedule6 = 104;

// One way a dialog can be opened: which dialog, and the asset kind or credit
// method that decides which editors it shows.
struct Variant {
    int module;
    int choice;
};

QList<Variant> variantsOf(int module)
{
    switch (module) {
    case kSchedule11:
        return {{kSchedule11, 0}};
    case kSchedule9:
        return {{kSchedule9, 1}, {kSchedule9, 2}, {kSchedule9, 3}, {kSchedule9, 4}, {kSchedule9, 5}, {kSchedule9, 6}};
    case kSchedule6:
        return {{kSchedule6, 1}, {kSchedule6, 2}};
    }
    return {};
}

// An open dialog with its help box and a command that takes the focus away
// from the editors.
struct OpenDialog {
    QDialog *dialog = nullptr;
    QTextEdit *help = nullptr;
    QPushButton *elsewhere = nullptr;
};

OpenDialog open(const Variant &v)
{
    OpenDialog d;
    if (v.module == kSchedule11) {
        auto *f = newForm<TFrm_Sds_Fb11Add>();
        f->mode = QStringLiteral("ADD");
        d = {f, f->RE_txsm, f->L_Save};
    } else if (v.module == kSchedule9) {
        auto *f = newForm<TFrm_Fb9_Change>();
        f->kind = v.choice;
        f->mode = QStringLiteral("New");
        d = {f, f->RE_txsm, f->L_Save};
    } else {
        auto *f = newForm<TFrm_Sds_FB6Add>();
        f->mode = QStringLiteral("ADD");
        f->method = v.choice;
        d = {f, f->RE_txsm, f->L_Save};
    }
    d.dialog->show();
    d.dialog->activateWindow();
    return d;
}

// The editors of a dialog a person can put the cursor in: line edits, combo
// boxes and spin boxes that are shown, enabled and accept the focus. The line
// edit inside a combo or spin box is part of that control.
QList<QWidget *> focusableEditors(QWidget *dialog)
{
    QList<QWidget *> out;
    for (QWidget *w : dialog->findChildren<QWidget *>()) {
        const bool lineEdit = qobject_cast<QLineEdit *>(w) != nullptr;
        if (!lineEdit && !qobject_cast<QComboBox *>(w) && !qobject_cast<QAbstractSpinBox *>(w))
            continue;
        if (lineEdit && (qobject_cast<QComboBox *>(w->parentWidget()) || qobject_cast<QAbstractSpinBox *>(w->parentWidget())))
            continue;
        if (w->isVisible() && w->isEnabled() && w->focusPolicy() != Qt::NoFocus)
            out << w;
    }
    return out;
}

QString helpText(const QString &conname, int module)
{
    return value(QStringLiteral("select sm from ZOVO_Dm_Sm where conname = ? and Mkid = ?"), {conname, module}).toString();
}

} // namespace

class TestFieldHelp : public QObject {
    Q_OBJECT

    std::unique_ptr<testkit::Sandbox> sb;

private slots:
    void initTestCase()
    {
        TESTKIT_REQUIRE_ENGINE();
        sb = openSandbox();
    }
    void cleanupTestCase()
    {
        closeSandbox(sb);
    }
    void init()
    {
        login();
        sb->boxes.clear();
    }

    void focusedEditorShowsItsHelp_data()
    {
        QTest::addColumn<int>("module");
        QTest::addColumn<int>("choice");
        QTest::newRow("schedule 11") << kSchedule11 << 0;
        for (int kind = 1; kind <= 6; ++kind)
            QTest::addRow("schedule 9, asset kind %d", kind) << kSchedule9 << kind;
        QTest::newRow("schedule 6, per country") << kSchedule6 << 1;
        QTest::newRow("schedule 6, fixed rate") << kSchedule6 << 2;
    }
    void focusedEditorShowsItsHelp()
    {
        QFETCH(int, module);
        QFETCH(int, choice);
        const OpenDialog d = open({module, choice});
        QVERIFY(QTest::qWaitForWindowActive(d.dialog));
        const QList<QWidget *> editors = focusableEditors(d.dialog);
        QVERIFY(!editors.isEmpty());
        QStringList faults;
        for (QWidget *editor : editors) {
            const QString name = editor->objectName();
            const QString text = helpText(name, module);
            if (name.isEmpty() || text.isEmpty()) {
                faults << QStringLiteral("no help row for \"%1\"").arg(name);
                continue;
            }
            editor->setFocus(Qt::TabFocusReason);
            if (QApplication::focusWidget() != editor) {
                faults << QStringLiteral("\"%1\" does not take the focus").arg(name);
                continue;
            }
            if (d.help->toPlainText() != QStringLiteral("填写说明：") + text)
                faults << QStringLiteral("\"%1\" shows \"%2\"").arg(name, d.help->toPlainText());
            d.elsewhere->setFocus(Qt::TabFocusReason);
            if (!d.help->toPlainText().isEmpty())
                faults << QStringLiteral("leaving \"%1\" leaves \"%2\"").arg(name, d.help->toPlainText());
        }
        freeForm(d.dialog);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
        TESTKIT_VERIFY_BOXES(*sb);
    }

    // Alt+C closes each line dialog from any editor, as its "关闭[&C]" says.
    void altCClosesTheDialog_data()
    {
        QTest::addColumn<int>("module");
        QTest::newRow("schedule 11") << kSchedule11;
        QTest::newRow("schedule 9") << kSchedule9;
        QTest::newRow("schedule 6") << kSchedule6;
    }
    void altCClosesTheDialog()
    {
        QFETCH(int, module);
        const OpenDialog d = open(variantsOf(module).first());
        QVERIFY(QTest::qWaitForWindowActive(d.dialog));
        const QList<QWidget *> editors = focusableEditors(d.dialog);
        QVERIFY(!editors.isEmpty());
        editors.first()->setFocus();
        // Through the window, as the keyboard delivers it, so shortcuts apply.
        QTest::keyClick(d.dialog->windowHandle(), Qt::Key_C, Qt::AltModifier);
        // A mnemonic presses its button visibly, so the click comes a moment later.
        QTRY_VERIFY(!d.dialog->isVisible());
        QCOMPARE(d.dialog->result(), int(QDialog::Rejected));
        freeForm(d.dialog);
        TESTKIT_VERIFY_BOXES(*sb);
    }

    void everyHelpRowNamesAnEditor_data()
    {
        QTest::addColumn<int>("module");
        QTest::newRow("schedule 11") << kSchedule11;
        QTest::newRow("schedule 9") << kSchedule9;
        QTest::newRow("schedule 6") << kSchedule6;
    }
    void everyHelpRowNamesAnEditor()
    {
        QFETCH(int, module);
        QSet<QString> names;
        for (const Variant &v : variantsOf(module)) {
            const OpenDialog d = open(v);
            for (QWidget *editor : focusableEditors(d.dialog))
                names.insert(editor->objectName());
            freeForm(d.dialog);
        }
        QStringList orphans;
        QSqlQuery q = exec(QStringLiteral("select conname from ZOVO_Dm_Sm where Mkid = ? and coalesce(conname, '') <> '' order by id"),
                           {module});
        while (q.next())
            if (!names.contains(q.value(0).toString()))
                orphans << q.value(0).toString();
        QVERIFY2(orphans.isEmpty(), qPrintable(QStringLiteral("rows for no editor: ") + orphans.join(QStringLiteral(", "))));
        TESTKIT_VERIFY_BOXES(*sb);
    }

    void helpRowsAreUnique_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("conname");
        QTest::addColumn<int>("module");
        QSqlQuery q = exec(QStringLiteral("select id, conname, Mkid from ZOVO_Dm_Sm order by id"));
        while (q.next())
            QTest::addRow("%d", q.value(0).toInt()) << q.value(0).toInt() << q.value(1).toString() << q.value(2).toInt();
    }
    void helpRowsAreUnique()
    {
        QFETCH(int, id);
        QFETCH(QString, conname);
        QFETCH(int, module);
        QCOMPARE(value(QStringLiteral("select count(*) from ZOVO_Dm_Sm where id = ?"), {id}).toInt(), 1);
        QVERIFY(!value(QStringLiteral("select sm from ZOVO_Dm_Sm where id = ?"), {id}).toString().trimmed().isEmpty());
        if (!conname.isEmpty())
            QCOMPARE(value(QStringLiteral("select count(*) from ZOVO_Dm_Sm where conname = ? and Mkid = ?"), {conname, module}).toInt(), 1);
    }
};

QTEST_MAIN(TestFieldHelp)
#include "tst_fieldhelp.moc"
