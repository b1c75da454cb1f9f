#pragma once
// The import of a firm's financial statements from spreadsheet files into the
// report store. Where each value stands in a file is the statement's import
// format (Zovo_dm_cwbbgs); each line of the statement is found there by its
// 行次 (or its name) and stored on its own line. A statement is read whole
// before anything is stored, and stored in one transaction that replaces the
// statement of the same firm, year, report and period: a file that cannot be
// read, whose lines do not agree with the statement's, that lacks figures its
// totals count, or an amount that is not a number, leaves the stored
// statement as it was.

#include "cellreport.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace sqlsrv {
class SqlConnection;
}
namespace gridsheet {
class Workbook;
}

namespace sheetbind {

// The cells of a statement file's first sheet, rows and columns from 1.
class CellSource {
public:
    virtual ~CellSource() = default;
    virtual int rowCount() const = 0;
    // The cell as text: numbers in general form (15 significant digits), "" when empty.
    virtual QString text(int row, int col) const = 0;
    // Why the cell holds no value that may be taken (a formula without a
    // usable result), "" when it may be taken.
    virtual QString problem(int row, int col) const { return QString(); }
};

struct XlsRequest;

// The cells `request` names of the first sheet of an Excel 97-2003 workbook
// (.xls), read by the reader program; nullptr with the reason, which names the
// file, in `error` (a missing, empty, encrypted, damaged or other file).
std::unique_ptr<CellSource> openXls(const QString &path, const XlsRequest &request, QString *error);

// Which form runs the import; they differ in small points.
enum class ImportVariant {
    Dialog,   // one statement, end row BODY_JSHC, empty amount "0", balance-sheet date year+"1231"
    Wizard,   // several statements, end row BODY_JSLC, empty amount "", date today
};

enum class StatementKind { BalanceSheet, Income, CashFlow };

struct StatementInfo {
    StatementKind kind = StatementKind::BalanceSheet;
    QString headerName;   // v2 of the stored header
    QString name;         // the statement as the user calls it
    QString periodStart;  // yyyymmdd
    QString periodEnd;
    int firstLine = 0;    // XH of the first body row
};
// 101-103 and 201-203; false for other ids.
bool statementInfo(int bbid, int year, StatementInfo *info);
// The id of a statement under an accounting standard (1 or 2).
int statementId(StatementKind kind, int standard);

// Today's year, month and day run together without leading zeros.
QString compactDate();

// The accounting package's exported statement of the logged-in firm and the
// year ("_cwzcfzb_" balance sheet, "_cwlrb_" income statement): the .cll
// workbook below the package's folder (its App Paths setting) + "swjk/cell/",
// named by the firm's account-set code. Empty when there is no folder, no
// accounting link, a set code that is not a plain name, or no such file.
QString exportedStatement(const QString &kindPart, int year);
// Converts an exported workbook to .xls in a folder of the system's own (never
// beside the other program's file): the new file, or empty when the workbook
// does not open or the copy cannot be written. `sheet` -1 exports every sheet.
QString convertExported(const QString &cllPath, int sheet);

class StatementImport {
public:
    StatementImport(sqlsrv::SqlConnection &conn, int year, int nsrid, int standard, ImportVariant variant);

    // Called before each body row is read (a progress display).
    void setRowHook(std::function<void()> hook) { m_rowHook = std::move(hook); }

    // Imports one statement: "0", else the message for the user.
    QString importFile(int bbid, const QString &path);
    QString importSource(int bbid, const CellSource &source);

    // The declaration number of the statement stored last.
    int lastSbbh() const { return m_lastSbbh; }
    // The total lines of the statement stored last whose figure in the file is
    // not the sum of its lines there, one text each for the user ("" none).
    // The statement is stored as the file has it.
    QStringList lastDisagreements() const { return m_disagreements; }
    // The same for all statements this import stored, each headed by its name.
    QString disagreementReport() const { return m_report; }

    // The lines a statement's sheet shows, as its template lays them out: the
    // item and line number of each body row, per side (the balance sheet has
    // two), and the template column each stored value (V1, V2, ...) fills.
    struct TemplateLine {
        QString item[2];
        int number[2] = {0, 0};   // 行次; 0 for a heading or an empty side
    };
    struct Layout {
        QList<TemplateLine> lines;
        QList<int> valueColumns;
        int sheet = 0;
        int firstRow = 0;   // the sheet row of the first line
    };

private:
    sqlsrv::SqlConnection &m_conn;
    int m_year;
    int m_nsrid;
    int m_standard;
    ImportVariant m_variant;
    std::function<void()> m_rowHook;
    int m_lastSbbh = 0;
    QStringList m_disagreements;
    QString m_report;
    // The statement's template, with the sheet it shows; false when there is none.
    bool statementTemplate(int bbid, gridsheet::Workbook *book, int *sheet);
    // The statement's lines as `sheet` of its template `book` lays them out.
    bool templateLayout(const gridsheet::Workbook &book, int sheet, int bbid, StatementKind kind, Layout *layout);
    // The totals of the statement just stored that the file states otherwise
    // than the sum of its lines, read into its template `book`.
    QList<HeldFigure> disagreeingTotals(int bbid, int sbbh, const StatementInfo &info, gridsheet::Workbook &book,
                                        int sheet);
    QStringList describeTotals(const QList<HeldFigure> &held, const gridsheet::Workbook &book);
    QHash<QString, int> formatKeys(int bbid);
    // Reads the import format of a statement and what it is: "" when it is
    // one and its format reads, else the message for the user.
    QString statementFormat(int bbid, QHash<QString, int> *keys, StatementInfo *info);
    // The first and last body rows the format names for this variant; false when it names none.
    bool bodyRows(const QHash<QString, int> &keys, int *first, int *last) const;
    QString importSource(int bbid, const CellSource &source, const QHash<QString, int> &keys,
                         const StatementInfo &info);
};

} // namespace sheetbind
