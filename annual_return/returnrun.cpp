#include "returnrun.h"
#include "transaction.h"

#include "amounts.h"
#include "dmsds.h"
#include "queries.h"
#include "settlecalc.h"
#include "textutils.h"

#include <functional>
#include <stdexcept>

namespace returnmaster {

using core::ADO_Exec;
using core::ADO_Open;
using sqlsrv::Dataset;
using sqlsrv::DbError;

namespace {

QString num(qint64 n)
{
    return QString::number(n);
}

sqlsrv::SqlConnection *mainConnection()
{
    if (!core::DMSds || !core::DMSds->Conn || !core::DMSds->Conn->isOpen())
        throw DbError(QStringLiteral("数据库没有连接"));
    return core::DMSds->Conn;
}

// A column's read from the catalogue that fails (a column or table the
// database lacks) gives an empty value and the run goes on. Inside the run's
// transaction it reads under a savepoint: a server ends the whole transaction
// at a refused statement, and the rest of the run must not be lost with it.
QString readOrEmpty(const std::function<QString()> &read)
{
    try {
        sqlsrv::SqlConnection *conn = mainConnection();
        if (!conn->inTransaction())
            return read();
        sqlsrv::NestedTransaction guard(*conn, QStringLiteral("zovo_nssb_read"));
        const QString value = read();
        guard.commit();
        return value;
    } catch (const std::exception &) {
        return QString();
    }
}

const QString kReportsSql = QStringLiteral(
    "select * from ZOVO_DM_NSSB where SSND = %1 and (QYLX = '0' or QYLX = '1') and NSQX like '%年%' order by BBID");

} // namespace

QList<ReturnReport> returnReports(int year)
{
    mainConnection();
    Dataset q;
    ADO_Open(q, kReportsSql.arg(year));
    QList<ReturnReport> out;
    for (q.first(); !q.eof(); q.next()) {
        ReturnReport r;
        r.bbid = int(q.asInteger(QStringLiteral("BBID")));
        r.bbmc = q.asString(QStringLiteral("BBMC"));
        r.templateName = q.asString(QStringLiteral("TEMPLATENAME"));
        r.sheet = int(q.asInteger(QStringLiteral("SHEET")));
        out << r;
    }
    return out;
}

QString writeByType(const QString &value, const QString &dtype)
{
    const bool empty = value.trimmed().isEmpty();
    if (dtype == QLatin1String("int") || dtype == QLatin1String("numeric"))
        return empty ? QStringLiteral("0") : value;
    if (dtype == QLatin1String("varchar"))
        return empty ? QStringLiteral("''") : core::sqlQuote(value);
    if (dtype == QLatin1String("datetime"))
        return empty ? QStringLiteral("Null") : core::sqlQuote(value);
    return empty ? QStringLiteral("Null") : value;
}

QString valueText(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return QString();
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float)
        return core::shortestDecimal(value.toDouble());
    return value.toString();
}

QString replacePlaceholders(const QString &text, const QList<Placeholder> &placeholders, bool asSql)
{
    QString out;
    out.reserve(text.size());
    bool inQuotes = false;
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar ch = text.at(i);
        if (ch == QLatin1Char('!')) {
            const Placeholder *found = nullptr;
            for (const Placeholder &p : placeholders)
                if (QStringView(text).mid(i).startsWith(p.name)) {
                    found = &p;
                    break;
                }
            if (found) {
                if (asSql && found->text)
                    out += inQuotes ? core::sqlEscape(found->value) : core::sqlQuote(found->value);
                else
                    out += found->value;
                i += found->name.size();
                continue;
            }
        }
        if (ch == QLatin1Char('\''))
            inQuotes = !inQuotes;   // a doubled quote inside a literal turns it off and on again
        out += ch;
        ++i;
    }
    return out;
}

QString replaceFirmAndYear(const QString &text, int nsrid, int year)
{
    return replacePlaceholders(text, {{QStringLiteral("!nsrid!"), num(nsrid)}, {QStringLiteral("!ssnd!"), num(year)}});
}

ReturnRun::ReturnRun(int nsrid, int year) : m_nsrid(nsrid), m_year(year) {}

ReturnRun::~ReturnRun() = default;

void ReturnRun::step(int level, const QString &text)
{
    if (m_progress)
        m_progress(level, text);
}

void ReturnRun::execute(const QString &sql)
{
    Dataset q;
    ADO_Exec(q, sql);
    step(2, sql);
}

void ReturnRun::CalcNssb()
{
    sqlsrv::SqlConnection *conn = mainConnection();
    // The whole rebuild is one transaction, so that a failure anywhere leaves
    // the previous return in place instead of a partial one.
    sqlsrv::NestedTransaction transaction(*conn, QStringLiteral("zovo_nssb_run"));
    deleteStoredReturn();
    loadIndicators();
    loadColumns();
    Assignment_ConVar();
    const QList<ReturnReport> reports = returnReports(m_year);
    for (const ReturnReport &report : reports) {
        step(1, report.bbmc);
        runReport(report);
    }
    transaction.commit();
}

void ReturnRun::deleteStoredReturn()
{
    const QString where = QStringLiteral(" where NsrId = %1 and SsNd = %2 and BBLX = '511'").arg(m_nsrid).arg(m_year);
    Dataset q;
    ADO_Open(q, QStringLiteral("select Count(1) As Rec from ZOVO_2008NSSBB") + where);
    if (q.asInteger(QStringLiteral("Rec")) > 0) {
        // Lines before headers.
        ADO_Exec(q, QStringLiteral("delete from ZOVO_2008NSSBBMX") + where);
        ADO_Exec(q, QStringLiteral("delete from ZOVO_2008NSSBB") + where);
    }
}

void ReturnRun::loadIndicators()
{
    m_indicators = std::make_unique<Dataset>();
    m_indicatorRow.clear();
    ADO_Open(*m_indicators, QStringLiteral("select * from ZOVO_SWZBVALUE where NsrId = ") + num(m_nsrid));
    const int idCol = m_indicators->fieldIndex(QStringLiteral("swzbid"));
    for (int row = 0; row < m_indicators->recordCount(); ++row) {
        const int id = m_indicators->value(row, idCol).toInt();
        if (!m_indicatorRow.contains(id))
            m_indicatorRow.insert(id, row);
    }
}

void ReturnRun::loadColumns()
{
    m_columns = std::make_unique<Dataset>();
    m_columnRows.clear();
    ADO_Open(*m_columns, QStringLiteral("select * from ZOVO_DM_NSSB_FORMLARMX where SSND = %1 order by BBID, FORMLARNO, xh")
                             .arg(m_year));
    const int bbid = m_columns->fieldIndex(QStringLiteral("BBID"));
    const int no = m_columns->fieldIndex(QStringLiteral("FORMLARNO"));
    for (int row = 0; row < m_columns->recordCount(); ++row)
        m_columnRows[{m_columns->value(row, bbid).toInt(), m_columns->value(row, no).toInt()}].append(row);
}

void ReturnRun::Assignment_ConVar()
{
    Dataset q;
    ADO_Open(q, QStringLiteral("select * From ZOVO_DJ_NSRXX where NSRID = ") + num(m_nsrid));
    m_nsrsbh.clear();
    m_nsrmc.clear();
    if (!q.isEmpty()) {
        m_nsrsbh = q.asString(QStringLiteral("nsrsbh"));
        m_nsrmc = q.asString(QStringLiteral("nsrmc"));
    }
    m_ssqr = QStringLiteral("%1-01-01").arg(m_year, 4, 10, QLatin1Char('0'));
    m_sszr = QStringLiteral("%1-12-31").arg(m_year, 4, 10, QLatin1Char('0'));
    // One numbering source for the whole system: the settlement package hands
    // out the next number of the store and never the same one twice.
    m_sbbh = ZOVoGetMaxSbBh();
}

QList<Placeholder> ReturnRun::placeholders() const
{
    return {{QStringLiteral("!nsrid!"), num(m_nsrid)},
            {QStringLiteral("!ssnd!"), num(m_year)},
            {QStringLiteral("!sbbh!"), num(m_sbbh)},
            {QStringLiteral("!ssqr!"), m_ssqr},
            {QStringLiteral("!sszr!"), m_sszr},
            {QStringLiteral("!nsrmc!"), m_nsrmc, true},
            {QStringLiteral("!nsrsbh!"), m_nsrsbh, true}};
}

QString ReturnRun::Replace_Value(const QString &text) const
{
    return replacePlaceholders(text, placeholders());
}

QString ReturnRun::constantValue(const QString &text, const QString &dtype) const
{
    const bool quotedWhole = dtype == QLatin1String("varchar") || dtype == QLatin1String("datetime");
    return replacePlaceholders(text, placeholders(), !quotedWhole);
}

QString ReturnRun::FormlarOne(int, int, int swzbid, const QString &column)
{
    step(3, column);
    if (!m_indicators || m_indicators->isEmpty())
        return QString();
    const auto it = m_indicatorRow.constFind(swzbid);
    const int col = m_indicators->fieldIndex(column.trimmed());
    if (it == m_indicatorRow.constEnd() || col < 0)
        return QStringLiteral("0");
    const QVariant v = m_indicators->value(it.value(), col);
    bool ok = false;
    const double d = v.toDouble(&ok);
    if (v.isNull() || !ok)
        return QStringLiteral("0");
    return core::shortestDecimal(d);
}

QString ReturnRun::FormlarTwo(int nsrid, int, const QString &column)
{
    step(3, column);
    return readOrEmpty([&] {
        Dataset q;
        ADO_Open(q, QStringLiteral("select ") + column + QStringLiteral(" from ZOVO_DJ_NSRXX where NsrId = ") + num(nsrid));
        if (q.isEmpty() || q.fieldCount() == 0)
            return QString();
        return valueText(q.value(0, 0));
    });
}

QString ReturnRun::FormlarZdy(int nsrid, int year, const QString &column, const QString &table,
                              const QString &condition)
{
    step(3, column);
    QString sql = QStringLiteral("select ") + column + QStringLiteral(" from ") + table;
    if (!condition.isEmpty())
        sql += QStringLiteral(" where ") + replaceFirmAndYear(condition, nsrid, year);
    return readOrEmpty([&] {
        Dataset q;
        ADO_Open(q, sql);
        if (q.isEmpty() || q.fieldCount() == 0)
            return QString();
        return valueText(q.value(0, 0));
    });
}

bool ReturnRun::checkFb11()
{
    const QString firm = QStringLiteral(" and nsrid=%1 and ssnd=%2").arg(m_nsrid).arg(m_year);
    Dataset q;
    ADO_Open(q, QStringLiteral("SELECT * FROM V_ZOVO_2008FB11_BCZL where (dnjzje<>0 or ymbje<>0 or bnmbje<>0 or "
                               "yhndmbje<>0 )") + firm);
    if (q.isEmpty())
        return false;
    ADO_Open(q, QStringLiteral("SELECT * FROM v_ZOVO_2008FB11 where jllx=0") + firm);
    return q.isEmpty();
}

void ReturnRun::runReport(const ReturnReport &report)
{
    Dataset formulas;
    ADO_Open(formulas, QStringLiteral("select * from ZOVO_DM_NSSB_FORMLAR where BBID = %1 and SSND = %2 order by FORMLARNO")
                           .arg(report.bbid)
                           .arg(m_year));
    for (formulas.first(); !formulas.eof(); formulas.next())
        runFormula(report, formulas);
}

QString ReturnRun::columnValue(const Dataset &columns)
{
    switch (columns.asInteger(QStringLiteral("COLTYPE"))) {
    case 0:
        return columns.asString(QStringLiteral("QCOLNMAE"));
    case 1:
        return constantValue(columns.asString(QStringLiteral("CONSTVALUE")), columns.asString(QStringLiteral("DTYPE")));
    case 2:
        return FormlarOne(m_nsrid, m_year, int(columns.asInteger(QStringLiteral("SWZB"))),
                          columns.asString(QStringLiteral("QCOLNMAE")));
    case 3:
        return FormlarTwo(m_nsrid, m_year, columns.asString(QStringLiteral("QCOLNMAE")));
    case 4:
        return FormlarZdy(m_nsrid, m_year, columns.asString(QStringLiteral("QCOLNMAE")),
                          columns.asString(QStringLiteral("QTABLENAME")), columns.asString(QStringLiteral("QQUERY")));
    default:
        return QString();
    }
}

void ReturnRun::runFormula(const ReturnReport &report, Dataset &formulas)
{
    const int no = int(formulas.asInteger(QStringLiteral("FORMLARNO")));
    const int type = int(formulas.asInteger(QStringLiteral("FORMLARTYPE")));
    const QString table = formulas.asString(QStringLiteral("TABLENAME"));
    step(2, QString::number(no));

    if (!m_columns)
        loadColumns();
    Dataset &columns = *m_columns;
    QString names;
    QString values;
    for (int row : m_columnRows.value({report.bbid, no})) {
        columns.moveTo(row);
        names += columns.asString(QStringLiteral("COLNAME")) + QLatin1Char(',');
        values += writeByType(columnValue(columns), columns.asString(QStringLiteral("DTYPE"))) + QLatin1Char(',');
    }
    names.chop(1);
    values.chop(1);
    if (names.isEmpty() || values.isEmpty())
        return;

    QString statement;
    if (type == 1) {
        statement = QStringLiteral("insert into ") + table + QLatin1Char('(') + names + QStringLiteral(") values (")
            + values + QLatin1Char(')');
    } else if (type == 2) {
        statement = QStringLiteral("insert into ") + table + QLatin1Char('(') + names + QStringLiteral(") select ")
            + values + QStringLiteral(" from ") + formulas.asString(QStringLiteral("QTABLENAME"));
        const QString query = formulas.asString(QStringLiteral("QUERY"));
        if (!query.trimmed().isEmpty())
            statement += QStringLiteral(" where ") + replaceFirmAndYear(query, m_nsrid, m_year);
    } else {
        return;
    }

    if (report.bbid == kSchedule11Bbid && no == kSchedule11Formula && type == 2 && checkFb11()) {
        // Schedule 11 shows at least one line: with a carried-forward loss but
        // no investee, a line of zeros goes ahead of the copied lines.
        QString zero = values;
        for (int i = 10; i <= 15; ++i)
            zero.replace(QStringLiteral("je%1").arg(i), QStringLiteral("0"));
        for (int i = 1; i <= 9; ++i)
            zero.replace(QStringLiteral("je%1").arg(i), QStringLiteral("0"));
        zero.replace(QStringLiteral("xh"), QStringLiteral("1"));
        zero.replace(QStringLiteral("px"), QStringLiteral("1"));
        zero.replace(QStringLiteral("btzqy"), QStringLiteral("''"));
        zero.replace(QStringLiteral("nsrid"), num(m_nsrid));
        zero.replace(QStringLiteral("ssnd"), num(m_year));
        // Two statements, one after the other: the SQLite driver runs one
        // statement per call.
        execute(QStringLiteral("insert into ") + table + QLatin1Char('(') + names + QStringLiteral(") values (") + zero
                + QLatin1Char(')'));
    }
    execute(statement);
}

} // namespace returnmaster
