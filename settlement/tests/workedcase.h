#pragma once
// The hand-computed firms of outside/SettleCalc/tests/cases: reading a case
// file and putting the firm into a year database the way a user would (the
// firm record with the new-firm script, every amount through the workbench's
// save path on a cell the user can edit, the side tables' rows). Shared by
// the calculation's and the annual return's tests. A case names its
// settlement year ("year 2010"; 2008 when it does not) and is loaded into
// that year's database.

#include "unzovomain.h"
#include "wbopen.h"

#include <QDir>
#include <QFile>
#include <QtTest>
#include <QFileInfo>
#include <QRegularExpression>

namespace workedcase {

using namespace core;
using namespace wbtest;

// The year of a case that names none.
constexpr int kYear = 2008;

inline QString casesDir()
{
    return qEnvironmentVariable("TAXDESK_SOURCE_DIR") + QStringLiteral("/outside/SettleCalc/tests/cases");
}

// A form line as the cases name it ("main.26", "fb3.2", "fb4a.3") to its indicator.
// The data rows of a test over every case file (column "path"); fails when
// the cases are missing, so a test cannot pass over nothing.
inline void caseRows()
{
    QTest::addColumn<QString>("path");
    const QDir dir(casesDir());
    const QStringList files = dir.entryList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name);
    QVERIFY2(files.size() >= 5, qPrintable(QStringLiteral("worked cases missing in ") + dir.path()));
    for (const QString &f : files)
        QTest::newRow(qPrintable(f)) << dir.filePath(f);
}

// A sandbox with the year database of the cases, for each test function;
// loading a case of another year opens that year's database in it.
class CaseSandbox {
public:
    void init()
    {
        resetLoginState();
        sb = std::make_unique<testkit::Sandbox>();
        sb->openYearDb(kYear);
        openYear() = kYear;
        current() = sb.get();
    }
    void cleanup()
    {
        current() = nullptr;
        TESTKIT_VERIFY_BOXES(*sb);
        sb.reset();
        resetLoginState();
    }
    std::unique_ptr<testkit::Sandbox> sb;

    static testkit::Sandbox *&current()
    {
        static testkit::Sandbox *box = nullptr;
        return box;
    }
    static int &openYear()
    {
        static int year = 0;
        return year;
    }
};

inline int indicatorOf(const QString &ref)
{
    const int dot = ref.indexOf(QLatin1Char('.'));
    const QString form = ref.left(dot);
    const int n = ref.mid(dot + 1).toInt();
    if (form == QLatin1String("main"))
        return n == 26 ? 841 : 2000 + n;
    if (form == QLatin1String("fb1"))
        return 4100 + n;
    if (form == QLatin1String("fb2"))
        return 4200 + n;
    if (form == QLatin1String("fb3"))
        return n == 2 ? 566 : 3000 + n;
    if (form == QLatin1String("fb4a"))
        return 4400 + n;
    if (form == QLatin1String("fb4b"))
        return 4410 + n;
    if (form == QLatin1String("fb5"))
        return 4500 + n;
    if (form == QLatin1String("fb7"))
        return n >= 6 && n <= 8 ? 24 + n : 4700 + n;
    if (form == QLatin1String("fb8"))
        return n == 5 ? 743 : 1000 + n;
    if (form == QLatin1String("fb10"))
        return 5000 + n;
    if (form == QLatin1String("id"))
        return n;
    return 0;
}

// "a=1 b=2" into its pairs.
inline QList<QPair<QString, QString>> pairs(const QStringList &words)
{
    QList<QPair<QString, QString>> out;
    for (const QString &w : words) {
        const int eq = w.indexOf(QLatin1Char('='));
        if (eq > 0)
            out.append({w.left(eq), w.mid(eq + 1)});
    }
    return out;
}

struct Expectation {
    int line = 0;
    QString ref;
    int indicator = 0;
    QString column;
    double amount = 0.0;
};

struct WorkedCase {
    int year = kYear;
    QList<QPair<QString, QString>> firm;
    QList<QPair<int, QStringList>> records;   // line, words (input / side-table rows) in file order
    QList<Expectation> expected;
};

inline WorkedCase readCase(const QString &path)
{
    WorkedCase c;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return c;
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        QString line = lines.at(i);
        const int hash = line.indexOf(QLatin1Char('#'));
        if (hash >= 0)
            line.truncate(hash);
        const QStringList words = line.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        if (words.isEmpty())
            continue;
        if (words.first() == QLatin1String("firm"))
            c.firm = pairs(words.mid(1));
        else if (words.first() == QLatin1String("year") && words.size() == 2)
            c.year = words.at(1).toInt();
        else if (words.first() == QLatin1String("expect") && words.size() == 4)
            c.expected.append({i + 1, words.at(1), indicatorOf(words.at(1)), words.at(2).toLower(), words.at(3).toDouble()});
        else
            c.records.append({i + 1, words});
    }
    return c;
}

// The firm of a case as firm 1, logged in; answers its accounting standard.
inline int setUpFirm(const QList<QPair<QString, QString>> &firm, int year)
{
    int standard = 0;
    QStringList cols{QStringLiteral("NSRID"), QStringLiteral("NSRSBH"), QStringLiteral("NSRMC")};
    QVariantList values{1, QStringLiteral("110105000000001"), QStringLiteral("北京甲有限公司")};
    for (const auto &[name, v] : firm) {
        cols << name;
        values << v;
        if (name.compare(QLatin1String("SYKJZD_DM"), Qt::CaseInsensitive) == 0)
            standard = v.toInt();
    }
    exec(QStringLiteral("insert into ZOVO_DJ_NSRXX(%1) values (%2)")
             .arg(cols.join(QLatin1Char(',')), QStringList(cols.size(), QStringLiteral("?")).join(QLatin1Char(','))),
         values);
    // The new-firm script seeds the firm as the firm form does.
    QSqlQuery q = DMSds->Conn->exec(
        QStringLiteral("select sqltext from ZOVO_DM_CSHDATA where ExeMod='newnsr' and yxbz=1 order by xh"));
    QStringList script;
    while (q.next())
        script << q.value(0).toString();
    for (QString sql : script)
        exec(sql.replace(QLatin1String("[nsrid]"), QLatin1String("1")).replace(QLatin1String("[nd]"), QString::number(year)));
    GISsnd = year;
    GVs_NsrID = 1;
    GVs_NsrSbh = QStringLiteral("110105000000001");
    GVs_Sykjzk = standard;
    return standard;
}

// The workbench the amounts are typed into: kept open while the inputs stay
// on one page, so a case costs one workbench per page it visits, however
// many amounts it has.
struct OpenPage {
    TFrmZovoMain *form = nullptr;
    int group = 0;
    int page = 0;
    ~OpenPage() { close(); }
    TFrmZovoMain *at(int groupId, int pageId)
    {
        if (form && (group != groupId || page != pageId))
            close();
        if (!form) {
            form = openWorkbench(groupId, pageId);
            group = groupId;
            page = pageId;
        }
        return form;
    }
    void close()
    {
        if (form)
            freeForm(form);
        form = nullptr;
    }
};

// Types the amount into a cell the user can edit: a listed item of the
// indicator whose page shows the column and where the cell is neither
// read-only nor locked, preferring the form's own page.
inline QString enter(OpenPage &open, int year, int standard, int indicator, const QString &column, const QString &amount)
{
    QSqlQuery q = DMSds->Conn->exec(
        QStringLiteral("select i.id, i.Flid, f.Menuxlid, ',' || lower(f.Col) || ',' from ZOVO_DM_SWZBFLMX i "
                       "join ZOVO_DM_SWZBFL f on f.id = i.Flid "
                       "where i.swzbid = ? and f.nd = ? and f.Dis = 1 and f.MXLB = 1 and f.SyKjzd in (0, ?) "
                       "and coalesce(i.IsReadOnly, 0) = 0 and f.jmlx in (0, 1, 4) "
                       "and not exists (select 1 from ZOVO_DM_SWZBBYX b where b.swzbxlid = i.id and lower(b.ColName) = ?) "
                       "order by case when i.id = i.swzbid * 10 then 0 else 1 end, i.id"),
        {indicator, year, standard, column});
    while (q.next()) {
        if (!q.value(3).toString().contains(QLatin1Char(',') + column + QLatin1Char(',')))
            continue;
        open.at(q.value(2).toInt(), q.value(1).toInt())->SaveSwzb(q.value(0).toInt(), column, amount);
        return {};
    }
    return QStringLiteral("指标%1的%2不是用户可录入的单元格").arg(indicator).arg(column);
}

// A row of a side table from "key=value" words.
inline void insertRow(const QString &table, const QList<QPair<QString, QString>> &fields,
                      const QList<QPair<QString, QVariant>> &fixed)
{
    QStringList cols;
    QVariantList values;
    for (const auto &[k, v] : fixed) {
        cols << k;
        values << v;
    }
    for (const auto &[k, v] : fields) {
        cols << k;
        values << v;
    }
    exec(QStringLiteral("insert into %1(%2) values (%3)")
             .arg(table, cols.join(QLatin1Char(',')), QStringList(cols.size(), QStringLiteral("?")).join(QLatin1Char(','))),
         values);
}

// Every record of a case into the database; empty, or the first problem
// ("<file>:<line>: …").
inline QString load(const QString &path, const WorkedCase &c)
{
    if (c.year != CaseSandbox::openYear()) {
        if (!CaseSandbox::current())
            return QStringLiteral("%1: no sandbox for the year %2").arg(QFileInfo(path).fileName()).arg(c.year);
        CaseSandbox::current()->openYearDb(c.year);
        CaseSandbox::openYear() = c.year;
    }
    const int standard = setUpFirm(c.firm, c.year);
    OpenPage open;
    int sideId = 0;
    for (const auto &[line, words] : c.records) {
        const QString where = QStringLiteral("%1:%2").arg(QFileInfo(path).fileName()).arg(line);
        const QString kind = words.first();
        const auto fields = pairs(words.mid(1));
        ++sideId;
        if (kind == QLatin1String("input")) {
            const int indicator = words.size() == 4 ? indicatorOf(words.at(1)) : 0;
            if (indicator == 0)
                return where + QStringLiteral(": not a line of a form");
            const QString problem = enter(open, c.year, standard, indicator, words.at(2).toLower(), words.at(3));
            if (!problem.isEmpty())
                return where + QStringLiteral(": ") + problem;
        } else if (kind == QLatin1String("lxzc")) {
            insertRow(QStringLiteral("ZOVO_LXZC"), fields, {{QStringLiteral("id"), sideId}, {QStringLiteral("nsrid"), 1}, {QStringLiteral("nd"), c.year}});
        } else if (kind == QLatin1String("qttz")) {
            insertRow(QStringLiteral("ZOVO_USERTZXM"), fields, {{QStringLiteral("id"), sideId}, {QStringLiteral("nsrid"), 1}, {QStringLiteral("nd"), c.year}});
        } else if (kind == QLatin1String("fb9")) {
            insertRow(QStringLiteral("ZOVO_2008FB9"), fields, {{QStringLiteral("NSRID"), 1}, {QStringLiteral("SSND"), c.year}, {QStringLiteral("ZCID"), sideId}});
        } else if (kind == QLatin1String("fb11")) {
            insertRow(QStringLiteral("ZOVO_2008FB11"), fields, {{QStringLiteral("ssnd"), c.year}, {QStringLiteral("nsrid"), 1}, {QStringLiteral("id"), sideId}, {QStringLiteral("xh"), sideId}});
        } else if (kind == QLatin1String("fb6")) {
            insertRow(QStringLiteral("ZOVO_2008FB6"), fields, {{QStringLiteral("ssnd"), c.year}, {QStringLiteral("nsrid"), 1}, {QStringLiteral("id"), sideId}});
        } else {
            return where + QStringLiteral(": unknown record ") + kind;
        }
    }
    return {};
}

// Every expected figure that the database does not hold to the cent, one
// line each ("<line>: <ref> <column> expected …, got …"), in file order.
inline QStringList mismatches(const WorkedCase &c)
{
    QStringList wrong;
    for (const Expectation &e : c.expected) {
        const double got = value(e.indicator, e.column);
        if (qRound64(got * 100) != qRound64(e.amount * 100))
            wrong << QStringLiteral("line %1: %2 %3 expected %4, got %5")
                         .arg(e.line)
                         .arg(e.ref, e.column, QString::number(e.amount, 'f', 2), QString::number(got, 'f', 2));
    }
    return wrong;
}

// Each mismatch as a message of its own (a test's failure text is cut
// short, a list of messages is not); true when there is none.
inline bool listMismatches(const QString &path, const QStringList &wrong)
{
    for (const QString &w : wrong)
        qWarning().noquote() << QFileInfo(path).fileName() + QStringLiteral(" ") + w;
    return wrong.isEmpty();
}

} // namespace workedcase
