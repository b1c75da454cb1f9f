// The prepayment return window on a screen of an office's size (1280 x 800):
// opened as the main window opens it (maximised), or where nothing maximises
// a dialog, it shows the whole form with its amount columns, never behind a
// scroll bar; the size the user leaves it at comes back at the next opening.

#include "frm_yjsbb.h"
#include "prepayfixture.h"

#include "sharedglobals.h"
#include "sheetcontrol.h"
#include "sheetview.h"
#include "testkit.h"

#include <QApplication>
#include <QScrollBar>
#include <QtTest>

using namespace prepay;

namespace {

// Every column of the return within the sheet's view: nothing to scroll to.
bool allColumnsShown(TFrm_YjSbb *form)
{
    QApplication::processEvents();
    gridsheet::SheetControl *sheet = form->sheet();
    int width = 0;
    for (int c = 1; c < sheet->GetCols(0); ++c)
        width += sheet->GetColWidth(c, 0);
    return sheet->view()->viewport()->width() >= width && sheet->view()->horizontalScrollBar()->maximum() == 0;
}

} // namespace

class TestPrepayWindow : public QObject {
    Q_OBJECT

    std::unique_ptr<testkit::Sandbox> sb;

    // The window as the main window's menu opens it; `maximise` false stands
    // for a desktop whose window manager does not maximise a dialog.
    std::unique_ptr<TFrm_YjSbb> open(bool maximise = true)
    {
        std::unique_ptr<TFrm_YjSbb> form(core::newForm<TFrm_YjSbb>());
        if (!maximise)
            form->setWindowState(Qt::WindowNoState);
        form->show();
        QApplication::processEvents();
        return form;
    }

private slots:
    void initTestCase() { TESTKIT_REQUIRE_ENGINE(); }
    void init()
    {
        sb = std::make_unique<testkit::Sandbox>();
        sb->openYearDb(2009);
        auto &conn = *core::DMSds->Conn;
        fixture::addFirm(conn);
        fixture::login(fixture::quarterlyCase(conn));
    }
    void cleanup()
    {
        TESTKIT_VERIFY_BOXES(*sb);
        sb.reset();
    }

    void theWholeFormShows_data()
    {
        QTest::addColumn<bool>("maximise");
        QTest::newRow("maximised") << true;
        QTest::newRow("nothing maximises it") << false;
    }
    void theWholeFormShows()
    {
        QFETCH(bool, maximise);
        auto form = open(maximise);
        QCOMPARE(bool(form->windowState() & Qt::WindowMaximized), maximise);
        QVERIFY2(allColumnsShown(form.get()), qPrintable(QStringLiteral("%1 x %2").arg(form->width()).arg(form->height())));
        // Never larger than the screen.
        QVERIFY(form->width() <= 1280 && form->height() <= 800);
    }

    // A size the user sets is kept; so is leaving it maximised.
    void theSizeTheUserLeavesComesBack()
    {
        {
            auto form = open();
            form->setWindowState(Qt::WindowNoState);
            form->resize(900, 560);
            QApplication::processEvents();
            form->reject();
        }
        {
            auto form = open();
            QVERIFY(!(form->windowState() & Qt::WindowMaximized));
            QCOMPARE(form->size(), QSize(900, 560));
            form->setWindowState(Qt::WindowMaximized);
            QApplication::processEvents();
            form->reject();
        }
        auto form = open();
        QVERIFY(form->windowState() & Qt::WindowMaximized);
    }
};

int main(int argc, char **argv)
{
    TestPrepayWindow test;
    return testkit::execOnOfficeScreen(&test, argc, argv);
}

#include "tst_prepaywindow.moc"
