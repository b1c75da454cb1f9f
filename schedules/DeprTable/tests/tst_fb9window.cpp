// Schedule 9 on a laptop's screen (1366 x 768), opened from the asset menu
// as a window of its own: every column and command in view, maximised as
// the menu opens it or where nothing maximises a dialog, and a 关闭 that
// closes it; as a page of the workbench it leaves closing to the workbench.

#include "corekit.h"
#include "frm_sds_fb9.h"
#include "schedulefixture.h"
#include "testkit.h"

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

using namespace core;
using namespace schedulefixture;

class TestFb9Window : public QObject {
    Q_OBJECT

    std::unique_ptr<testkit::Sandbox> sb;

private slots:
    void initTestCase() { TESTKIT_REQUIRE_ENGINE(); }
    void init() { sb = openSandbox(); }
    void cleanup()
    {
        TESTKIT_VERIFY_BOXES(*sb);
        closeSandbox(sb);
    }

    void everyColumnAndCommandShows_data()
    {
        QTest::addColumn<bool>("maximise");
        QTest::newRow("maximised") << true;
        QTest::newRow("not maximised") << false;
    }
    void everyColumnAndCommandShows()
    {
        QFETCH(bool, maximise);
        QPointer<TFrm_Sds_FB9> form = newForm<TFrm_Sds_FB9>();
        form->setWindowState(maximise ? Qt::WindowMaximized : Qt::WindowNoState);
        form->show();
        QApplication::processEvents();
        QVERIFY(form->DBGEh_ZOVO_2008FB9->rowCount() > 0);
        for (int page = 0; page < 3; ++page) {
            form->choosePage(page);
            const QString hidden = testkit::whatTheWindowHides(form);
            QVERIFY2(hidden.isEmpty(),
                     qPrintable(QStringLiteral("page %1, %2 x %3\n").arg(page).arg(form->width()).arg(form->height()) + hidden));
        }
        QVERIFY(form->L_Close->isVisible());
        form->L_Close->click();
        QApplication::processEvents();
        QTRY_VERIFY(form.isNull() || !form->isVisible());   // it deletes itself on close
        if (form)
            freeForm(form);
    }

    void aWorkbenchPageHasNoCloseOfItsOwn()
    {
        QWidget host;
        host.resize(900, 600);
        auto *form = newForm<TFrm_Sds_FB9>();
        form->setParent(&host, Qt::Widget);
        host.show();
        form->show();
        QApplication::processEvents();
        QVERIFY(form->isVisible());
        QVERIFY(!form->L_Close->isVisible());
        freeForm(form);
    }
};

int main(int argc, char **argv)
{
    TestFb9Window test;
    return testkit::execOnScreen(&test, argc, argv, QSize(1366, 768));
}

#include "tst_fb9window.moc"
