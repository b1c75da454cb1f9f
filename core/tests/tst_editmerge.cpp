// A record's field against what another workstation stored meanwhile: kept,
// written or asked about, and how the question shows both values.

#include "editmerge.h"

#include <QtTest>

using namespace core;

class TestEditMerge : public QObject {
    Q_OBJECT

private slots:
    void aFieldIsWrittenKeptOrAsked_data()
    {
        QTest::addColumn<QVariant>("read");
        QTest::addColumn<QVariant>("entered");
        QTest::addColumn<bool>("changedHere");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("outcome");   // write, keep, ask or nothing
        QTest::addColumn<QString>("question");  // the asked line's values
        const QVariant none(QMetaType::fromType<double>());
        QTest::newRow("changed nowhere") << QVariant(268.0) << QVariant(268.0) << false << QVariant(268.0) << "nothing" << "";
        QTest::newRow("changed here only") << QVariant(268.0) << QVariant(500.0) << true << QVariant(268.0) << "write" << "";
        QTest::newRow("changed elsewhere only") << QVariant(268.0) << QVariant(268.0) << false << QVariant(300.0) << "keep" << "";
        // Shown otherwise than stored (a code the form maps), not changed here.
        QTest::newRow("mapped, changed elsewhere") << QVariant(13) << QVariant(12) << false << QVariant(11) << "keep" << "";
        QTest::newRow("both, to the same value") << QVariant(268.0) << QVariant(500.0) << true << QVariant(500.0) << "write" << "";
        QTest::newRow("both, to different values") << QVariant(268.0) << QVariant(500.0) << true << QVariant(300.0) << "ask"
                                                   << "300|500";
        QTest::newRow("a whole number read back as an integer") << QVariant(268.0) << QVariant(500.0) << true
                                                                << QVariant(qlonglong(268)) << "write" << "";
        QTest::newRow("emptied elsewhere") << QVariant(268.0) << QVariant(500.0) << true << none << "ask" << "（空）|500";
        QTest::newRow("texts") << QVariant(QStringLiteral("甲")) << QVariant(QStringLiteral("乙")) << true
                               << QVariant(QStringLiteral("丙")) << "ask" << "“丙”|“乙”";
        QTest::newRow("a fraction") << QVariant(0.25) << QVariant(0.2) << true << QVariant(0.15) << "ask" << "0.15|0.2";
    }
    void aFieldIsWrittenKeptOrAsked()
    {
        QFETCH(QVariant, read);
        QFETCH(QVariant, entered);
        QFETCH(bool, changedHere);
        QFETCH(QVariant, stored);
        QFETCH(QString, outcome);
        QFETCH(QString, question);
        // A second field, changed here only, is written whatever befalls the first.
        const RecordMerge m = mergeRecord({{QStringLiteral("ZCZE"), QStringLiteral("资产总额"), read, entered, changedHere},
                                           {QStringLiteral("CYRS"), QStringLiteral("从业人数"), 20.0, 25.0, true}},
                                          {{QStringLiteral("ZCZE"), stored}, {QStringLiteral("CYRS"), 20.0}});
        QCOMPARE(m.write.contains(QStringLiteral("ZCZE")), outcome == QLatin1String("write"));
        QCOMPARE(m.keep.contains(QStringLiteral("ZCZE")), outcome == QLatin1String("keep"));
        QCOMPARE(m.asked.contains(QStringLiteral("ZCZE")), outcome == QLatin1String("ask"));
        QVERIFY(m.write.contains(QStringLiteral("CYRS")));
        QVERIFY(!m.keep.contains(QStringLiteral("CYRS")) && !m.asked.contains(QStringLiteral("CYRS")));
        QCOMPARE(m.question.size(), outcome == QLatin1String("ask") ? 1 : 0);
        if (!m.question.isEmpty()) {
            QCOMPARE(m.question.first().caption, QStringLiteral("资产总额"));
            QCOMPARE(m.question.first().stored + QLatin1Char('|') + m.question.first().entered, question);
        }
    }

    // A field the stored record lacks was not changed elsewhere.
    void aFieldNotStoredCountsAsUnchangedElsewhere()
    {
        const RecordMerge m = mergeRecord({{QStringLiteral("X"), QString(), 1, 2, true}, {QStringLiteral("Y"), QString(), 1, 1, false}}, {});
        QCOMPARE(m.write, QStringList{QStringLiteral("X")});
        QVERIFY(m.keep.isEmpty() && m.asked.isEmpty());
    }

    // The window's own comparison and its own way of showing a value.
    void theWindowsComparisonAndWords()
    {
        auto cents = [](const QVariant &a, const QVariant &b) { return qAbs(a.toDouble() - b.toDouble()) < 0.005; };
        auto shown = [](const SavedField &f, const QVariant &v) { return f.name + QLatin1Char('=') + QString::number(v.toDouble(), 'f', 2); };
        const RecordMerge m = mergeRecord({{QStringLiteral("yz"), QStringLiteral("会计入账价值"), 100.0, 180.0, true},
                                           {QStringLiteral("ljzj"), QStringLiteral("会计累计折旧"), 10.0, 20.0, true}},
                                          {{QStringLiteral("yz"), 150.0}, {QStringLiteral("ljzj"), 10.001}}, cents, shown);
        QCOMPARE(m.asked, QStringList{QStringLiteral("yz")});
        QCOMPARE(m.write, QStringList{QStringLiteral("ljzj")});
        QCOMPARE(m.question.first().stored, QStringLiteral("yz=150.00"));
        QCOMPARE(m.question.first().entered, QStringLiteral("yz=180.00"));
    }
};

QTEST_GUILESS_MAIN(TestEditMerge)
#include "tst_editmerge.moc"
