#pragma once
// The calculation run of the annual return: it deletes a firm's stored return
// of the year from the report store (ZOVO_2008NSSBB / ZOVO_2008NSSBBMX) and
// rebuilds it by executing the insert formulas of the return's catalogue
// (ZOVO_DM_NSSB, ZOVO_DM_NSSB_FORMLAR, ZOVO_DM_NSSB_FORMLARMX), report by
// report and formula by formula. The figures themselves are never computed
// here: each column of a formula takes a constant, an indicator value, a
// column of the firm record or the result of a free select.
//
// The run has no window of its own; the return form shows a progress window
// around it, and a benchmark or another caller can run it directly:
//
//     returnmaster::ReturnRun run(nsrid, year);
//     run.CalcNssb();            // throws; nothing changed then

#include "dataset.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace returnmaster {

// The report type of the annual return in the report store and its catalogue.
inline constexpr char kReturnBblx[] = "511";
// Schedule 11 and its formula that may need a zero line ahead of its copied lines.
inline constexpr int kSchedule11Bbid = 51116;
inline constexpr int kSchedule11Formula = 2;

// A report of the return as its catalogue row gives it.
struct ReturnReport {
    int bbid = 0;
    QString bbmc;
    QString templateName;
    int sheet = 0;
};

// The reports of the year's return: the rows with QYLX "0" or "1" and a filing
// period containing "年", in BBID order. Throws sqlsrv::DbError.
QList<ReturnReport> returnReports(int year);

// The value as the statement text takes it, by the column's SQL type (compared
// exactly): "int" and "numeric" write 0 for an empty value, "varchar" writes
// '' and "datetime" Null; "varchar" and "datetime" enclose other values in
// single quotes with every quote doubled; any other type writes Null for an
// empty value and the value unchanged otherwise. Blank counts as empty.
QString writeByType(const QString &value, const QString &dtype);

// The text a looked-up value gives: empty for null, numbers as plain decimals.
QString valueText(const QVariant &value);

// A placeholder of the catalogue's texts ("!nsrid!") and what it stands for.
// A text value (a firm name, a taxpayer number) is one a user typed.
struct Placeholder {
    QString name;
    QString value;
    bool text = false;
};

// The text with its placeholders replaced in one pass from left to right:
// what a placeholder is replaced by is never searched again, so a firm named
// "甲!nsrsbh!公司" keeps its name. With `asSql` the text is part of an SQL
// statement, and a text value is written as a literal: inside the text's own
// single quotes with its quotes doubled, elsewhere quoted whole.
QString replacePlaceholders(const QString &text, const QList<Placeholder> &placeholders, bool asSql = false);

// The catalogue's condition or select with "!nsrid!" and "!ssnd!" replaced.
QString replaceFirmAndYear(const QString &text, int nsrid, int year);

class ReturnRun {
public:
    // Called at every progress step: level 1 report, 2 formula or statement,
    // 3 looked-up value. It may process window messages; throwing from it
    // abandons the run (everything rolled back).
    using Progress = std::function<void(int level, const QString &text)>;

    ReturnRun(int nsrid, int year);
    ~ReturnRun();
    ReturnRun(const ReturnRun &) = delete;
    ReturnRun &operator=(const ReturnRun &) = delete;

    void setProgress(Progress progress) { m_progress = std::move(progress); }

    // The whole run on the shared connection Conn. Throws on any error; the
    // store is then as it was before the run.
    void CalcNssb();

    // Reads the run values: taxpayer number and name, period, declaration number.
    void Assignment_ConVar();
    // Loads the firm's indicator values (once per run).
    void loadIndicators();
    // The constant with its placeholders !nsrid!, !ssnd!, !sbbh!, !ssqr!,
    // !sszr!, !nsrmc!, !nsrsbh! (case-sensitive) replaced in one pass.
    QString Replace_Value(const QString &text) const;
    // The constant of a column as its statement takes it: for a type that
    // quotes the value ("varchar", "datetime") the plain replacement, else
    // the firm's name and number as SQL literals.
    QString constantValue(const QString &text, const QString &dtype) const;
    // Column `column` of the loaded indicator row `swzbid` as plain decimal
    // text; "0" when there is no such row or column; empty when the firm has
    // no indicator rows at all.
    QString FormlarOne(int nsrid, int year, int swzbid, const QString &column);
    // The first column of "select <column> from ZOVO_DJ_NSRXX where NsrId = <firm>";
    // empty when there is no row or the select fails.
    QString FormlarTwo(int nsrid, int year, const QString &column);
    // The first column of the first row of "select <column> from <table>
    // [where <condition>]"; empty when there is no row or the select fails.
    QString FormlarZdy(int nsrid, int year, const QString &column, const QString &table,
                       const QString &condition);
    // True when schedule 11's supplement has a non-zero line and the schedule
    // has no detail line: its copied lines then need a zero line ahead.
    bool checkFb11();

    int nsrid() const { return m_nsrid; }
    int year() const { return m_year; }
    int sbbh() const { return m_sbbh; }
    QString nsrsbh() const { return m_nsrsbh; }
    QString nsrmc() const { return m_nsrmc; }
    QString ssqr() const { return m_ssqr; }
    QString sszr() const { return m_sszr; }

private:
    void step(int level, const QString &text);
    void deleteStoredReturn();
    void runReport(const ReturnReport &report);
    void runFormula(const ReturnReport &report, sqlsrv::Dataset &formulas);
    QString columnValue(const sqlsrv::Dataset &columns);
    QList<Placeholder> placeholders() const;
    void execute(const QString &sql);

    int m_nsrid;
    int m_year;
    int m_sbbh = 0;
    QString m_nsrsbh;
    QString m_nsrmc;
    QString m_ssqr;
    QString m_sszr;
    Progress m_progress;

    // The firm's indicator values, read once per run.
    std::unique_ptr<sqlsrv::Dataset> m_indicators;
    QHash<int, int> m_indicatorRow;   // swzbid -> row of m_indicators
    // The columns of every formula of the year, read once per run, and the
    // rows of each formula (report, formula number) in order.
    std::unique_ptr<sqlsrv::Dataset> m_columns;
    QHash<QPair<int, int>, QList<int>> m_columnRows;
    void loadColumns();
};

} // namespace returnmaster
