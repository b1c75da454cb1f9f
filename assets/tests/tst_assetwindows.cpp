// The asset windows on a laptop's screen (1366 x 768): the list, the card
// adding and changing an asset, and the depreciation run open showing every
// column and command (no grid behind a scroll bar, nothing outside the
// window), maximised as the menus open them or where nothing maximises a
// dialog; the list has a 关闭 that closes it, as every one of them has.

#include "assetfixture.h"
#include "frm_sds_zcgl.h"
#include "frm_sds_zjtx.h"
#include "frm_zc_zcwh.h"
#include "reportviewer.h"
#include "sharedglobals.h"
#include "testkit.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

using namespace assetfixture;

namespace {
const int kFirm = 7;
}

class TestAssetWindows : public QObject {
    Q_OBJECT

    std::unique_ptr<testkit::Sandbox> sb;

    // A machine with a long name, entered on its card as a person enters it.
    void enterMachine(const QString &code)
    {
        sb->boxes.expect(QStringLiteral("保存成功！"));
        enterOnCard(kFirm, {.code = code, .name = QStringLiteral("数控卧式加工中心（含刀库及冷却系统）") + code,
                            .entry = QDate(2008, 2, 20), .value = QStringLiteral("12,345,678.90"),
                            .quantity = QStringLiteral("2"), .model = QStringLiteral("HMC-1000/5AX"),
                            .unit = QStringLiteral("台")});
    }

    // The window as its opener shows it; `maximise` as a menu opens it, or not,
    // as where the window manager does not maximise a dialog.
    core::TFrm_Sds_Base *open(const QString &window, bool maximise)
    {
        core::TFrm_Sds_Base *form = nullptr;
        if (window.startsWith(QLatin1String("list"))) {
            auto *list = core::newForm<TFrm_sds_zcgl>();
            list->is_ParamStr = window.mid(5);
            form = list;
        } else if (window == QLatin1String("card, add")) {
            form = openCard(kFirm, QStringLiteral("Add"));
        } else if (window == QLatin1String("card, change")) {
            const int zcid = scalar(QStringLiteral("select min(zcid) from Zovo_zc_jbxx")).toInt();
            form = openCard(kFirm, QStringLiteral("biandong"), zcid);
        } else {
            form = core::newForm<TFrm_Sds_zjtx>();
        }
        form->setWindowState(maximise ? Qt::WindowMaximized : Qt::WindowNoState);
        form->show();
        QApplication::processEvents();
        return form;
    }

private slots:
    void initTestCase() { TESTKIT_REQUIRE_ENGINE(); }
    void init()
    {
        // A sandbox of its own for each case: no window size kept from another.
        if (sb)
            closeSandbox(sb);
        sb = openSandbox(kFirm);
        clearAssets();
        for (int i = 1; i <= 3; ++i)
            enterMachine(QStringLiteral("JX-2008-%1").arg(i, 4, 10, QLatin1Char('0')));
        TESTKIT_VERIFY_BOXES(*sb);
    }
    void cleanup()
    {
        TESTKIT_VERIFY_BOXES(*sb);
        closeSandbox(sb);
    }
    void cleanupTestCase()
    {
        if (sb)
            closeSandbox(sb);
    }

    void everyColumnAndCommandShows_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<bool>("maximise");
        QTest::addColumn<QString>("close");   // the command that closes it
        for (bool maximise : {true, false}) {
            const char *how = maximise ? "maximised" : "not maximised";
            QTest::addRow("asset list, %s", how) << "list zj" << maximise << "关闭";
            QTest::addRow("changes list, %s", how) << "list bd" << maximise << "关闭";
            QTest::addRow("depreciation run, %s", how) << "depreciation" << maximise << "关闭";
        }
        QTest::newRow("card adding an asset") << "card, add" << false << "关闭[&C]";
        QTest::newRow("card changing an asset") << "card, change" << false << "关闭[&C]";
    }
    void everyColumnAndCommandShows()
    {
        QFETCH(QString, window);
        QFETCH(bool, maximise);
        QFETCH(QString, close);
        core::TFrm_Sds_Base *form = open(window, maximise);
        if (window == QLatin1String("depreciation")) {
            // The year's amounts in the grid, as after a run.
            sb->boxes.expect(QStringLiteral("折旧摊销成功！"));
            form->findChild<QPushButton *>(QStringLiteral("Lsave"))->click();
            TESTKIT_VERIFY_BOXES(*sb);
            QCOMPARE(form->findChild<QTableView *>(QStringLiteral("Grid_zjxx"))->model()->rowCount(), 4);
        }
        QCOMPARE(bool(form->windowState() & Qt::WindowMaximized), maximise);
        QVERIFY(form->width() > 601 || form->height() > 366);   // no longer the bare form's size
        const QString hidden = testkit::whatTheWindowHides(form);
        QVERIFY2(hidden.isEmpty(), qPrintable(QStringLiteral("%1 x %2\n").arg(form->width()).arg(form->height()) + hidden));
        if (auto *card = qobject_cast<TFrm_zc_zcwh *>(form)) {
            // Every page of the card, not only the first.
            for (int page = 0; page < card->Pages->count(); ++page) {
                if (!card->Pages->isTabVisible(page))
                    continue;
                card->Pages->setCurrentIndex(page);
                const QString onPage = testkit::whatTheWindowHides(form);
                QVERIFY2(onPage.isEmpty(), qPrintable(card->Pages->tabText(page) + QLatin1Char('\n') + onPage));
            }
        }
        // Its own command closes it.
        QPushButton *closing = nullptr;
        for (QPushButton *b : form->findChildren<QPushButton *>())
            if (b->text() == close && b->isVisible())
                closing = b;
        QVERIFY2(closing, qPrintable(close));
        closing->click();
        QApplication::processEvents();
        QVERIFY(!form->isVisible());
        core::freeForm(form);
    }
};

int main(int argc, char **argv)
{
    TestAssetWindows test;
    return testkit::execOnScreen(&test, argc, argv, QSize(1366, 768));
}

#include "tst_assetwindows.moc"
