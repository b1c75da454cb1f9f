// The readable sources of the tax-service content: what the records turn
// into, and the checks that stop a broken source.

#include "taxservice.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using yeardb::CatalogueRow;

namespace {

// Writes the files into <dir>/service and generates the rows.
bool generate(const QTemporaryDir &dir, const QList<QPair<QString, QString>> &files, QList<CatalogueRow> *rows,
              QString *error)
{
    QDir(dir.path()).mkpath(QStringLiteral("service"));
    for (const auto &[name, text] : files) {
        QFile f(dir.filePath(QStringLiteral("service/") + name));
        if (!f.open(QIODevice::WriteOnly))
            return false;
        f.write(text.toUtf8());
    }
    return yeardb::readServiceSources(dir.path(), rows, error);
}

QList<CatalogueRow> of(const QList<CatalogueRow> &rows, const QString &table)
{
    QList<CatalogueRow> out;
    for (const CatalogueRow &r : rows)
        if (r.table == table)
            out << r;
    return out;
}

QVariant field(const QList<CatalogueRow> &rows, int id, const QString &column)
{
    for (const CatalogueRow &r : rows)
        if (r.table == QLatin1String("ZOVO_SSFW") && r.value(QStringLiteral("id")).toInt() == id)
            return r.value(column);
    return {};
}

QStringList lines(const QList<CatalogueRow> &rows, int id)
{
    QStringList out;
    for (const CatalogueRow &r : of(rows, QStringLiteral("ZOVO_SSFWMX")))
        if (r.value(QStringLiteral("id")).toInt() == id)
            out << r.value(QStringLiteral("nr")).toString();
    return out;
}

const char *kNotes = R"(# notes
root 29 | kind 1 | name 实务
group 41 | in 29 | name 主表
item 1001 | in 41 | name 主表说明 | title 主表怎样填 | sources 3001
  第一行
    缩进的一行

  空行之后
item 1002 | in 41 | name 第二条 | order 5
  只有一行


)";

const char *kLaws = R"(root 31 | kind 3 | name 税收法规
group 61 | in 31 | name 法律
law 3001 | in 61 | name 所得税法 | number 主席令第63号 | date 2007-03-16 | by 全国人民代表大会
  摘要
law 3002 | in 61 | name 某通知 | number 财税〔2009〕1号 | year 2009 | by 财政部 | authority 1
  摘要二
)";

} // namespace

class TestServiceSource : public QObject {
    Q_OBJECT

private slots:
    void recordsBecomeTreeRowsAndLines()
    {
        QTemporaryDir dir;
        QList<CatalogueRow> rows;
        QString error;
        // The laws' file comes after the notes' and still answers their sources.
        QVERIFY2(generate(dir, {{QStringLiteral("10-notes.txt"), QString::fromUtf8(kNotes)},
                                {QStringLiteral("30-laws.txt"), QString::fromUtf8(kLaws)}},
                          &rows, &error),
                 qPrintable(error));
        QCOMPARE(of(rows, QStringLiteral("ZOVO_SSFW")).size(), 8);

        // A root, a category and an item, with the kind of the root.
        QCOMPARE(field(rows, 29, QStringLiteral("parentid")).toInt(), 0);
        QCOMPARE(field(rows, 29, QStringLiteral("IsMx")).toInt(), 0);
        QCOMPARE(field(rows, 41, QStringLiteral("lx")).toInt(), 1);
        QCOMPARE(field(rows, 41, QStringLiteral("BT")).toString(), QStringLiteral("主表"));
        QCOMPARE(field(rows, 1001, QStringLiteral("IsMx")).toInt(), 1);
        QCOMPARE(field(rows, 1001, QStringLiteral("lx")).toInt(), 1);
        QCOMPARE(field(rows, 1001, QStringLiteral("MC")).toString(), QStringLiteral("主表说明"));
        QCOMPARE(field(rows, 1001, QStringLiteral("BT")).toString(), QStringLiteral("主表怎样填"));
        QCOMPARE(field(rows, 1001, QStringLiteral("YXBZ")).toInt(), 1);
        // Order: by default the next among the siblings, or as written.
        QCOMPARE(field(rows, 1001, QStringLiteral("xh")).toInt(), 1);
        QCOMPARE(field(rows, 1002, QStringLiteral("xh")).toInt(), 5);
        QCOMPARE(field(rows, 61, QStringLiteral("xh")).toInt(), 1);

        // Two blanks go, further blanks stay; an empty line inside stays, the
        // trailing ones go; every line ends where the page breaks it; the
        // sources close the page.
        QCOMPARE(lines(rows, 1001),
                 (QStringList{QStringLiteral("第一行\r"), QStringLiteral("  缩进的一行\r"), QStringLiteral("\r"),
                              QStringLiteral("空行之后\r"), QStringLiteral("\r"),
                              QStringLiteral("依据：《所得税法》（主席令第63号）。\r")}));
        QCOMPARE(lines(rows, 1002), (QStringList{QStringLiteral("只有一行\r")}));

        // Laws: number, date, issuing body, year (from the date, or given
        // when the exact date is not known) and authority (both by default).
        QCOMPARE(field(rows, 3001, QStringLiteral("lx")).toInt(), 3);
        QCOMPARE(field(rows, 3001, QStringLiteral("ZH")).toString(), QStringLiteral("主席令第63号"));
        QCOMPARE(field(rows, 3001, QStringLiteral("FWRQ")).toString(), QStringLiteral("2007-03-16"));
        QCOMPARE(field(rows, 3001, QStringLiteral("FWDW")).toString(), QStringLiteral("全国人民代表大会"));
        QCOMPARE(field(rows, 3001, QStringLiteral("nd")).toInt(), 2007);
        QCOMPARE(field(rows, 3001, QStringLiteral("GdsBZ")).toInt(), 3);
        QCOMPARE(field(rows, 3002, QStringLiteral("FWRQ")).toString(), QString());
        QCOMPARE(field(rows, 3002, QStringLiteral("nd")).toInt(), 2009);
        QCOMPARE(field(rows, 3002, QStringLiteral("GdsBZ")).toInt(), 1);
        QCOMPARE(field(rows, 29, QStringLiteral("nd")).toInt(), 0);
        QCOMPARE(field(rows, 29, QStringLiteral("ZH")).toString(), QString());
    }

    // 见"<name>" may name an item or a law of any file, declared before or
    // after; the line is stored as written.
    void crossReferencesNameItemsAndLaws()
    {
        QTemporaryDir dir;
        QList<CatalogueRow> rows;
        QString error;
        const QString notes = QStringLiteral("root 29 | kind 1 | name 实务\n"
                                             "item 1001 | in 29 | name 甲 | sources 3001\n  见\"乙\"和见\"所得税法\"\n"
                                             "item 1002 | in 29 | name 乙\n  见\"甲\"\n");
        QVERIFY2(generate(dir, {{QStringLiteral("10-notes.txt"), notes}, {QStringLiteral("30-laws.txt"), QString::fromUtf8(kLaws)}},
                          &rows, &error),
                 qPrintable(error));
        QCOMPARE(lines(rows, 1001).first(), QStringLiteral("见\"乙\"和见\"所得税法\"\r"));
        QCOMPARE(lines(rows, 1002), QStringList{QStringLiteral("见\"甲\"\r")});
    }

    void noServiceFolderGivesNoRows()
    {
        QTemporaryDir dir;
        QList<CatalogueRow> rows;
        QString error;
        QVERIFY(yeardb::readServiceSources(dir.path(), &rows, &error));
        QVERIFY(rows.isEmpty());
    }

    void brokenSourcesAreRefused_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("messagePart");
        const QString root = QStringLiteral("root 29 | kind 1 | name 实务\n");
        const QString laws = QStringLiteral("root 31 | kind 3 | name 法规\n");
        QTest::newRow("unknown record") << root + QStringLiteral("note 1 | in 29 | name a\n") << "line 2: unknown record";
        QTest::newRow("unknown field") << root + QStringLiteral("item 1 | in 29 | name a | colour red\n  x\n")
                                       << "unknown field \"colour\"";
        QTest::newRow("no id") << root + QStringLiteral("item | in 29 | name a\n") << "positive id";
        QTest::newRow("id used twice") << root + QStringLiteral("group 29 | in 29 | name a\n") << "used twice";
        QTest::newRow("year node id") << root + QStringLiteral("group 2008 | in 29 | name a\n") << "2007 to 2009";
        QTest::newRow("parent below") << root + QStringLiteral("item 1 | in 2 | name a\n  x\ngroup 2 | in 29 | name g\n")
                                      << "parent 2 is not declared above";
        QTest::newRow("parent is an item") << root + QStringLiteral("item 1 | in 29 | name a\n  x\nitem 2 | in 1 | name b\n  y\n")
                                           << "parent 1 is no category";
        QTest::newRow("no parent") << root + QStringLiteral("item 1 | name a\n  x\n") << "needs its parent";
        QTest::newRow("no name") << root + QStringLiteral("item 1 | in 29\n  x\n") << "needs a name";
        QTest::newRow("root without kind") << QStringLiteral("root 29 | name a\n") << "needs its kind";
        QTest::newRow("content of nothing") << QStringLiteral("  x\n") << "line 1: a content line without";
        QTest::newRow("content of a category") << root + QStringLiteral("  x\n") << "line 2: a content line without";
        QTest::newRow("item without content") << root + QStringLiteral("item 1 | in 29 | name a\n") << "item 1 has no content";
        QTest::newRow("source is no law") << root + QStringLiteral("item 1 | in 29 | name a | sources 29\n  x\n")
                                          << "source 29 is not a law";
        QTest::newRow("source missing") << root + QStringLiteral("item 1 | in 29 | name a | sources 3001\n  x\n")
                                        << "source 3001 is not a law";
        QTest::newRow("law among notes") << root + QStringLiteral("law 1 | in 29 | name a | number n | by b | year 2008\n  x\n")
                                         << "below the laws' root";
        QTest::newRow("law without number") << laws + QStringLiteral("law 1 | in 31 | name a | by b | year 2008\n  x\n")
                                            << "number and issuing body";
        QTest::newRow("law without date or year") << laws + QStringLiteral("law 1 | in 31 | name a | number n | by b\n  x\n")
                                                  << "date or at least its year";
        QTest::newRow("wrong date") << laws + QStringLiteral("law 1 | in 31 | name a | number n | by b | date 2008-02-30\n  x\n")
                                    << "wrong value \"2008-02-30\"";
        QTest::newRow("year against date")
            << laws + QStringLiteral("law 1 | in 31 | name a | number n | by b | date 2008-02-03 | year 2009\n  x\n")
            << "differs from the date";
        QTest::newRow("empty field") << root + QStringLiteral("item 1 | in 29 | name\n  x\n") << "\"name\" has no value";
        QTest::newRow("cross-reference to nothing")
            << root + QStringLiteral("item 1 | in 29 | name a\n  x\n\n  见\"b\"\n") << "line 5: the cross-reference \"b\" names no item or law";
        QTest::newRow("cross-reference to a shared name")
            << root + QStringLiteral("item 1 | in 29 | name a\n  见\"b\"\nitem 2 | in 29 | name b\n  y\nitem 3 | in 29 | name b\n  z\n")
            << "line 3: the cross-reference \"b\" names more than one item or law";
    }
    void brokenSourcesAreRefused()
    {
        QFETCH(QString, text);
        QFETCH(QString, messagePart);
        QTemporaryDir dir;
        QList<CatalogueRow> rows;
        QString error;
        QVERIFY(!generate(dir, {{QStringLiteral("a.txt"), text}}, &rows, &error));
        QVERIFY2(error.startsWith(QStringLiteral("service/a.txt, line ")), qPrintable(error));
        QVERIFY2(error.contains(messagePart), qPrintable(error));
    }
};

QTEST_GUILESS_MAIN(TestServiceSource)
#include "tst_servicesource.moc"
