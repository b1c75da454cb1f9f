// The folder picker as the asset export loads it by name: the folder chosen
// comes back in "Hint", and a cancelled dialog answers "isDir".

#include "corekit.h"
#include "testkit.h"

#include <QtTest>

class TestPathChooser : public QObject {
    Q_OBJECT
private slots:
    void choosesAFolder_data()
    {
        QTest::addColumn<QString>("answer");     // empty: the dialog is cancelled
        QTest::addColumn<QString>("hint");
        QTest::newRow("chosen") << "/tmp/ausfuhr" << QDir::toNativeSeparators(QStringLiteral("/tmp/ausfuhr"));
        QTest::newRow("cancelled") << "" << "isDir";
    }
    void choosesAFolder()
    {
        QFETCH(QString, answer);
        QFETCH(QString, hint);
        testkit::Sandbox sb;
        if (!answer.isEmpty())
            sb.fileDialogs.answerFile(answer);
        QString msg;
        core::TFrm_Sds_Base *form =
            core::Load_bpl_form(QStringLiteral("PathChooser.bpl"), QStringLiteral("Frm_FolderDialog"), msg);
        QCOMPARE(msg, QStringLiteral("0"));
        QVERIFY(form);
        form->setProperty("Hint", QStringLiteral("/start/here"));
        form->exec();
        QCOMPARE(form->property("Hint").toString(), hint);
        QCOMPARE(int(sb.fileDialogs.requests().size()), 1);
        core::freeForm(form);
        core::unLoad_bpl(QStringLiteral("PathChooser.bpl"));
    }
};

QTEST_MAIN(TestPathChooser)
#include "tst_pathchooser.moc"
