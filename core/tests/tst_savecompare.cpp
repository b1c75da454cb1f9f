// Saving against what another workstation stored since a window read it:
// the comparison value by value, the question and the save's transaction
// on a real year database with a second connection as the other workstation.

#include "corekit.h"
#include "dberror.h"
#include "sqlconnection.h"
#include "testkit.h"

#include <QtTest>

using namespace core;

namespace {

// A message service that runs `during` whenever a box is shown, then lets
// the test's scripted boxes answer it.
class WhileAsked : public desk::MessageService {
public:
    WhileAsked(desk::MessageService &answers, std::function<void()> during)
        : m_answers(answers), m_during(std::move(during))
    {
        desk::installMessageService(this);
    }
    ~WhileAsked() override { desk::installMessageService(&m_answers); }
    int show(const desk::BoxRequest &request) override
    {
        m_during();
        return m_answers.show(request);
    }

private:
    desk::MessageService &m_answers;
    std::function<void()> m_during;
};

QString shownAsFigure(const QString &, const QVariant &v)
{
    return shownFigure(v);
}

// "key=value" for each key of a comparison's merged values, keys sorted.
QString mergedText(const StoredComparison &c)
{
    QStringList keys = c.merged.keys();
    keys.sort();
    QStringList parts;
    for (const QString &k : keys)
        parts << k + QLatin1Char('=') + c.merged.value(k).toString();
    return parts.join(QLatin1Char(' '));
}

const QString kQuestionEnd = QStringLiteral("是否用本机的数据覆盖？\n选择“否”，本机的修改都不保存，窗口重新显示其他用户保存的收入明细表。");

} // namespace

class TestSaveCompare : public QObject {
    Q_OBJECT

    std::unique_ptr<testkit::Sandbox> sb;

    // The figures of the test table: line -> amount.
    QString stored()
    {
        QSqlQuery q = DMSds->Conn->exec(QStringLiteral("select line, amount from SAVETEST order by line"));
        QStringList parts;
        while (q.next())
            parts << q.value(0).toString() + QLatin1Char('=') + shortestDecimal(q.value(1).toDouble());
        return parts.join(QLatin1Char(' '));
    }
    static StoredValues readAmounts(sqlsrv::SqlConnection &conn)
    {
        StoredValues now;
        QSqlQuery q = conn.exec(QStringLiteral("select line, amount from SAVETEST"));
        while (q.next())
            now.insert(q.value(0).toString(), q.value(1));
        return now;
    }
    static QString writeAmounts(sqlsrv::SqlConnection &conn, const StoredComparison &c)
    {
        for (const QString &line : c.changedHere)
            conn.exec(QStringLiteral("update SAVETEST set amount = ? where line = ?"), {c.merged.value(line), line});
        return QString();
    }
    // The window's values: line, caption, as read, as it would write.
    static QList<EditedValue> lines(const QList<std::tuple<const char *, const char *, double, double>> &rows)
    {
        QList<EditedValue> values;
        for (const auto &[line, caption, read, entered] : rows)
            values.append({QString::fromLatin1(line), QString::fromUtf8(caption), read, entered, std::nullopt});
        return values;
    }

private slots:
    void initTestCase() { TESTKIT_REQUIRE_ENGINE(); }
    void init()
    {
        sb = std::make_unique<testkit::Sandbox>();
        resetLoginState();
        sb->openYearDb(2008);
        DMSds->Conn->exec(QStringLiteral("create table SAVETEST (line varchar(10) primary key, amount double precision)"));
        for (const char *line : {"1", "2", "3", "4"})
            DMSds->Conn->exec(QStringLiteral("insert into SAVETEST values (?, 0)"), {QString::fromLatin1(line)});
    }
    void cleanup()
    {
        DisConn_DB();
        sb.reset();
    }

    void alikeAsAPersonReadsThem_data()
    {
        QTest::addColumn<QVariant>("a");
        QTest::addColumn<QVariant>("b");
        QTest::addColumn<bool>("same");
        QTest::newRow("figure and its text from a server") << QVariant(2000000.0) << QVariant(QStringLiteral("2000000.00")) << true;
        QTest::newRow("a cent apart") << QVariant(2000000.0) << QVariant(2000000.01) << false;
        QTest::newRow("a double's last bit") << QVariant(0.1 + 0.2) << QVariant(0.3) << true;
        QTest::newRow("NULL figure and 0") << QVariant(QMetaType(QMetaType::Double)) << QVariant(0.0) << true;
        QTest::newRow("empty text and 0") << QVariant(QString()) << QVariant(0) << true;
        QTest::newRow("whole and double") << QVariant(25) << QVariant(25.0) << true;
        QTest::newRow("NULL text and empty text") << QVariant(QMetaType(QMetaType::QString)) << QVariant(QStringLiteral("")) << true;
        QTest::newRow("texts differ") << QVariant(QStringLiteral("甲公司")) << QVariant(QStringLiteral("乙公司")) << false;
        QTest::newRow("text and NULL") << QVariant(QStringLiteral("甲")) << QVariant(QMetaType(QMetaType::QString)) << false;
        QTest::newRow("date and its text") << QVariant(QDate(2008, 6, 1)) << QVariant(QStringLiteral("2008-06-01")) << true;
        QTest::newRow("a word is no figure") << QVariant(QStringLiteral("abc")) << QVariant(0.0) << false;
    }
    void alikeAsAPersonReadsThem()
    {
        QFETCH(QVariant, a);
        QFETCH(QVariant, b);
        QFETCH(bool, same);
        QCOMPARE(sameStoredValue(a, b), same);
        QCOMPARE(sameStoredValue(b, a), same);
    }

    void aTextAsTheQuestionShowsIt()
    {
        QCOMPARE(shownText(QStringLiteral("甲公司")), QStringLiteral("“甲公司”"));
        QCOMPARE(shownText(QString()), QStringLiteral("（空）"));
        QCOMPARE(shownText(QVariant(QMetaType(QMetaType::QString))), QStringLiteral("（空）"));
    }

    void aFigureAsTheQuestionShowsIt_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("millions") << QVariant(2000000.0) << "2,000,000.00";
        QTest::newRow("negative cents") << QVariant(-1234.5) << "-1,234.50";
        QTest::newRow("zero") << QVariant(0.0) << "0.00";
        QTest::newRow("NULL") << QVariant(QMetaType(QMetaType::Double)) << "0.00";
    }
    void aFigureAsTheQuestionShowsIt()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, text);
        QCOMPARE(shownFigure(value), text);
    }

    // One table of four lines, read by a window with line 1 = 100, 2 = 200,
    // 3 = 300, 4 = 400. Hand-made cases of what the window would write and
    // what is stored now.
    void comparedLineByLine_data()
    {
        QTest::addColumn<QList<double>>("entered");
        QTest::addColumn<QList<double>>("now");          // -1: the line is no longer stored
        QTest::addColumn<QString>("merged");
        QTest::addColumn<QString>("changedHere");
        QTest::addColumn<QString>("kept");
        QTest::addColumn<QString>("conflicts");
        QTest::addColumn<QString>("deleted");
        QTest::newRow("nothing changed anywhere") << QList<double>{100, 200, 300, 400} << QList<double>{100, 200, 300, 400}
                                                  << "1=100 2=200 3=300 4=400" << "" << "" << "" << "";
        QTest::newRow("changed here only") << QList<double>{100, 250, 300, 400} << QList<double>{100, 200, 300, 400}
                                           << "1=100 2=250 3=300 4=400" << "2" << "" << "" << "";
        QTest::newRow("changed elsewhere only: kept") << QList<double>{100, 200, 300, 400} << QList<double>{100, 200, 333, 400}
                                                      << "1=100 2=200 3=333 4=400" << "" << "3" << "" << "";
        QTest::newRow("different lines: both kept") << QList<double>{150, 200, 300, 400} << QList<double>{100, 200, 333, 400}
                                                    << "1=150 2=200 3=333 4=400" << "1" << "3" << "" << "";
        QTest::newRow("same line, same value: no question") << QList<double>{100, 200, 350, 400}
                                                            << QList<double>{100, 200, 350, 400} << "1=100 2=200 3=350 4=400"
                                                            << "3" << "" << "" << "";
        QTest::newRow("same line, different values") << QList<double>{100, 200, 350, 400} << QList<double>{100, 200, 360, 400}
                                                     << "1=100 2=200 3=360 4=400" << "" << ""
                                                     << "第3行：其他用户保存的是 360.00，本机填写的是 350.00" << "";
        QTest::newRow("two lines both changed") << QList<double>{110, 200, 350, 400} << QList<double>{120, 200, 360, 444}
                                                << "1=120 2=200 3=360 4=444" << "" << "4"
                                                << "第1行：其他用户保存的是 120.00，本机填写的是 110.00|"
                                                   "第3行：其他用户保存的是 360.00，本机填写的是 350.00"
                                                << "";
        QTest::newRow("a line deleted elsewhere, left alone here") << QList<double>{100, 250, 300, 400}
                                                                   << QList<double>{100, 200, -1, 400} << "1=100 2=250 4=400"
                                                                   << "2" << "" << "" << "";
        QTest::newRow("a line deleted elsewhere, changed here") << QList<double>{100, 200, 350, 400}
                                                                << QList<double>{100, 200, -1, 400} << "1=100 2=200 4=400"
                                                                << "" << "" << "" << "3";
    }
    void comparedLineByLine()
    {
        QFETCH(QList<double>, entered);
        QFETCH(QList<double>, now);
        QFETCH(QString, merged);
        QFETCH(QString, changedHere);
        QFETCH(QString, kept);
        QFETCH(QString, conflicts);
        QFETCH(QString, deleted);
        QList<EditedValue> values;
        StoredValues stored;
        for (int i = 0; i < 4; ++i) {
            const QString line = QString::number(i + 1);
            values.append({line, QStringLiteral("第%1行").arg(line), 100.0 * (i + 1), entered[i], std::nullopt});
            if (now[i] >= 0)
                stored.insert(line, now[i]);
        }
        const StoredComparison c = compareWithStored(values, stored, shownAsFigure);
        QCOMPARE(mergedText(c), merged);
        QCOMPARE(c.changedHere.join(QLatin1Char(',')), changedHere);
        QCOMPARE(c.keptFromElsewhere.join(QLatin1Char(',')), kept);
        QStringList asked;
        for (const EditedElsewhere &e : c.conflicts)
            asked << QStringLiteral("%1：其他用户保存的是 %2，本机填写的是 %3").arg(e.caption, e.stored, e.entered);
        QCOMPARE(asked.join(QLatin1Char('|')), conflicts);
        QCOMPARE(c.conflictKeys.size(), c.conflicts.size());
        QCOMPARE(c.deletedElsewhere.join(QLatin1Char(',')), deleted);
        QCOMPARE(c.writesAnything(), !changedHere.isEmpty());
    }

    // A window that knows the person left a value as shown, though what it
    // would write reads otherwise, keeps what another workstation stored.
    void aValueLeftAsShownKeepsTheOthers()
    {
        const QList<EditedValue> values{{QStringLiteral("CYRS"), QStringLiteral("从业人数"), 20, 20.4, false}};
        const StoredComparison c = compareWithStored(values, {{QStringLiteral("CYRS"), 25}}, {});
        QCOMPARE(c.merged.value(QStringLiteral("CYRS")).toInt(), 25);
        QCOMPARE(c.keptFromElsewhere, QStringList{QStringLiteral("CYRS")});
        QVERIFY(c.conflicts.isEmpty());
    }

    // A whole table that differs on many lines: the question names the first
    // fifteen with both values and counts the rest.
    void aLongQuestionNamesTheFirstLinesAndCountsTheRest()
    {
        QList<EditedElsewhere> fields;
        for (int i = 1; i <= 18; ++i)
            fields.append({QStringLiteral("第%1行").arg(i), QString::number(i), QString::number(i * 10)});
        QStringList expected;
        for (int i = 1; i <= 15; ++i)
            expected << QStringLiteral("第%1行：其他用户保存的是 %1，本机填写的是 %2").arg(i).arg(i * 10);
        const QString question = QStringLiteral("其他用户已修改了以下项目：\n") + expected.join(QLatin1Char('\n'))
                                 + QStringLiteral("\n……另有3项\n") + kQuestionEnd;
        sb->boxes.expect(question, 2);
        QCOMPARE(askOverwrite(fields, QStringLiteral("收入明细表")), 2);
        TESTKIT_VERIFY_BOXES(*sb);
        QCOMPARE(sb->boxes.texts(), QStringList{question});
        QCOMPARE(sb->boxes.shown().first().request.defaultButton, 2);
    }

    // The save against what is stored, the other workstation a connection of
    // its own on the same year database. The window read 100, 200, 300, 400.
    void savedAgainstWhatIsStored_data()
    {
        QTest::addColumn<QString>("theirs");    // what the other stored before the save: "line=amount ..."
        QTest::addColumn<QList<double>>("mine");
        QTest::addColumn<int>("answer");       // to the question; 0: none asked
        QTest::addColumn<QString>("third");    // what a third stores while the question is open
        QTest::addColumn<QString>("result");   // stored afterwards
        QTest::addColumn<int>("outcome");
        QTest::newRow("another line: both kept") << "3=333" << QList<double>{100, 250, 300, 400} << 0 << ""
                                                 << "1=100 2=250 3=333 4=400" << int(StoredSaveOutcome::Saved);
        QTest::newRow("same line, same value") << "2=250" << QList<double>{100, 250, 300, 400} << 0 << ""
                                               << "1=100 2=250 3=300 4=400" << int(StoredSaveOutcome::Saved);
        QTest::newRow("same line, overwrite") << "2=222 3=333" << QList<double>{100, 250, 300, 400} << 1 << ""
                                              << "1=100 2=250 3=333 4=400" << int(StoredSaveOutcome::Saved);
        QTest::newRow("same line, keep theirs") << "2=222" << QList<double>{100, 250, 300, 444} << 2 << ""
                                                << "1=100 2=222 3=300 4=400" << int(StoredSaveOutcome::Declined);
        // Stored while the question was open: a line the window left alone
        // stays the third's; the one it asked about is asked about again.
        QTest::newRow("overwrite while a third saves") << "2=222" << QList<double>{100, 250, 300, 400} << 1 << "2=260 4=404"
                                                       << "1=100 2=250 3=300 4=404" << int(StoredSaveOutcome::Saved);
    }
    void savedAgainstWhatIsStored()
    {
        QFETCH(QString, theirs);
        QFETCH(QList<double>, mine);
        QFETCH(int, answer);
        QFETCH(QString, third);
        QFETCH(QString, result);
        QFETCH(int, outcome);
        for (const char *line : {"1", "2", "3", "4"})
            DMSds->Conn->exec(QStringLiteral("update SAVETEST set amount = ? where line = ?"),
                              {100 * QString::fromLatin1(line).toInt(), QString::fromLatin1(line)});
        QList<EditedValue> values;
        for (int i = 0; i < 4; ++i)
            values.append({QString::number(i + 1), QStringLiteral("第%1行").arg(i + 1), 100.0 * (i + 1), mine[i], std::nullopt});

        const int oldTimeout = sqlsrv::SqlConnection::busyTimeout();
        sqlsrv::SqlConnection::setBusyTimeout(200);
        sqlsrv::SqlConnection other;
        other.setConnectionText(Get_ConnStr(sb->server(), DMSds->Conn->databaseName()));
        other.open();
        sqlsrv::SqlConnection::setBusyTimeout(oldTimeout);
        auto store = [&other](const QString &changes) {
            for (const QString &change : changes.split(QLatin1Char(' '), Qt::SkipEmptyParts))
                other.exec(QStringLiteral("update SAVETEST set amount = ? where line = ?"),
                           {change.section(QLatin1Char('='), 1).toDouble(), change.section(QLatin1Char('='), 0, 0)});
        };
        store(theirs);

        // While the first question is open the other workstations get the
        // write lock at once: no lock is held while the person decides.
        int asked = 0;
        QString lockProblem;
        WhileAsked whileAsked(sb->boxes, [&] {
            ++asked;
            if (asked != 1 || third.isEmpty())
                return;
            try {
                store(third);
            } catch (const sqlsrv::DbError &e) {
                lockProblem = e.message();
            }
        });
        if (answer != 0)
            sb->boxes.expect(QStringLiteral("第2行：其他用户保存的是 222.00，本机填写的是 250.00\n") + kQuestionEnd, answer);
        if (!third.isEmpty())
            sb->boxes.expect(QStringLiteral("第2行：其他用户保存的是 260.00，本机填写的是 250.00\n") + kQuestionEnd, answer);
        int beforeAsking = 0;
        const StoredSave saved = saveAgainstStored(*DMSds->Conn, values, QStringLiteral("收入明细表"), readAmounts, writeAmounts,
                                                   shownAsFigure, [&] {
                                                       ++beforeAsking;
                                                       QVERIFY(!DMSds->Conn->inTransaction());
                                                   });
        TESTKIT_VERIFY_BOXES(*sb);
        QVERIFY2(lockProblem.isEmpty(), qPrintable(lockProblem));
        QCOMPARE(int(saved.outcome), outcome);
        QCOMPARE(beforeAsking, asked);
        QCOMPARE(stored(), result);
        QVERIFY(!DMSds->Conn->inTransaction());
    }

    void aWriteThatRefusesKeepsNothing()
    {
        const StoredSave saved = saveAgainstStored(
            *DMSds->Conn, lines({{"1", "第1行", 0, 500}}), QStringLiteral("收入明细表"), readAmounts,
            [](sqlsrv::SqlConnection &conn, const StoredComparison &c) {
                writeAmounts(conn, c);
                return QStringLiteral("记录数大于10！");
            },
            shownAsFigure);
        QCOMPARE(int(saved.outcome), int(StoredSaveOutcome::Refused));
        QCOMPARE(saved.refusal, QStringLiteral("记录数大于10！"));
        QCOMPARE(stored(), QStringLiteral("1=0 2=0 3=0 4=0"));
        QVERIFY(!DMSds->Conn->inTransaction());
    }

    void aLineDeletedElsewhereStopsTheSave()
    {
        DMSds->Conn->exec(QStringLiteral("delete from SAVETEST where line = '3'"));
        bool written = false;
        const StoredSave saved = saveAgainstStored(
            *DMSds->Conn, lines({{"1", "第1行", 0, 100}, {"3", "第3行", 0, 300}}), QStringLiteral("收入明细表"), readAmounts,
            [&written](sqlsrv::SqlConnection &, const StoredComparison &) {
                written = true;
                return QString();
            },
            shownAsFigure);
        QCOMPARE(int(saved.outcome), int(StoredSaveOutcome::Deleted));
        QCOMPARE(saved.comparison.deletedElsewhere, QStringList{QStringLiteral("3")});
        QVERIFY(!written);
        QCOMPARE(stored(), QStringLiteral("1=0 2=0 4=0"));
        QVERIFY(!DMSds->Conn->inTransaction());
    }

    // Deleting line 2, shown with 200, after the other workstation stored
    // `theirs`: a line changed since is asked about (No preset) with both
    // values; a line already deleted leaves nothing to do.
    void aDeleteOfALineChangedElsewhere_data()
    {
        QTest::addColumn<QString>("theirs");   // "delete", or an amount stored on line 2 ("" none)
        QTest::addColumn<int>("answer");       // 0: no question
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QString>("result");
        QTest::newRow("unchanged") << "" << 0 << int(StoredSaveOutcome::Saved) << "1=100 3=300 4=400";
        QTest::newRow("changed elsewhere, delete all the same") << "222" << 1 << int(StoredSaveOutcome::Saved)
                                                                << "1=100 3=300 4=400";
        QTest::newRow("changed elsewhere, keep it") << "222" << 2 << int(StoredSaveOutcome::Declined)
                                                    << "1=100 2=222 3=300 4=400";
        QTest::newRow("deleted elsewhere") << "delete" << 0 << int(StoredSaveOutcome::Deleted) << "1=100 3=300 4=400";
    }
    void aDeleteOfALineChangedElsewhere()
    {
        QFETCH(QString, theirs);
        QFETCH(int, answer);
        QFETCH(int, outcome);
        QFETCH(QString, result);
        for (int line = 1; line <= 4; ++line)
            DMSds->Conn->exec(QStringLiteral("update SAVETEST set amount = ? where line = ?"), {100 * line, QString::number(line)});
        sqlsrv::SqlConnection other;
        other.setConnectionText(Get_ConnStr(sb->server(), DMSds->Conn->databaseName()));
        other.open();
        if (theirs == QLatin1String("delete"))
            other.exec(QStringLiteral("delete from SAVETEST where line = '2'"));
        else if (!theirs.isEmpty())
            other.exec(QStringLiteral("update SAVETEST set amount = ? where line = '2'"), {theirs.toDouble()});
        const QString question = QStringLiteral("其他用户已修改了要删除的调整项目：\n金额：其他用户保存的是 222.00，"
                                                "本机显示的是 200.00\n是否仍然删除？");
        if (answer != 0)
            sb->boxes.expect(question, answer);
        const StoredSave deleted = deleteAgainstStored(
            *DMSds->Conn, {{QStringLiteral("amount"), QStringLiteral("金额"), 200.0, QVariant(), std::nullopt}},
            QStringLiteral("调整项目"),
            [](sqlsrv::SqlConnection &conn) {
                StoredValues now;
                QSqlQuery q = conn.exec(QStringLiteral("select amount from SAVETEST where line = '2'"));
                if (q.next())
                    now.insert(QStringLiteral("amount"), q.value(0));
                return now;
            },
            [](sqlsrv::SqlConnection &conn) {
                conn.exec(QStringLiteral("delete from SAVETEST where line = '2'"));
                return QString();
            },
            shownAsFigure);
        TESTKIT_VERIFY_BOXES(*sb);
        if (answer != 0) {
            QCOMPARE(sb->boxes.texts(), QStringList{question});
            QCOMPARE(sb->boxes.shown().first().request.defaultButton, 2);
        }
        QCOMPARE(int(deleted.outcome), outcome);
        QCOMPARE(stored(), result);
        QVERIFY(!DMSds->Conn->inTransaction());
    }

    void aDatabaseErrorRollsBackAndIsThrown()
    {
        QVERIFY_THROWS_EXCEPTION(
            sqlsrv::DbError,
            saveAgainstStored(
                *DMSds->Conn, lines({{"1", "第1行", 0, 100}}), QStringLiteral("收入明细表"), readAmounts,
                [](sqlsrv::SqlConnection &conn, const StoredComparison &c) {
                    writeAmounts(conn, c);
                    conn.exec(QStringLiteral("update NOSUCHTABLE set x = 1"));
                    return QString();
                },
                shownAsFigure));
        QCOMPARE(stored(), QStringLiteral("1=0 2=0 3=0 4=0"));
        QVERIFY(!DMSds->Conn->inTransaction());
    }
};

QTEST_MAIN(TestSaveCompare)
#include "tst_savecompare.moc"
