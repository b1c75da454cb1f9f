#include "reportviewer.h"

#include "reportpainter.h"

#include <QAbstractTableModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

namespace reporting {

namespace {

double screenPixelsPerCm(const QWidget *w)
{
    return w->logicalDpiX() / 2.54;
}

constexpr int kCheckRole = Qt::UserRole + 1;

} // namespace

// ------------------------------------------------------------ the grid model

class ReportTableModel final : public QAbstractTableModel {
public:
    explicit ReportTableModel(QObject *parent) : QAbstractTableModel(parent) {}

    void setReport(Report *report)
    {
        beginResetModel();
        m_report = report;
        m_cache.clear();
        m_columns = report ? int(report->layout().grid.columns.size()) : 0;
        endResetModel();
    }
    void setShowing(bool on)
    {
        beginResetModel();
        m_showing = on;
        m_cache.clear();
        endResetModel();
    }
    void resetAll()
    {
        beginResetModel();
        m_cache.clear();
        m_columns = m_report ? int(m_report->layout().grid.columns.size()) : 0;
        endResetModel();
    }
    void rowInserted(int row)
    {
        if (!m_showing)
            return;
        m_cache.clear();
        beginInsertRows(QModelIndex(), row, row);
        endInsertRows();
    }
    void rowUpdated(int row)
    {
        m_cache.remove(row);
        if (m_showing && m_columns > 0)
            emit dataChanged(index(row, 0), index(row, m_columns - 1));
    }
    void appearance()
    {
        if (!m_report)
            return;
        if (int(m_report->layout().grid.columns.size()) != m_columns) {
            resetAll();
            return;
        }
        m_cache.clear();
        if (m_columns > 0) {
            emit headerDataChanged(Qt::Horizontal, 0, m_columns - 1);
            if (rowCount() > 0)
                emit dataChanged(index(0, 0), index(rowCount() - 1, m_columns - 1));
        }
    }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        if (parent.isValid() || !m_report || !m_showing)
            return 0;
        return m_report->records().count();
    }
    int columnCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : m_columns;
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!m_report || !index.isValid())
            return QVariant();
        const int row = index.row();
        const int col = index.column();
        const Column &c = m_report->layout().grid.columns[col];
        switch (role) {
        case Qt::DisplayRole:
            return format(row).cell(col).visible ? m_report->cellText(row, col) : QString();
        case kCheckRole:
            return c.kind == ColumnKind::CheckBox ? m_report->checkState(row, col) : 0;
        case Qt::ForegroundRole:
            return format(row).cell(col).textColour;
        case Qt::BackgroundRole: {
            const RowFormat &f = format(row);
            if (f.cell(col).backColour.isValid())
                return f.cell(col).backColour;
            if (f.rowBackColour.isValid())
                return f.rowBackColour;
            return QVariant();
        }
        case Qt::TextAlignmentRole:
            return int(format(row).cell(col).alignment);
        case Qt::FontRole:
            return format(row).cell(col).font;
        default:
            return QVariant();
        }
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (!m_report || orientation != Qt::Horizontal || section < 0 || section >= m_columns)
            return QVariant();
        const Control &title = m_report->layout().grid.columns[section].titleBox;
        switch (role) {
        case Qt::DisplayRole:
            return title.visible ? title.text : QString();
        case Qt::TextAlignmentRole:
            return int(title.alignment);
        case Qt::FontRole:
            return title.font;
        case Qt::ForegroundRole:
            return title.textColour;
        default:
            return QVariant();
        }
    }

private:
    // The row-format handler runs once per row until something changes.
    const RowFormat &format(int row) const
    {
        auto it = m_cache.find(row);
        if (it == m_cache.end()) {
            if (m_cache.size() > 4096)
                m_cache.clear();
            it = m_cache.insert(row, m_report->formatRow(row));
        }
        return it.value();
    }

    Report *m_report = nullptr;
    int m_columns = 0;
    bool m_showing = false;
    mutable QHash<int, RowFormat> m_cache;
};

// ----------------------------------------------------- check-box painting

class ReportCellDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const int state = index.data(kCheckRole).toInt();
        if (state == 0) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyledItemDelegate::paint(painter, option, index);   // background and selection
        ReportPainter::drawCheckBox(*painter, option.rect,
                                    Qt::Alignment(index.data(Qt::TextAlignmentRole).toInt()), state);
    }
};

// ------------------------------------------------ header and footer bands

class SectionBand final : public QWidget {
public:
    SectionBand(SectionKind kind, QWidget *parent) : QWidget(parent), m_kind(kind)
    {
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, Qt::white);
        setPalette(p);
    }

    std::function<void(const QString &, bool)> onHit;

    void setReport(Report *report)
    {
        m_report = report;
        relayout();
    }
    void relayout()
    {
        double cm = 0;
        if (m_report)
            for (const Section &s : m_report->layout().sections)
                if (s.kind == m_kind && s.visible)
                    cm += s.height;
        const int h = int(cm * screenPixelsPerCm(this) + 0.5);
        setFixedHeight(h);
        setVisible(h > 0);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!m_report)
            return;
        QPainter p(this);
        ReportPainter rp(*m_report, p, screenPixelsPerCm(this));
        double y = 0;
        for (const Section &s : m_report->layout().sections) {
            if (s.kind != m_kind || !s.visible)
                continue;
            rp.drawSection(s, QPointF(m_offset, y));
            y += rp.px(s.height);
        }
    }
    void mousePressEvent(QMouseEvent *e) override { hit(e->position(), false); }
    void mouseDoubleClickEvent(QMouseEvent *e) override { hit(e->position(), true); }

private:
    void hit(const QPointF &pos, bool doubleClick)
    {
        if (!m_report || !onHit)
            return;
        const double scale = screenPixelsPerCm(this);
        double y = 0;
        for (const Section &s : m_report->layout().sections) {
            if (s.kind != m_kind || !s.visible)
                continue;
            for (const Control &c : s.controls) {
                if (!c.visible)
                    continue;
                const QRectF r(m_offset + c.rect.x() * scale, y + c.rect.y() * scale,
                               std::max(c.rect.width() * scale, 3.0), std::max(c.rect.height() * scale, 3.0));
                if (r.contains(pos)) {
                    onHit(c.name, doubleClick);
                    return;
                }
            }
            y += s.height * scale;
        }
    }

    SectionKind m_kind;
    QPointer<Report> m_report;
    double m_offset = 0;
};

// ------------------------------------------------------------- the viewer

ReportViewer::ReportViewer(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_searchBar = new QWidget(this);
    auto *barLayout = new QHBoxLayout(m_searchBar);
    barLayout->setContentsMargins(4, 2, 4, 2);
    m_searchField = new QLineEdit(m_searchBar);
    m_searchField->setPlaceholderText(QStringLiteral("查找内容"));
    auto *findNext = new QPushButton(QStringLiteral("查找下一个"), m_searchBar);
    auto *closeBar = new QPushButton(QStringLiteral("关闭"), m_searchBar);
    barLayout->addWidget(m_searchField, 1);
    barLayout->addWidget(findNext);
    barLayout->addWidget(closeBar);
    m_searchBar->hide();
    auto findFromBar = [this]() {
        SearchOptions o = m_barOptions;
        o.showSearchBar = false;
        search(m_searchField->text(), o);
    };
    connect(m_searchField, &QLineEdit::returnPressed, this, findFromBar);
    connect(findNext, &QPushButton::clicked, this, findFromBar);
    connect(closeBar, &QPushButton::clicked, m_searchBar, &QWidget::hide);

    m_header = new SectionBand(SectionKind::Header, this);
    m_footer = new SectionBand(SectionKind::Footer, this);
    m_header->onHit = [this](const QString &name, bool dbl) { onControlHit(name, dbl); };
    m_footer->onHit = [this](const QString &name, bool dbl) { onControlHit(name, dbl); };

    m_model = new ReportTableModel(this);
    m_table = new QTableView(this);
    m_table->setModel(m_model);
    m_table->setItemDelegate(new ReportCellDelegate(m_table));
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->horizontalHeader()->setHighlightSections(false);
    m_table->setWordWrap(false);
    m_table->setCornerButtonEnabled(false);

    layout->addWidget(m_searchBar);
    layout->addWidget(m_header);
    layout->addWidget(m_table, 1);
    layout->addWidget(m_footer);

    connect(m_table->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) {
                if (!current.isValid() || !m_report)
                    return;
                m_report->records().moveTo(current.row());
                emit selectionChanged(current.row());
            });
    connect(m_table, &QTableView::clicked, this, [this](const QModelIndex &index) {
        if (!m_report || !index.isValid())
            return;
        m_report->records().moveTo(index.row());
        emit contentCellClicked(columnName(index.column()), index.row());
    });
    connect(m_table, &QTableView::doubleClicked, this, [this](const QModelIndex &index) {
        if (!m_report || !index.isValid())
            return;
        m_report->records().moveTo(index.row());
        const QString column = columnName(index.column());
        emit contentCellDoubleClicked(column, index.row());
        const Column *c = m_report->column(column);
        if (c && c->contentBox.visible)
            emit controlDoubleClicked(c->contentBox.name, index.row());
    });
}

ReportViewer::~ReportViewer() = default;

QWidget *ReportViewer::headerBand() const
{
    return m_header;
}

QWidget *ReportViewer::footerBand() const
{
    return m_footer;
}

void ReportViewer::setReport(Report *report)
{
    for (const QMetaObject::Connection &c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    m_report = report;
    m_running = false;
    m_model->setShowing(false);
    m_model->setReport(report);
    m_header->setReport(report);
    m_footer->setReport(report);
    if (report) {
        m_connections << connect(report, &Report::appearanceChanged, this, [this]() {
            m_model->appearance();
            applyLayout();
        });
        m_connections << connect(report, &Report::recordsReset, this, [this]() { m_model->resetAll(); });
        m_connections << connect(report, &Report::recordInserted, this, [this](int row) { m_model->rowInserted(row); });
        m_connections << connect(report, &Report::recordUpdated, this, [this](int row) {
            m_model->rowUpdated(row);
            m_header->update();
            m_footer->update();
        });
        m_connections << connect(report, &QObject::destroyed, this, [this]() {
            m_running = false;
            m_model->setReport(nullptr);
        });
    }
    applyLayout();
}

void ReportViewer::applyLayout()
{
    if (!m_report)
        return;
    const ReportTemplate &t = m_report->layout();
    const double scale = screenPixelsPerCm(this);
    for (int i = 0; i < t.grid.columns.size(); ++i) {
        const Column &c = t.grid.columns[i];
        m_table->setColumnHidden(i, !c.visible);
        if (c.visible)
            m_table->setColumnWidth(i, std::max(1, int(c.width * scale + 0.5)));
    }
    m_table->verticalHeader()->setMinimumSectionSize(1);
    m_table->verticalHeader()->setDefaultSectionSize(std::max(8, int(t.grid.rowHeight * scale + 0.5)));
    m_table->horizontalHeader()->setFixedHeight(std::max(0, int(t.grid.titleHeight * scale + 0.5)));
    m_table->setAlternatingRowColors(t.grid.alternateRows);
    m_table->setStyleSheet(QStringLiteral("QTableView { gridline-color: %1; }").arg(t.grid.columnLineColour.name()));
    QFont f = t.font;
    m_table->setFont(f);
    m_header->relayout();
    m_footer->relayout();
}

void ReportViewer::start()
{
    if (!m_report)
        return;
    m_running = true;
    m_model->setShowing(true);
    m_report->requery();
    applyLayout();
    if (m_report->records().count() > 0)
        setSelectedRow(0);
}

void ReportViewer::stop()
{
    m_running = false;
    m_model->setShowing(false);
}

void ReportViewer::refresh()
{
    if (!m_report)
        return;
    if (!m_running) {
        start();
        return;
    }
    m_report->requery();
    applyLayout();
    if (m_report->records().count() > 0)
        setSelectedRow(0);
}

int ReportViewer::selectedRow() const
{
    const QModelIndex current = m_table->selectionModel()->currentIndex();
    return current.isValid() ? current.row() : -1;
}

void ReportViewer::setSelectedRow(int row)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    int column = 0;
    while (column < m_model->columnCount() - 1 && m_table->isColumnHidden(column))
        ++column;
    const QModelIndex index = m_model->index(row, column);
    m_table->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_table->scrollTo(index);
    if (m_report)
        m_report->records().moveTo(row);
}

QString ReportViewer::columnName(int column) const
{
    if (!m_report || column < 0 || column >= m_report->layout().grid.columns.size())
        return QString();
    return m_report->layout().grid.columns[column].name;
}

void ReportViewer::onControlHit(const QString &control, bool doubleClick)
{
    const int row = selectedRow();
    if (doubleClick)
        emit controlDoubleClicked(control, row);
    else
        emit controlClicked(control, row);
}

bool ReportViewer::search(const QString &text, const SearchOptions &options)
{
    if (options.showSearchBar) {
        m_barOptions = options;
        m_searchField->setText(text);
        m_searchBar->show();
        m_searchField->setFocus();
        if (text.isEmpty())
            return false;
    }
    if (!m_report || text.isEmpty() || !m_running)
        return false;
    const int rows = m_model->rowCount();
    if (rows == 0)
        return false;
    const Qt::CaseSensitivity cs = options.caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    const int step = options.backward ? -1 : 1;
    int start = selectedRow();
    if (options.fromFirst || start < 0)
        start = options.backward ? rows - 1 : 0;
    else
        start += step;   // the current row was the last hit or the user's choice
    const QList<Column> &columns = m_report->layout().grid.columns;
    auto matches = [&](int row) {
        for (int c = 0; c < columns.size(); ++c) {
            if (!columns[c].visible || columns[c].kind == ColumnKind::CheckBox)
                continue;
            const QString cell = m_report->cellText(row, c);
            if (options.wholeText ? cell.compare(text, cs) == 0 : cell.contains(text, cs))
                return true;
        }
        return false;
    };
    for (int pass = 0; pass < (options.wrapAround ? 2 : 1); ++pass) {
        for (int row = start; row >= 0 && row < rows; row += step) {
            if (matches(row)) {
                setSelectedRow(row);
                return true;
            }
        }
        start = options.backward ? rows - 1 : 0;
    }
    return false;
}

} // namespace reporting
