#include "settlecalc.h"
#include "transaction.h"

#include "amounts.h"
#include "bracketformula.h"
#include "dmsds.h"
#include "sharedglobals.h"

#include <QHash>
#include <algorithm>
#include <array>
#include <QRegularExpression>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>
#include <cmath>
#include <functional>
#include <memory>
#include <muParser.h>
#include <tuple>
#include <vector>

using sqlsrv::DbError;
using sqlsrv::SqlConnection;

namespace {

SqlConnection &conn()
{
    if (!core::DMSds || !core::DMSds->Conn || !core::DMSds->Conn->isOpen())
        throw DbError(QStringLiteral("没有打开的年度数据库"));
    return *core::DMSds->Conn;
}

QVariant scalar(const QString &sql, const QVariantList &params = {})
{
    QSqlQuery q = conn().exec(sql, params);
    return q.next() ? q.value(0) : QVariant();
}

// A firm that has never been calculated gets its flags row, both out of date.
void ensureFlags(int nsrid)
{
    conn().exec(QStringLiteral("insert into ZOVO_DM_CSParam(nsrid, nstz, sbb) values (?, 0, 0) on conflict do nothing"),
                {nsrid});
}

int flag(int nsrid, const QString &column)
{
    // Read first: a check that writes nothing must not cost a commit.
    const QVariant v = scalar(QStringLiteral("select %1 from ZOVO_DM_CSParam where nsrid = ?").arg(column), {nsrid});
    if (v.isValid())
        return v.toInt();
    ensureFlags(nsrid);
    return 0;
}

// Sets the firm's flags (-1 leaves a flag as it is) where they differ from
// what they hold: a flag written with its own value changes nothing, but a
// server counts the write all the same (a commit where nothing changed).
void setFlags(SqlConnection &c, int nsrid, int nstz, int sbb)
{
    QStringList sets;
    QStringList differ;
    for (const auto &[name, value] : {std::pair{QStringLiteral("nstz"), nstz}, std::pair{QStringLiteral("sbb"), sbb}}) {
        if (value < 0)
            continue;
        sets << QStringLiteral("%1 = %2").arg(name).arg(value);
        differ << QStringLiteral("coalesce(%1, -1) <> %2").arg(name).arg(value);
    }
    const bool changed = c.exec(QStringLiteral("update ZOVO_DM_CSParam set %1 where nsrid = ? and (%2)")
                                    .arg(sets.join(QStringLiteral(", ")), differ.join(QStringLiteral(" or "))),
                                {nsrid})
                             .numRowsAffected()
        > 0;
    if (changed)
        FigureNews::instance().tell();
}

QString errorText(const std::exception &e)
{
    if (auto *db = dynamic_cast<const DbError *>(&e))
        return db->message();
    return QString::fromUtf8(e.what());
}

QStringList &cwList()
{
    static QStringList list;
    return list;
}

// The names of the accounting-link rows, in the order ZovoSetCwRec receives them.
const QStringList &cwNames()
{
    static const QStringList names{QStringLiteral("IP"),   QStringLiteral("ztdm"),     QStringLiteral("ztmc"),
                                   QStringLiteral("sjkmc"), QStringLiteral("user"), QStringLiteral("password"),
                                   QStringLiteral("cwrjlx")};
    return names;
}

} // namespace

namespace {

// The firm's accounting standard (1 or 2); steps for the other standard are
// skipped. A firm without a record reads as 0 and runs only the common steps.
int firmStandard(int nsrid)
{
    return scalar(QStringLiteral("select coalesce(SYKJZD_DM, 0) from ZOVO_DJ_NSRXX where NSRID = ?"), {nsrid}).toInt();
}

// A firm's value rows in memory by indicator: the nine amounts of each, held
// in the table's node itself (a run reads every indicator of the firm).
using FirmValues = QHash<int, std::array<double, 9>>;

// What a run's selects answered, by their text: several steps read the same
// sum (a schedule's total in two lines), which need not cross to a server
// twice. Emptied whenever the run writes the value rows, which a select may read.
using SelectAnswers = QHash<QString, double>;

struct Step {
    int id = 0;
    int swzbid = 0;
    QString column;
    QString cal;
    QString source;
};

double roundTo(double x, double digits)
{
    return core::DRound(x, int(digits));
}

double ifThen(double c, double a, double b)
{
    return c != 0 ? a : b;
}

// A statement that reads the steps, the indicators or the firm's values: the
// connection's prepared query of its text (prepared once and kept while the
// connection stays open), finished when `StepRead` goes.
class StepRead {
public:
    StepRead(SqlConnection &c, const QString &sql) : m_conn(c), m_query(c.prepared(sql)) {}
    ~StepRead() { m_query.finish(); }
    StepRead(const StepRead &) = delete;
    StepRead &operator=(const StepRead &) = delete;
    // Binds the `index`th value (from 1).
    void bind(int index, int value) { m_query.bindValue(index - 1, value); }
    // True while there is a row; throws the engine's error.
    bool next()
    {
        if (!m_run && !m_query.exec())
            m_conn.throwError(m_query.lastError());
        m_run = true;
        return m_query.next();
    }
    double real(int column) const { return m_query.value(column).toDouble(); }
    int integer(int column) const { return m_query.value(column).toInt(); }
    bool isNull(int column) const { return m_query.isNull(column); }
    QString text(int column) const { return m_query.value(column).toString(); }

private:
    SqlConnection &m_conn;
    QSqlQuery &m_query;
    bool m_run = false;
};

// A step's formula parsed once for every firm: each "[<id>,<column>]" pair,
// each "[0,<select>]" pair and "[nsrid]" / "[ssnd]" is a variable of the
// parsed expression, set for the firm before each evaluation (a select runs
// as a prepared statement with the firm and the year bound where the text
// names them). The result is the one the text calculator gives for the same
// values: a value goes in as its exact shortest decimal, which reads back as
// the same number. A formula the text calculator would read otherwise (a
// pair run together with what stands beside it, the firm inside a quoted
// text, a select answering a text) and any evaluation that fails are left
// to the text calculator, so that its result and its message are the ones told.
class ParsedFormula {
public:
    explicit ParsedFormula(const QString &cal)
    {
        static const QRegularExpression ownNames(QStringLiteral("v(\\d|firm|year)"), QRegularExpression::CaseInsensitiveOption);
        if (cal.trimmed().isEmpty() || cal.contains(ownNames) || cal.contains(QChar(1)) || cal.contains(QChar(2)))
            return;
        // The firm and the year stand as one character each while the pairs are found.
        const QChar firm(1), year(2);
        QString text = cal;
        text.replace(QLatin1String("[nsrid]"), QString(firm), Qt::CaseInsensitive);
        text.replace(QLatin1String("[ssnd]"), QString(year), Qt::CaseInsensitive);
        auto joins = [](QChar ch) {
            return ch.isLetterOrNumber() || ch == QLatin1Char('_') || ch == QLatin1Char('.') || ch == QChar(1) || ch == QChar(2);
        };
        auto standsAlone = [&](qsizetype open, qsizetype close) {
            if (open > 0) {
                const QChar before = text.at(open - 1);
                if (joins(before) || before == QLatin1Char(')') || before == QLatin1Char(']'))
                    return false;
            }
            if (close + 1 < text.size()) {
                const QChar after = text.at(close + 1);
                if (joins(after) || after == QLatin1Char('(') || after == QLatin1Char('['))
                    return false;
            }
            return true;
        };
        while (text.contains(QLatin1Char('['))) {
            const qsizetype open = text.indexOf(QLatin1Char('['));
            const qsizetype comma = text.indexOf(QLatin1Char(','), open);
            const qsizetype close = text.indexOf(QLatin1Char(']'), open);
            if (comma < 0 || close < comma || !standsAlone(open, close))
                return;
            const QString a = text.mid(open + 1, comma - open - 1).trimmed();
            const QString b = text.mid(comma + 1, close - comma - 1).trimmed();
            Ref ref;
            if (a == QLatin1String("0")) {
                // The firm and the year become bound values, never inside a quoted text.
                ref.select = true;
                bool quoted = false;
                for (const QChar ch : b) {
                    if (ch == QLatin1Char('\''))
                        quoted = !quoted;
                    else if (ch == firm || ch == year) {
                        if (quoted)
                            return;
                        ref.params.append(ch == firm ? 0 : 1);
                        ref.sql += QLatin1Char('?');
                        continue;
                    }
                    if (ch != firm && ch != year)
                        ref.sql += ch;
                }
            } else {
                bool ok = false;
                ref.id = a.toInt(&ok);
                ref.column = core::valueColumns().indexOf(b.toLower());
                if (!ok || ref.column < 0 || b.isEmpty())
                    return;
            }
            const QString pair = text.mid(open, close - open + 1);
            text.replace(pair, QStringLiteral("v%1").arg(m_refs.size()));
            m_refs.append(ref);
        }
        for (const QChar ch : {firm, year}) {
            for (qsizetype at = text.indexOf(ch); at >= 0; at = text.indexOf(ch)) {
                if (!standsAlone(at, at))
                    return;
                text.replace(at, 1, ch == firm ? QStringLiteral("vfirm") : QStringLiteral("vyear"));
            }
        }
        m_values.assign(std::size_t(m_refs.size()) + 2, 0.0);
        try {
            m_parser = std::make_unique<mu::Parser>();
            m_parser->DefineFun("round", roundTo);
            m_parser->DefineFun("if", ifThen);
            for (int i = 0; i < m_refs.size(); ++i)
                m_parser->DefineVar(QStringLiteral("v%1").arg(i).toStdString(), &m_values[std::size_t(i)]);
            m_parser->DefineVar("vfirm", &m_values[std::size_t(m_refs.size())]);
            m_parser->DefineVar("vyear", &m_values[std::size_t(m_refs.size()) + 1]);
            m_parser->SetExpr(text.trimmed().toStdString());
            m_parser->Eval();   // parses now; a text it refuses stays with the text calculator
        } catch (const mu::Parser::exception_type &) {
            m_parser.reset();
        }
    }

    // The rounded result for the firm's values; false when the text calculator must answer.
    bool evaluate(SqlConnection &c, int nsrid, int nd, const FirmValues &values, SelectAnswers &answers,
                  double *result)
    {
        if (!m_parser)
            return false;
        for (int i = 0; i < m_refs.size(); ++i) {
            const Ref &ref = m_refs[i];
            double v = 0.0;
            if (!ref.select) {
                const auto it = values.constFind(ref.id);
                if (it == values.constEnd())
                    return false;
                v = it->at(ref.column);
            } else if (const auto known = answers.constFind(ref.sql); known != answers.constEnd()) {
                v = *known;
            } else if (!selectValue(c, ref, nsrid, nd, &v)) {
                return false;
            } else {
                answers.insert(ref.sql, v);
            }
            m_values[std::size_t(i)] = v + 0.0;   // never a negative zero
        }
        m_values[std::size_t(m_refs.size())] = nsrid;
        m_values[std::size_t(m_refs.size()) + 1] = nd;
        double v = 0.0;
        try {
            v = m_parser->Eval();
        } catch (const mu::Parser::exception_type &) {
            return false;
        }
        if (!std::isfinite(v))
            return false;
        *result = core::DRound(v, 2);
        return true;
    }

private:
    struct Ref {
        int id = 0;           // an indicator's value: its id and value column
        int column = -1;
        bool select = false;  // else a select's field X, with the firm (0) and the year (1) bound
        QString sql;
        QVector<int> params;
        mutable int xColumn = -2;   // field X's position in the select's answer; -2 until known
    };

    // Field X of the select's first row: 0 without a row or a value, false
    // when the text calculator must answer (the select fails, has no field X
    // or answers a text that is no number).
    static bool selectValue(SqlConnection &c, const Ref &ref, int nsrid, int nd, double *value)
    {
        try {
            QSqlQuery &q = c.prepared(ref.sql);
            for (int i = 0; i < ref.params.size(); ++i)
                q.bindValue(i, ref.params[i] == 0 ? nsrid : nd);
            if (!q.exec()) {
                // Told to the connection (a server ends the transaction on
                // it); the text calculator then tells the failure.
                try {
                    c.throwError(q.lastError());
                } catch (const DbError &) {
                }
                return false;
            }
            // Where field X stands is the statement's own: found once.
            if (ref.xColumn == -2)
                ref.xColumn = q.record().indexOf(QStringLiteral("X"));
            const int x = ref.xColumn;
            QVariant v;
            const bool row = q.next();
            if (row && x >= 0)
                v = q.value(x);
            q.finish();
            if (!row) {
                *value = 0.0;
                return true;
            }
            if (x < 0)
                return false;
            if (!v.isValid() || v.isNull()) {
                *value = 0.0;
                return true;
            }
            bool ok = false;
            const double d = v.toDouble(&ok);
            if (ok && std::isfinite(d)) {
                *value = d;
                return true;
            }
            // A text that is no number: the text calculator reads it as it stands.
            if (v.toString().trimmed().isEmpty()) {
                *value = 0.0;
                return true;
            }
            return false;
        } catch (const DbError &) {
            return false;
        }
    }

    QVector<Ref> m_refs;
    std::vector<double> m_values;      // the pairs', then the firm's and the year's
    std::unique_ptr<mu::Parser> m_parser;
};

// Writes the given cells of the firm's indicator rows (indicator, value
// column, value; each cell once) with as few statements as a long text
// allows: one for up to two hundred cells, each column set by the
// indicator's case. A cell per statement cost a round trip each on a
// server, two hundred for a firm.
void writeValues(SqlConnection &c, int nsrid, const QList<std::tuple<int, int, double>> &cells)
{
    constexpr qsizetype chunk = 200;
    const QStringList &columns = core::valueColumns();
    for (qsizetype from = 0; from < cells.size(); from += chunk) {
        QList<QString> cases(columns.size());
        QList<QVariantList> caseValues(columns.size());
        QList<int> indicators;
        for (const auto &[swzbid, column, value] : cells.mid(from, chunk)) {
            cases[column] += QStringLiteral(" when ? then ?");
            caseValues[column] << swzbid << value;
            if (!indicators.contains(swzbid))
                indicators.append(swzbid);
        }
        QStringList sets;
        QVariantList params;
        for (int column = 0; column < columns.size(); ++column)
            if (!cases[column].isEmpty()) {
                sets << QStringLiteral("%1 = case swzbid%2 else %1 end").arg(columns.at(column), cases[column]);
                params << caseValues[column];
            }
        params << nsrid;
        QStringList in;
        for (int swzbid : std::as_const(indicators)) {
            in << QStringLiteral("?");
            params << swzbid;
        }
        c.exec(QStringLiteral("update ZOVO_SWZBVALUE set %1 where nsrid = ? and swzbid in (%2)")
                   .arg(sets.join(QStringLiteral(", ")), in.join(QStringLiteral(", "))),
               params);
    }
}

// True when a step's formula may read the firm's value rows through a select:
// the table named in it, or any view (a view may read the table; writing the
// figures before such a step is never wrong, only sooner), which must then
// see what the steps before it computed.
bool readsValueRows(const QString &cal)
{
    static const QRegularExpression select(QStringLiteral("\\[\\s*0\\s*,"));
    if (!cal.contains(select))
        return false;
    if (cal.contains(QLatin1String("swzbvalue"), Qt::CaseInsensitive))
        return true;
    SqlConnection &c = conn();
    const QStringList views = c.dialect().viewNames(c);
    return std::any_of(views.begin(), views.end(),
                       [&](const QString &view) { return cal.contains(view, Qt::CaseInsensitive); });
}

// A step's formula parsed, and whether it reads the value rows; kept for the
// process (the same steps run for every firm), found by the step's id and
// made again when the step's text has changed since.
struct CompiledStep {
    QString cal;
    std::shared_ptr<ParsedFormula> formula;
    bool readsValueRows = false;
};
const CompiledStep &compiledStep(const Step &step)
{
    static QHash<int, CompiledStep> known;
    auto it = known.find(step.id);
    if (it == known.end() || it->cal != step.cal)
        it = known.insert(step.id, CompiledStep{step.cal, std::make_shared<ParsedFormula>(step.cal), readsValueRows(step.cal)});
    return *it;
}

// Runs the year's steps for the firm; throws on the first failing step with
// a message naming it. The firm's values are held in memory while the steps
// run (every step reads the results of the steps before it). True when a
// computed figure now differs from what was stored before the run (a value
// that was null counts as differing).
bool runSteps(int nsrid, int nd)
{
    SqlConnection &c = conn();
    const int standard = firmStandard(nsrid);
    QList<Step> steps;
    {
        StepRead q(c, QStringLiteral("select id, swzbid, ColName, Cal, source from ZOVO_DM_CALSTEP "
                                "where nd = ? and sykjzd in (0, ?) order by xh, id"));
        q.bind(1, nd);
        q.bind(2, standard);
        while (q.next())
            steps.append(Step{q.integer(0), q.integer(1), q.text(2).toLower(), q.text(3), q.text(4)});
    }
    // The cells the steps write: per indicator, a bit for each value column.
    QHash<int, quint16> targets;
    for (const Step &s : std::as_const(steps)) {
        const int column = core::valueColumns().indexOf(s.column);
        if (column < 0)
            throw DbError(QStringLiteral("计算步骤%1（%2）的列“%3”不是金额列").arg(s.id).arg(s.source, s.column));
        targets[s.swzbid] |= quint16(1u << column);
    }
    // Lines of the other accounting standard are hidden from the firm; what
    // they may hold from before a change of standard does not count.
    QSet<int> otherStandard;
    QList<int> indicators;
    {
        StepRead q(c, QStringLiteral("select id, SyKjzd from ZOVO_DM_SWZB"));
        while (q.next()) {
            indicators << q.integer(0);
            const int kjzd = q.integer(1);
            if (kjzd != 0 && kjzd != standard)
                otherStandard.insert(q.integer(0));
        }
    }
    // The firm's values, read once: the steps work on them in memory, and
    // what the targets held is kept to tell whether the run changed a figure.
    FirmValues values;
    values.reserve(indicators.size());
    QHash<QPair<int, int>, QVariant> before;
    {
        StepRead q(c, QStringLiteral("select swzbid, zzje, ssje, tzje, tjje, je1, je2, je3, je4, je5 "
                                "from ZOVO_SWZBVALUE where nsrid = ?"));
        q.bind(1, nsrid);
        while (q.next()) {
            const int id = q.integer(0);
            std::array<double, 9> row{};
            const quint16 written = targets.value(id);
            for (int i = 0; i < 9; ++i) {
                row[i] = q.real(i + 1);
                if (written & (1u << i))
                    before.insert({id, i}, q.isNull(i + 1) ? QVariant() : QVariant(row[i]));
            }
            if (otherStandard.contains(id) && standard != 0)
                row.fill(0.0);
            values.insert(id, row);
        }
    }
    // Every indicator gets its value row, as the login gives it (a firm
    // logged in since the catalogue last changed has them all).
    bool complete = true;
    for (int id : std::as_const(indicators))
        if (!values.contains(id)) {
            complete = false;
            values.insert(id, std::array<double, 9>{});
        }
    if (!complete)
        c.exec(QStringLiteral("insert into ZOVO_SWZBVALUE(nsrid, swzbid) select cast(? as integer), id from ZOVO_DM_SWZB "
                              "where true on conflict do nothing"),
               {nsrid});
    // The targets' values are written when they differ from what is stored,
    // at the end of the run or before a step whose select reads the value
    // rows (it must see what the steps before it computed); a run that
    // changes nothing writes nothing.
    QHash<QPair<int, int>, double> unwritten;
    QList<QPair<int, int>> unwrittenOrder;
    QHash<QPair<int, int>, QVariant> stored = before;
    const auto put = [&](int swzbid, int column, double value) {
        const QPair<int, int> cell{swzbid, column};
        if (!unwritten.contains(cell))
            unwrittenOrder.append(cell);
        unwritten.insert(cell, value);
    };
    SelectAnswers answers;
    const auto flush = [&] {
        QList<std::tuple<int, int, double>> changed;
        for (const QPair<int, int> &cell : std::as_const(unwrittenOrder)) {
            const double value = unwritten.value(cell);
            const QVariant was = stored.value(cell);
            if (!was.isValid() || was.isNull() || was.toDouble() != value) {
                changed.append({cell.first, cell.second, value});
                stored.insert(cell, value);
            }
        }
        if (!changed.isEmpty()) {
            writeValues(c, nsrid, changed);
            answers.clear();
        }
        unwritten.clear();
        unwrittenOrder.clear();
    };
    // A target left over from inputs removed since the last run must not stay.
    for (const Step &s : std::as_const(steps)) {
        const int column = core::valueColumns().indexOf(s.column);
        put(s.swzbid, column, 0.0);
        if (auto it = values.find(s.swzbid); it != values.end())
            (*it)[column] = 0.0;
    }
    core::BracketFormulaContext ctx;
    ctx.nsrid = nsrid;
    ctx.ssnd = nd;
    ctx.indicatorValue = [&values](int id, const QString &column) {
        const auto it = values.constFind(id);
        if (it == values.constEnd())
            throw core::FormulaError(QStringLiteral("指标%1不存在").arg(id));
        return core::shortestDecimal(it->at(core::valueColumns().indexOf(column.toLower())));
    };
    for (const Step &s : steps) {
        const auto it = values.find(s.swzbid);
        if (it == values.end())
            throw DbError(QStringLiteral("计算步骤%1（%2）失败：指标%3不存在").arg(s.id).arg(s.source).arg(s.swzbid));
        // Used before the next step's look-up, which may grow the table.
        const CompiledStep &compiled = compiledStep(s);
        if (compiled.readsValueRows)
            flush();
        double result = 0.0;
        if (!compiled.formula->evaluate(c, nsrid, nd, values, answers, &result)) {
            try {
                result = core::DRound(core::EvaluateBracketFormula(s.cal, ctx).toDouble(), 2);
            } catch (const core::FormulaError &e) {
                throw DbError(QStringLiteral("计算步骤%1（%2）失败：%3").arg(s.id).arg(s.source, e.message()));
            } catch (const DbError &e) {
                throw DbError(QStringLiteral("计算步骤%1（%2）失败：%3").arg(s.id).arg(s.source, e.message()));
            }
        }
        const int column = core::valueColumns().indexOf(s.column);
        (*it)[column] = result;
        put(s.swzbid, column, result);
    }
    flush();
    for (const Step &s : std::as_const(steps)) {
        const int column = core::valueColumns().indexOf(s.column);
        const QVariant was = before.value({s.swzbid, column});
        if (!was.isValid() || was.isNull() || was.toDouble() != values.value(s.swzbid).at(column))
            return true;
    }
    return false;
}

} // namespace

namespace {

// Runs `work` under a savepoint of its own: inside the caller's transaction a
// failure takes back only what `work` wrote, and without one the savepoint is
// the transaction. "ok", else the error's text.
QString underSavepoint(const QString &name, const std::function<void(SqlConnection &)> &work)
{
    try {
        SqlConnection &c = conn();
        // Called on its own (at login, when a host closes a form) the run
        // is a write transaction of its own, which must take the write lock
        // at its start so that it waits for another workstation's save; a
        // bare savepoint would open a deferred one that fails at once.
        sqlsrv::NestedTransaction transaction(c, name);
        work(c);
        transaction.commit();
        return QStringLiteral("ok");
    } catch (const std::exception &e) {
        return errorText(e);
    }
}

} // namespace

FigureNews &FigureNews::instance()
{
    static FigureNews news;
    return news;
}

QString ZovoCalAll(int nsrid, int nd)
{
    const QString answer = underSavepoint(QStringLiteral("zovo_calall"), [&](SqlConnection &c) {
        ensureFlags(nsrid);
        // A run that changes no figure leaves a return built from them
        // current: the login and every form closed from the main window
        // calculate again, and must not send the user back to rebuild an
        // unchanged return before filing it. (Only a flag that differs is
        // written: such a run writes nothing.)
        if (runSteps(nsrid, nd)) {
            setFlags(c, nsrid, 1, 0);
            FigureNews::instance().tell();
        } else
            setFlags(c, nsrid, 1, -1);
    });
    if (answer != QLatin1String("ok")) {
        // The figures are not current: the next host that asks computes them
        // again (and tells the failure again) instead of trusting an earlier
        // run. Under a savepoint of its own: what failed the run (a busy,
        // damaged or read-only database) may fail this too, and the answer
        // tells it; on a server a refused statement would otherwise end the
        // caller's whole transaction (a login's, which then told it twice).
        underSavepoint(QStringLiteral("zovo_calall_stale"), [&](SqlConnection &c) { setFlags(c, nsrid, 0, -1); });
    }
    return answer;
}

QString ZovoCalKkzdChange(int nsrid, int nd)
{
    return underSavepoint(QStringLiteral("zovo_kkzd"), [&](SqlConnection &c) {
        ensureFlags(nsrid);
        // What the calculation computed for lines of the other accounting
        // standard no longer applies to the firm; the lines of its own
        // standard are computed again by the next calculation.
        const int standard = firmStandard(nsrid);
        bool changed = false;
        if (standard != 0) {
            QList<QPair<int, QString>> targets;
            {
                QSqlQuery q = c.exec(QStringLiteral("select distinct swzbid, lower(ColName) from ZOVO_DM_CALSTEP "
                                                    "where nd = ? and sykjzd not in (0, ?)"),
                                     {nd, standard});
                while (q.next())
                    targets.append({q.value(0).toInt(), q.value(1).toString()});
            }
            for (const auto &[swzbid, column] : targets)
                if (core::valueColumns().contains(column))
                    changed = c.exec(QStringLiteral("update ZOVO_SWZBVALUE set %1 = 0 where nsrid = ? and swzbid = ? "
                                                    "and %1 <> 0").arg(column),
                                     {nsrid, swzbid})
                                  .numRowsAffected()
                            > 0
                        || changed;
        }
        // A cleared figure leaves the adjustments and the return out of date.
        // Otherwise the flags stay: every caller computes next (the login) or
        // marks the adjustments out of date itself (a changed firm, a copied
        // loss), so a login with nothing to clear writes nothing here.
        if (changed)
            setFlags(c, nsrid, 0, 0);
    });
}

int ZovoCheckIsCalNstz(int nsrid, int nd)
{
    Q_UNUSED(nd);
    return flag(nsrid, QStringLiteral("nstz")) == 0 ? 0 : 1;
}

QString ZovoSetCalParamNstz(int nsrid, int nd, int value)
{
    Q_UNUSED(nd);
    try {
        ensureFlags(nsrid);
        if (value == 0)
            setFlags(conn(), nsrid, 0, 0);
        else
            setFlags(conn(), nsrid, 1, -1);
        return QStringLiteral("0");
    } catch (const std::exception &e) {
        return errorText(e);
    }
}

int ZovoCheckIsCalSbb(int nsrid, int nd)
{
    Q_UNUSED(nd);
    return flag(nsrid, QStringLiteral("sbb")) == 0 ? 0 : 1;
}

QString ZovoSetCalParamSbb(int nsrid, int nd)
{
    Q_UNUSED(nd);
    try {
        ensureFlags(nsrid);
        setFlags(conn(), nsrid, -1, 1);
        return QStringLiteral("0");
    } catch (const std::exception &e) {
        return errorText(e);
    }
}

QString ZovoGetYnsr()
{
    const QVariant id = scalar(
        QStringLiteral("select PValue from ZOVO_DM_XTCX where PName = 'YnseSwzbid' and yxbz = 1"));
    double amount = 0.0;
    if (!id.toString().trimmed().isEmpty())
        amount = scalar(QStringLiteral("select zzje from ZOVO_SWZBVALUE where nsrid = ? and swzbid = ?"),
                        {core::GVs_NsrID, id.toString().trimmed().toInt()})
                     .toDouble();
    const QString text = core::Convert_StrFormat(core::shortestDecimal(core::DRound(amount, 2)), 2);
    return text.isEmpty() ? QStringLiteral("0.00") : text;
}

QString ZovoGetDbVersion()
{
    return scalar(QStringLiteral("select PValue from ZOVO_DM_XTCX where PName = 'DbVersion' and yxbz = 1"))
        .toString();
}

int ZOVoGetMaxSbBh()
{
    SqlConnection &c = conn();
    int next = scalar(QStringLiteral("select coalesce(max(SBBH), 0) from ZOVO_2008NSSBB")).toInt() + 1;
    // A number handed out but not stored yet must not be handed out again
    // while the connection stays open; what a closed connection handed out
    // and did not store is gone with it (a database of the same name later,
    // on a server or in a folder, starts from what it stores).
    static int lastGiven = 0;
    static const SqlConnection *given = nullptr;
    static QMetaObject::Connection link;
    if (given != &c) {
        QObject::disconnect(link);
        given = &c;
        lastGiven = 0;
        link = QObject::connect(&c, &SqlConnection::closing, &c, [] {
            given = nullptr;
            lastGiven = 0;
        });
    }
    next = qMax(next, lastGiven + 1);
    lastGiven = next;
    return next;
}

QStringList &ZovoGetCwRec()
{
    return ZovoGetCwRec(core::GISsnd, core::GVs_NsrID);
}

QStringList &ZovoGetCwRec(int nd, int nsrid)
{
    QStringList &list = cwList();
    list.clear();
    QSqlQuery q = conn().exec(QStringLiteral("select PName, PValue from ZOVO_DM_USERPARAM "
                                             "where yxbz = 1 and nsrid = ? and nd = ? order by rowid"),
                              {nsrid, nd});
    while (q.next())
        list << q.value(0).toString() + QLatin1Char('=') + q.value(1).toString();
    return list;
}

QString ZovoSetCwRec(const QStringList &values)
{
    const QStringList &names = cwNames();
    if (values.size() != names.size())
        return QStringLiteral("财务账套设置需要%1项，收到%2项").arg(names.size()).arg(values.size());
    try {
        SqlConnection &c = conn();
        QStringList quoted;
        for (const QString &n : names)
            quoted << QLatin1Char('\'') + n + QLatin1Char('\'');
        c.exec(QStringLiteral("delete from ZOVO_DM_USERPARAM where nsrid = ? and nd = ? and PName in (%1)")
                   .arg(quoted.join(QLatin1Char(','))),
               {core::GVs_NsrID, core::GISsnd});
        for (int i = 0; i < names.size(); ++i) {
            const QString value = names.at(i) == QLatin1String("password") ? QString() : values.at(i);
            c.exec(QStringLiteral("insert into ZOVO_DM_USERPARAM(nsrid, nd, PName, PValue, PSm, yxbz) "
                                  "values (?, ?, ?, ?, '', 1)"),
                   {core::GVs_NsrID, core::GISsnd, names.at(i), value});
        }
        return QStringLiteral("0");
    } catch (const std::exception &e) {
        return errorText(e);
    }
}
