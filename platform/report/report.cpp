#include "report.h"

#include "apppaths.h"
#include "valueformat.h"

#include <QDir>
#include <QSqlError>
#include <QSqlQuery>

namespace reporting {

RowFormat::RowFormat(const Report &report, int row)
    : m_report(&report), m_row(row)
{
    const QList<Column> &columns = report.layout().grid.columns;
    m_cells.reserve(columns.size());
    for (const Column &c : columns)
        m_cells.append(CellStyle{c.contentBox.textColour, c.contentBox.backColour, c.contentBox.alignment,
                                 c.contentBox.font, c.contentBox.visible});
}

QVariant RowFormat::value(const QString &field) const
{
    return m_report->records().valueAt(m_row, field);
}

CellStyle *RowFormat::column(const QString &name)
{
    const int i = m_report->columnIndex(name);
    return i < 0 ? nullptr : &m_cells[i];
}

CellStyle *RowFormat::box(const QString &controlName)
{
    const QList<Column> &columns = m_report->layout().grid.columns;
    for (int i = 0; i < columns.size(); ++i)
        if (sameName(columns[i].contentBox.name, controlName))
            return &m_cells[i];
    return nullptr;
}

Report::Report(QObject *parent)
    : QObject(parent)
{
    m_records.setChangeListener([this](RecordSet::Change change, int row) {
        switch (change) {
        case RecordSet::Change::Reset:
            emit recordsReset();
            break;
        case RecordSet::Change::Inserted:
            emit recordInserted(row);
            break;
        case RecordSet::Change::Updated:
            emit recordUpdated(row);
            break;
        }
    });
}

Report::~Report() = default;

QString Report::resolveTemplatePath(const QString &path)
{
    QString p = path;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (QDir::isAbsolutePath(p))
        return p;
    while (p.startsWith(QLatin1Char('/')))
        p.remove(0, 1);
    return desk::programFile(p);
}

bool Report::loadFromFile(const QString &path)
{
    ReportTemplate t;
    QString error;
    const bool ok = t.loadFile(resolveTemplatePath(path), &error);
    m_template = t;
    m_loaded = ok;
    m_error = error;
    m_columnFields.clear();
    for (const Column &c : std::as_const(m_template.grid.columns))
        m_columnFields.append(m_template.fieldIndex(c.contentBox.field));
    m_records.setFields(m_template.fields);
    emit appearanceChanged();
    return ok;
}

bool Report::loadFromText(const QString &text, const QString &sourceName)
{
    ReportTemplate t;
    QString error;
    const bool ok = t.parse(text, sourceName, &error);
    m_template = t;
    m_loaded = ok;
    m_error = error;
    m_columnFields.clear();
    for (const Column &c : std::as_const(m_template.grid.columns))
        m_columnFields.append(m_template.fieldIndex(c.contentBox.field));
    m_records.setFields(m_template.fields);
    emit appearanceChanged();
    return ok;
}

void Report::bindQuery(QSqlQuery *query)
{
    m_query = query;
    m_sql.clear();
    m_db = QSqlDatabase();
}

void Report::bindQuery(const QString &sql, const QSqlDatabase &db)
{
    m_query = nullptr;
    m_sql = sql;
    m_db = db;
}

void Report::unbind()
{
    m_query = nullptr;
    m_sql.clear();
    m_db = QSqlDatabase();
}

void Report::setBeforePostHandler(std::function<void(RecordSet &)> handler)
{
    m_records.setBeforePostHandler(std::move(handler));
}

bool Report::requery()
{
    // Fields the previous query added are dropped with the records.
    m_records.setFields(m_template.fields);
    bool ok = true;
    m_records.holdNotifications(true);
    if (m_query) {
        m_records.appendFromQuery(*m_query);
    } else if (!m_sql.isEmpty()) {
        QSqlQuery q(m_db);
        q.setForwardOnly(true);
        if (q.exec(m_sql)) {
            m_records.appendFromQuery(q);
        } else {
            m_error = q.lastError().text();
            ok = false;
        }
    } else if (m_fetch) {
        try {
            m_fetch(*this);
        } catch (...) {
            // The supplier's error goes to its caller; the record set and its
            // viewers are left usable with what was supplied so far.
            m_records.post();
            m_records.first();
            m_records.holdNotifications(false);
            emit requeried();
            throw;
        }
        m_records.post();
    }
    m_records.first();
    m_records.holdNotifications(false);
    emit requeried();
    return ok;
}

Control *Report::findControl(const QString &name)
{
    for (Section &s : m_template.sections)
        for (Control &c : s.controls)
            if (sameName(c.name, name))
                return &c;
    for (Column &col : m_template.grid.columns) {
        if (sameName(col.titleBox.name, name))
            return &col.titleBox;
        if (sameName(col.contentBox.name, name))
            return &col.contentBox;
    }
    return nullptr;
}

const Control *Report::control(const QString &name) const
{
    return const_cast<Report *>(this)->findControl(name);
}

bool Report::changeControl(const QString &name, const std::function<void(Control &)> &change)
{
    Control *c = findControl(name);
    if (!c)
        return false;
    change(*c);
    emit appearanceChanged();
    return true;
}

bool Report::setControlText(const QString &name, const QString &text)
{
    return changeControl(name, [&](Control &c) { c.text = text; });
}

bool Report::setControlVisible(const QString &name, bool visible)
{
    return changeControl(name, [&](Control &c) { c.visible = visible; });
}

bool Report::setControlFont(const QString &name, const QFont &font)
{
    return changeControl(name, [&](Control &c) { c.font = font; });
}

bool Report::setControlTextColour(const QString &name, const QColor &colour)
{
    return changeControl(name, [&](Control &c) { c.textColour = colour; });
}

bool Report::setControlBackColour(const QString &name, const QColor &colour)
{
    return changeControl(name, [&](Control &c) { c.backColour = colour; });
}

const Column *Report::column(const QString &name) const
{
    const int i = m_template.columnIndex(name);
    return i < 0 ? nullptr : &m_template.grid.columns[i];
}

bool Report::changeColumn(const QString &name, const std::function<void(Column &)> &change)
{
    const int i = m_template.columnIndex(name);
    if (i < 0)
        return false;
    change(m_template.grid.columns[i]);
    emit appearanceChanged();
    return true;
}

bool Report::setColumnVisible(const QString &name, bool visible)
{
    return changeColumn(name, [&](Column &c) { c.visible = visible; });
}

bool Report::setColumnWidth(const QString &name, double centimetres)
{
    if (!(centimetres >= 0 && centimetres <= 100))
        return false;
    return changeColumn(name, [&](Column &c) { c.width = centimetres; });
}

bool Report::setColumnCaption(const QString &name, const QString &caption)
{
    return changeColumn(name, [&](Column &c) { c.titleBox.text = caption; });
}

bool Report::setColumnAlignment(const QString &name, Qt::Alignment alignment)
{
    return changeColumn(name, [&](Column &c) { c.contentBox.alignment = alignment; });
}

bool Report::setColumnFormat(const QString &name, const QString &format)
{
    return changeColumn(name, [&](Column &c) { c.contentBox.format = format; });
}

const Section *Report::section(const QString &name) const
{
    const int i = m_template.sectionIndex(name);
    return i < 0 ? nullptr : &m_template.sections[i];
}

bool Report::setSectionVisible(const QString &name, bool visible)
{
    const int i = m_template.sectionIndex(name);
    if (i < 0)
        return false;
    m_template.sections[i].visible = visible;
    emit appearanceChanged();
    return true;
}

void Report::setGridColours(const QColor &columnLines, const QColor &rowLines, const QColor &border)
{
    m_template.grid.columnLineColour = columnLines;
    m_template.grid.rowLineColour = rowLines;
    m_template.grid.borderColour = border;
    emit appearanceChanged();
}

void Report::setAlternateRows(bool on)
{
    m_template.grid.alternateRows = on;
    emit appearanceChanged();
}

bool Report::setParameter(const QString &name, const QVariant &value)
{
    const int i = m_template.parameterIndex(name);
    if (i < 0)
        return false;
    bool ok = true;
    const QVariant v = coerceValue(value, m_template.parameters[i].type, &ok);
    if (!ok)
        return false;
    m_template.parameters[i].value = v;
    emit appearanceChanged();
    return true;
}

QVariant Report::parameter(const QString &name) const
{
    const int i = m_template.parameterIndex(name);
    if (i < 0)
        return QVariant();
    const ParameterDef &p = m_template.parameters[i];
    return coerceValue(p.value, p.type);
}

QString Report::cellText(int row, int columnIndex) const
{
    if (columnIndex < 0 || columnIndex >= m_template.grid.columns.size())
        return QString();
    const Column &c = m_template.grid.columns[columnIndex];
    const int fi = m_columnFields.value(columnIndex, -1);
    if (fi < 0 || c.kind == ColumnKind::CheckBox)
        return QString();
    QString text = formatValue(m_records.valueAt(row, fi), m_template.fields[fi].type, c.contentBox.format);
    if (m_displayText)
        m_displayText(row, m_template.fields[fi].name, text);
    return text;
}

QString Report::cellText(int row, const QString &columnName) const
{
    return cellText(row, m_template.columnIndex(columnName));
}

int Report::checkState(int row, int columnIndex) const
{
    const int fi = m_columnFields.value(columnIndex, -1);
    if (fi < 0)
        return 0;
    const int v = int(m_records.valueAt(row, fi).toLongLong());
    return v == -3 || v == -4 ? v : 0;
}

QString Report::controlText(const Control &control) const
{
    if (control.kind == ControlKind::Line)
        return QString();
    if (!control.parameter.isEmpty()) {
        const int i = m_template.parameterIndex(control.parameter);
        if (i < 0)
            return QString();
        const ParameterDef &p = m_template.parameters[i];
        return formatValue(coerceValue(p.value, p.type), p.type, control.format);
    }
    if (control.kind == ControlKind::FieldBox && !control.field.isEmpty()) {
        const int fi = m_template.fieldIndex(control.field);
        if (fi < 0)
            return QString();
        const int row = m_records.currentRow() >= 0 ? m_records.currentRow() : 0;
        return formatValue(m_records.valueAt(row, fi), m_template.fields[fi].type, control.format);
    }
    return control.text;
}

RowFormat Report::formatRow(int row) const
{
    RowFormat f(*this, row);
    if (m_rowFormat)
        m_rowFormat(f);
    return f;
}

} // namespace reporting
