#pragma once
// The on-screen viewer of a report: its header band, the detail grid and its
// footer band. It shows the report's records as they stand, reports clicks
// and double clicks on content cells and on controls by name and row, keeps
// the selected row as the record set's current record, and searches.

#include "report.h"

#include <QPointer>
#include <QWidget>

class QLineEdit;
class QTableView;

namespace reporting {

class ReportTableModel;
class SectionBand;

// The six switches of a viewer search, in this order.
struct SearchOptions {
    bool fromFirst = false;       // start at the first row, not after the current one
    bool caseSensitive = false;
    bool wholeText = false;       // the cell's whole text must equal the search text
    bool backward = false;
    bool showSearchBar = false;   // open the search bar (with the text) for the user
    bool wrapAround = false;      // continue from the other end
};

class ReportViewer : public QWidget {
    Q_OBJECT
public:
    explicit ReportViewer(QWidget *parent = nullptr);
    ~ReportViewer() override;

    void setReport(Report *report);
    Report *report() const { return m_report; }

    // start() reads the report's records (bound query or fetch handler) and
    // shows them; stop() shows nothing until the next start(); refresh() reads
    // the records again and redraws.
    void start();
    void stop();
    void refresh();
    bool isRunning() const { return m_running; }

    // -1 when nothing is selected. Selecting moves the record set's cursor.
    int selectedRow() const;
    void setSelectedRow(int row);

    // Looks for `text` in the shown texts of the visible columns; selects and
    // scrolls to the first row found. An empty text with showSearchBar only
    // opens the bar.
    bool search(const QString &text, const SearchOptions &options = {});

    QTableView *grid() const { return m_table; }
    QWidget *headerBand() const;
    QWidget *footerBand() const;
    QLineEdit *searchField() const { return m_searchField; }

signals:
    void contentCellClicked(const QString &column, int row);
    void contentCellDoubleClicked(const QString &column, int row);
    void controlClicked(const QString &control, int row);
    void controlDoubleClicked(const QString &control, int row);
    void selectionChanged(int row);

private:
    void applyLayout();
    void onControlHit(const QString &control, bool doubleClick);
    QString columnName(int column) const;

    QPointer<Report> m_report;
    ReportTableModel *m_model = nullptr;
    QTableView *m_table = nullptr;
    SectionBand *m_header = nullptr;
    SectionBand *m_footer = nullptr;
    QWidget *m_searchBar = nullptr;
    QLineEdit *m_searchField = nullptr;
    SearchOptions m_barOptions;
    QList<QMetaObject::Connection> m_connections;
    bool m_running = false;
};

} // namespace reporting
