#pragma once
// The catalogue-driven report engine: a report is a template workbook whose
// named cells and areas receive the figures that the definition rows of
// zovo_sys_bbbdy select, and give them back to the rows' write statements.
// It works on the sheet model alone (no widget), so the report sheets, the
// related-party tables and the tests all drive the same code; the few points
// where those users differ are a Profile.
//
// Values never change what a statement does: in catalogue SQL a "!name!"
// inside a quoted literal is replaced with its quotes doubled, and outside a
// literal a number goes in as a number and anything else as a bound
// parameter. The catalogue's own SQL is trusted.

#include "savecompare.h"
#include "sheetmodel.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <optional>

namespace sqlsrv {
class SqlConnection;
}

namespace sheetbind {

// Field n of a text split at a separator, counted from 0; a field with no
// separator after it is empty (so the last name of a list needs its "!").
QString field(const QString &text, int n, QChar separator = QLatin1Char('!'));
// The names of a "!"-list: fields 1, 2, … up to the first empty one.
QStringList listNames(const QString &list);
// The marker variable of a band list: field 1, or field 2 when field 1 is "cellrow".
QString markerName(const QString &list);

// An amount as a person reads it: blanks, full-width digits and signs,
// thousands separators and a negative in brackets ("(1,234.50)") are
// understood; empty is not a number here. NaN and infinities are refused.
std::optional<double> parseAmount(const QString &text);

// A statement ready to run: text with "?" and its parameters.
struct SqlText {
    QString sql;
    QVariantList params;
};

// Replaces "!name!" tokens in one pass (a value is never scanned again):
// inside a quoted literal by the value with its quotes doubled; outside one by
// the number when the value is one, else by a "?" bound to the text (NULL when
// empty). Names the lookup does not know stay as they are.
SqlText bindTokens(const QString &text, const std::function<std::optional<QString>(const QString &)> &lookup);

// The values a report is opened with (the opener's parameter block).
struct ReportBlock {
    int bbid = 0;
    int nsrid = 0;
    int sbbh = 0;
    QString ssqr;   // yyyymmdd
    QString sszr;
    QString lbrq;
    QString nsrsbh;
    QString nsrmc;
    QString sz;
    QString qysdsbblx;
};

// Where users of the engine differ.
struct Profile {
    // The value of "!ssnd!"; empty: the first four characters of ssqr.
    std::function<QString(const ReportBlock &)> ssnd;
    // Further placeholders, replaced after the standard ones.
    std::function<std::optional<QString>(const QString &name)> extraPlaceholder;
    // A new declaration number when the block has none; empty: the report store's.
    std::function<int()> newDeclarationNumber;
    // Formula cells show the figure the stored report holds for them where it
    // differs from what the formula gives (an imported statement whose total
    // line does not agree with its lines), instead of the recomputed one.
    bool holdStoredFigures = false;
};

// A formula cell whose stored figure differs from what its formula gives.
struct HeldFigure {
    int sheet = 0;
    int col = 0;
    int row = 0;
    double stored = 0;
    double computed = 0;
};

// The template of a report: "Template/" + file name, refused when the name
// would leave that folder (absolute, a drive, "..", a separator at the start).
// Empty with the reason in `error` when refused.
QString templatePath(const QString &programFolder, const QString &fileName, QString *error = nullptr);

class CellReport {
public:
    CellReport(gridsheet::Workbook &book, sqlsrv::SqlConnection &conn, int year, ReportBlock &block,
               Profile profile = {});

    // Boxes the engine shows (a full band); the default drops them.
    void setMessageSink(std::function<void(const QString &)> sink) { m_message = std::move(sink); }

    // Whether the last read left stored lines out (a band full); such a
    // sheet is not written back, since the write replaces the stored table.
    bool readIncomplete() const { return m_readIncomplete; }
    static QString incompleteRefusal() { return QStringLiteral("表中存储的数据超过最大行数，未能全部显示，不能保存。"); }
    int currentSheet() const { return m_sheet; }
    void setCurrentSheet(int sheet) { m_sheet = sheet; }
    // The error of the last failed read or write.
    QString lastError() const { return m_error; }

    // Placeholders of the catalogue texts, with the report's variables
    // (looked up after them) where given. Gives the report a declaration
    // number first when it has none.
    SqlText replaceBase(const QString &text, const QHash<QString, QString> &vars = {});
    std::optional<QString> placeholder(const QString &name) const;

    // Reading: every definition row of the year and report, header cells
    // first. 0, or -1 with lastError (nothing after the failing row is read).
    int readData();
    void readPublicVar();
    int readOneRow(const SqlText &statement, const QString &qvar);
    int readMoreRow(const SqlText &statement, const QString &qvar, const QString &brow, const QString &erow,
                    int minRow, const QString &kind);

    // The formula cells of the last read that show their stored figure
    // (holdStoredFigures), in reading order.
    const QList<HeldFigure> &heldFigures() const { return m_held; }
    // Puts the stored figures of the last read back into their formula cells
    // (after a recalculation that no change of the user called for).
    void applyHeldFigures();

    // Adds a row to the growing band that holds `row` (0: the band's end when
    // there is one band). 0, or -1 when no band holds it or the band is full
    // (the full band's message goes to the sink unless `quiet`).
    int insertCellRow(int row, bool quiet = false);

    // Saving: every definition row in one transaction (the caller's when one
    // is open: the caller then commits, or rolls back after -1). 0, or -1
    // with lastError and nothing stored.
    int writeData();

    // The value of a "!c<col>,<row>!" / "!s<select>!" formula over hsqjdual.
    // When mode is 1, a reference to (currentCol, currentRow) gives `current`.
    // Throws std::runtime_error for a reference that does not parse.
    QString zovoCal(const QString &formula, const QString &current = QString(), int mode = 0, int currentCol = 0,
                    int currentRow = 0);

    // First column of the first row of a select, as text; empty when none.
    QString exeSqlRetStr(const SqlText &statement);

    // The values the write takes, by key, as the sheet holds them now (the
    // texts the write statements get): a named cell by its name, a band's
    // line by the band's marker, the line's number from 0 and the name
    // ("!hs!|3|je"). Formula cells are left out: they follow the others.
    // Throws sqlsrv::DbError when the definitions cannot be read.
    QHash<QString, QString> writtenValues();
    // The line and column of a key as a person reads them on the sheet.
    QString valueCaption(const QString &key);
    // Puts a value into the cell of a key (a band grows by a line where
    // needed); false when the key has no cell.
    bool setWrittenValue(const QString &key, const QString &text);
    const Profile &profile() const { return m_profile; }
    const ReportBlock &block() const { return m_block; }
    int year() const { return m_year; }
    sqlsrv::SqlConnection &connection() const { return m_conn; }

    // Position of a list's marker variable; false when it is not in the template.
    bool markerPosition(const QString &list, gridsheet::CellRange *range) const;
    // The text a named cell gives a write statement ("" when not found).
    QString cellValueText(const QString &name, int row = 0) const;

private:
    // Where a key's cell is: its sheet, column and row; false when nowhere.
    bool cellOf(const QString &key, int *sheet, int *col, int *row, bool grow);
    struct Target {
        int sheet = 0;
        gridsheet::CellRange range;
    };
    std::optional<Target> lookup(const QString &name);
    std::optional<Target> lookup(const QString &name) const;
    bool writeCellValue(int c, int r, const QVariant &value, bool strictNumber, QString *error);
    int setCellProByVar(const QString &name, int newRow);
    struct Band {
        QString brow, erow;
        int maxRow = 0;
    };
    QList<Band> growingBands();
    // The definition rows of the year and report, in order.
    struct Definition {
        QString qsql, osql, qvar, kind, brow, erow;
        int minRow = 0;
        QString bdel, isql, ivar, edel;
    };
    QList<Definition> definitions();
    int ensureNumber();
    // A formula cell the read skipped: what the stored report holds for it.
    void noteStoredFigure(int c, int r, const QVariant &value);
    void holdStoredFigures();
    struct StoredFigure {
        int sheet, col, row;
        double value;
    };
    QList<StoredFigure> m_stored;
    // The formula cell a stored figure belongs to; null when it has none.
    gridsheet::Cell *formulaCellOf(const StoredFigure &f);
    QList<HeldFigure> m_held;
    // Where the last writtenValues() found its values: no label of a line or column.
    QSet<quint64> m_writtenAt;

    gridsheet::Workbook &m_book;
    sqlsrv::SqlConnection &m_conn;
    int m_year;
    ReportBlock &m_block;
    Profile m_profile;
    int m_sheet = 0;
    QString m_error;
    bool m_readIncomplete = false;
    std::function<void(const QString &)> m_message;
};

// Text of a value read from the database as the sheet shows it.
QString variantText(const QVariant &value);

// Saves the report against what is stored now (core::saveAgainstStored):
// inside the write transaction the stored report is read again into a fresh
// copy of its template (`templateFile`; `prepare` fills what the opener sets
// before a read), its values are compared with `read` (writtenValues() as
// the sheet showed them after its read) and with what the sheet holds: a
// value only another workstation changed is put into the sheet and stored,
// lines it added stay, a value both changed to different figures is asked
// about naming the line and both values (`record` names the table). Then the
// report is written, and `alsoWrite` runs in the same transaction (an empty
// answer, else the reason the save is refused). Declined: nothing written.
core::StoredSave writeAgainstStored(CellReport &report, const QHash<QString, QString> &read, const QString &templateFile,
                                    const QString &record,
                                    const std::function<void(gridsheet::Workbook &, CellReport &)> &prepare = {},
                                    const std::function<QString(sqlsrv::SqlConnection &)> &alsoWrite = {});

} // namespace sheetbind
