#pragma once
// A report: a template (layout, fields, parameters, named controls, columns),
// its record set, and the events through which the program fills and formats
// it. Headless; the viewer, printing and the exports work from this object.

#include "recordset.h"
#include "reporttemplate.h"

#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <functional>

class QSqlQuery;

namespace reporting {

class Report;

// How one cell of a content row is drawn.
struct CellStyle {
    QColor textColour;
    QColor backColour;        // invalid: the grid's
    Qt::Alignment alignment;
    QFont font;
    bool visible = true;
};

// The look of one content row, handed to the row-format handler before the
// row is drawn (on screen, on paper and in the Excel export).
class RowFormat {
public:
    RowFormat(const Report &report, int row);

    int row() const { return m_row; }
    const Report &report() const { return *m_report; }
    QVariant value(const QString &field) const;   // the row's record

    // The cell of a column, found by the column's name or by the name of the
    // field box it holds; nullptr when there is none.
    CellStyle *column(const QString &name);
    CellStyle *box(const QString &controlName);
    const CellStyle &cell(int columnIndex) const { return m_cells[columnIndex]; }

    QColor rowBackColour;     // invalid: the grid's

private:
    const Report *m_report;
    int m_row;
    QList<CellStyle> m_cells;
};

class Report : public QObject {
    Q_OBJECT
public:
    explicit Report(QObject *parent = nullptr);
    ~Report() override;

    // Loads a template. A relative name ("report\\tzxmmxb.grf") is taken below
    // the program folder. On failure the report is left empty and the reason is
    // in errorString().
    bool loadFromFile(const QString &path);
    bool loadFromText(const QString &text, const QString &sourceName = QStringLiteral("template"));
    static QString resolveTemplatePath(const QString &path);
    bool isLoaded() const { return m_loaded; }
    QString errorString() const { return m_error; }

    const ReportTemplate &layout() const { return m_template; }
    QString title() const { return m_template.title; }
    QFont defaultFont() const { return m_template.font; }

    RecordSet &records() { return m_records; }
    const RecordSet &records() const { return m_records; }

    // Data sources. A bound query is read again by every requery(); without
    // one, requery() runs the fetch handler, which appends the records itself.
    void bindQuery(QSqlQuery *query);
    void bindQuery(const QString &sql, const QSqlDatabase &db);
    void unbind();
    void setFetchHandler(std::function<void(Report &)> handler) { m_fetch = std::move(handler); }
    void setBeforePostHandler(std::function<void(RecordSet &)> handler);
    void setRowFormatHandler(std::function<void(RowFormat &)> handler) { m_rowFormat = std::move(handler); }
    // Lets the program change the text a field shows in a row.
    void setDisplayTextHandler(std::function<void(int row, const QString &field, QString &text)> handler)
    {
        m_displayText = std::move(handler);
    }

    // Drops the records and reads them again (bound query or fetch handler).
    // Answers false, with errorString(), when the bound query fails.
    bool requery();

    // Named controls: section controls and the title and content boxes of the
    // columns. The setters answer false for an unknown name.
    const Control *control(const QString &name) const;
    bool setControlText(const QString &name, const QString &text);
    bool setControlVisible(const QString &name, bool visible);
    bool setControlFont(const QString &name, const QFont &font);
    bool setControlTextColour(const QString &name, const QColor &colour);
    bool setControlBackColour(const QString &name, const QColor &colour);

    const Column *column(const QString &name) const;
    int columnIndex(const QString &name) const { return m_template.columnIndex(name); }
    bool setColumnVisible(const QString &name, bool visible);
    bool setColumnWidth(const QString &name, double centimetres);
    bool setColumnCaption(const QString &name, const QString &caption);
    bool setColumnAlignment(const QString &name, Qt::Alignment alignment);
    bool setColumnFormat(const QString &name, const QString &format);

    const Section *section(const QString &name) const;
    bool setSectionVisible(const QString &name, bool visible);

    // The detail grid's colours and its alternate-row shading.
    void setGridColours(const QColor &columnLines, const QColor &rowLines, const QColor &border);
    void setAlternateRows(bool on);

    bool setParameter(const QString &name, const QVariant &value);
    QVariant parameter(const QString &name) const;

    // Texts as shown: a cell of a content row (display-text handler applied),
    // a control (static text, parameter, or the current record's field).
    QString cellText(int row, int columnIndex) const;
    QString cellText(int row, const QString &columnName) const;
    QString controlText(const Control &control) const;
    // The tick state of a check-box cell: -3 ticked, -4 empty box, else none.
    int checkState(int row, int columnIndex) const;

    // The row's look after the row-format handler has run.
    RowFormat formatRow(int row) const;

signals:
    // Controls, columns, sections, colours or parameters changed.
    void appearanceChanged();
    // The records were read again.
    void requeried();
    // The stored records changed: all of them, one appended, one changed.
    void recordsReset();
    void recordInserted(int row);
    void recordUpdated(int row);

private:
    Control *findControl(const QString &name);
    bool changeControl(const QString &name, const std::function<void(Control &)> &change);
    bool changeColumn(const QString &name, const std::function<void(Column &)> &change);

    ReportTemplate m_template;
    RecordSet m_records;
    bool m_loaded = false;
    QString m_error;
    QSqlQuery *m_query = nullptr;
    QString m_sql;
    QSqlDatabase m_db;
    std::function<void(Report &)> m_fetch;
    std::function<void(RowFormat &)> m_rowFormat;
    std::function<void(int, const QString &, QString &)> m_displayText;
    QList<int> m_columnFields;   // field index of each column
};

} // namespace reporting
