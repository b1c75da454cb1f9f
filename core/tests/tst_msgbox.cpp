// The system's message boxes: caption, icon, buttons, default and answers.

#include "corekit.h"
#include "testkit.h"

#include <QtTest>

using namespace core;

// Checks the four message-box helpers through a scripted Sandbox. Each shows one box with a fixed
// caption, an information icon for the plain OK box and a question icon for the others, and a
// default button chosen from the caller's argument. Each returns the code of the button picked,
// and closing a box without a choice answers 2.
class TestMsgBox : public QObject {
    Q_OBJECT

private slots:
    void boxesAskWhatTheyShould_data()
    {
        QTest::addColumn<int>("kind");          // 0 OK, 1 OK/Cancel, 2 Yes/No, 3 Yes/No/Cancel
        QTest::addColumn<int>("defaultArg");
        QTest::addColumn<int>("scripted");      // the button code the user chooses
        QTest::addColumn<int>("icon");
        QTest::addColumn<int>("buttons");
        QTest::addColumn<int>("defaultButton");
        QTest::addColumn<int>("answer");
        using I = desk::BoxIcon;
        using B = desk::BoxButtons;
        // The plain OK box returns nothing, so its expected answer is the 0 that got starts with.
        QTest::newRow("ok") << 0 << 1 << 1 << int(I::Information) << int(B::Ok) << 1 << 0;
        QTest::newRow("ok/cancel default ok, ok") << 1 << 1 << 1 << int(I::Question) << int(B::OkCancel) << 1 << 1;
        QTest::newRow("ok/cancel default cancel, cancel") << 1 << 2 << 2 << int(I::Question) << int(B::OkCancel) << 2 << 2;
        // An out-of-range default such as 7 falls back to the first button, code 1.
        QTest::newRow("ok/cancel odd default is ok") << 1 << 7 << 1 << int(I::Question) << int(B::OkCancel) << 1 << 1;
        QTest::newRow("yes/no default no, yes") << 2 << 2 << 1 << int(I::Question) << int(B::YesNo) << 2 << 1;
        QTest::newRow("yes/no default yes, no") << 2 << 1 << 2 << int(I::Question) << int(B::YesNo) << 1 << 2;
        QTest::newRow("yes/no/cancel default cancel") << 3 << 3 << 3 << int(I::Question) << int(B::YesNoCancel) << 3 << 3;
        QTest::newRow("yes/no/cancel default no") << 3 << 2 << 2 << int(I::Question) << int(B::YesNoCancel) << 2 << 2;
        QTest::newRow("yes/no/cancel other default is yes") << 3 << 0 << 1 << int(I::Question) << int(B::YesNoCancel) << 1 << 1;
    }
    void boxesAskWhatTheyShould()
    {
        QFETCH(int, kind);
        QFETCH(int, defaultArg);
        QFETCH(int, scripted);
        QFETCH(int, icon);
        QFETCH(int, buttons);
        QFETCH(int, defaultButton);
        QFETCH(int, answer);
        testkit::Sandbox sb;
        // The box with this text answers with the scripted button code.
        sb.boxes.expect(QStringLiteral("文本"), scripted);
        int got = 0;
        switch (kind) {
        case 0: ShowMessageOK(QStringLiteral("文本")); break;
        case 1: got = ShowMessageOKCANCEL(QStringLiteral("文本"), defaultArg); break;
        case 2: got = ShowMessageYESNO(QStringLiteral("文本"), defaultArg); break;
        case 3: got = ShowMessageYESNOCANCEL(QStringLiteral("文本"), defaultArg); break;
        }
        TESTKIT_VERIFY_BOXES(sb);
        // Only the first recorded box is inspected, after TESTKIT_VERIFY_BOXES has checked the
        // boxes shown against those expected.
        const desk::BoxRequest &r = sb.boxes.shown().first().request;
        QCOMPARE(r.caption, QStringLiteral("提示"));
        QCOMPARE(int(r.icon), icon);
        QCOMPARE(int(r.buttons), buttons);
        QCOMPARE(r.defaultButton, defaultButton);
        QCOMPARE(got, answer);
    }

    void closingAnOkCancelBoxAnswersCancel()
    {
        testkit::Sandbox sb;
        // A ScriptedMessages with no answers queued stays in scope for both calls; each box comes
        // back as closed.
        desk::ScriptedMessages closer;
        // Called without a default argument; a closed OK/Cancel box answers 2, and a closed Yes/No
        // box answers 2 as well.
        QCOMPARE(ShowMessageOKCANCEL(QStringLiteral("关闭")), 2);
        QCOMPARE(ShowMessageYESNO(QStringLiteral("关闭")), 2);
    }
};

QTEST_MAIN(TestMsgBox)
#include "tst_msgbox.moc"
