// The return sheet as a catalogue row opens it: its package loaded by name,
// the form created by class name, given the report in is_ParamStr.

#include "returntemplate.h"
#include "settlecalc.h"
#include "sheetcontrol.h"

#include <QtTest>

using namespace core;
using namespace rtest;

class TestReturnPackage : public QObject {
    Q_OBJECT

private slots:
    void theLoaderCreatesTheReturnSheet()
    {
        Fixture fx;
        returnCatalogue(fx);
        QString message;
        // The loader returns the form and reports through message, which reads "0" after a
        // successful load; the form's object name is its class name without the leading T, and the
        // form can then be found by that name.
        TFrm_Sds_Base *form = Load_bpl_form_base(QStringLiteral("ReturnMaster.bpl"), QStringLiteral("TFrm_Sds_NSSB"), message);
        QCOMPARE(message, QStringLiteral("0"));
        QVERIFY(form);
        QCOMPARE(form->objectName(), QStringLiteral("Frm_Sds_NSSB"));
        QCOMPARE(FindAppForm(QStringLiteral("Frm_Sds_NSSB")), form);
        // Set before show(), which sets off the start-up work whose startWorkDone signal is
        // awaited below.
        form->is_ParamStr = QStringLiteral("51102");

        QSignalSpy done(form, SIGNAL(startWorkDone()));
        form->show();
        // Waits up to ten seconds for the start-up work to finish.
        QVERIFY(done.wait(10000));
        auto *sheet = form->findChild<gridsheet::SheetControl *>(QStringLiteral("Cell_NsSb"));
        QVERIFY(sheet);
        QCOMPARE(sheet->GetCurSheet(), 1);
        QCOMPARE(sheet->GetCellDouble(2, 3, 1), 1234.5);
        QCOMPARE(ZovoCheckIsCalSbb(1, 2008), 1);
        QVERIFY(form->windowState() & Qt::WindowMaximized);

        // Teardown order: the form is freed before its package is unloaded, and after unloading
        // the form's class is no longer registered.
        freeForm(form);
        QVERIFY(!FindAppForm(QStringLiteral("Frm_Sds_NSSB")));
        unLoad_bpl(QStringLiteral("ReturnMaster.bpl"));
        QVERIFY(!FormRegistry::instance().isRegistered(QStringLiteral("TFrm_Sds_NSSB")));
        TESTKIT_VERIFY_BOXES(*fx.sb);
    }
};

QTEST_MAIN(TestReturnPackage)
#include "tst_returnpackage.moc"
