#pragma once
// The layout of a report as read from a template file: its fields, parameters,
// header and footer sections with their named controls, and the detail grid
// with its columns. The file format is described in README.md beside this file.
// Geometry is in centimetres, as the template states it.

#include <QColor>
#include <QFont>
#include <QList>
#include <QPageSize>
#include <QPageLayout>
#include <QRectF>
#include <QString>
#include <QVariant>

namespace reporting {

enum class FieldType { Text, Integer, Float, Boolean, Date, DateTime };

struct FieldDef {
    QString name;
    FieldType type = FieldType::Text;
};

struct ParameterDef {
    QString name;
    FieldType type = FieldType::Text;
    QVariant value;
};

enum class ControlKind { StaticBox, FieldBox, Line };

// A named control: a static text, a box showing a parameter or a field, or a
// line. Section controls sit at `rect` inside their section; the title and
// content boxes of a grid column are controls too (their rect is unused).
struct Control {
    QString name;
    ControlKind kind = ControlKind::StaticBox;
    QString section;          // section name; empty for a column's boxes
    QRectF rect;              // cm, relative to the section's top left
    QString text;             // static text (a column title box: the caption)
    QString field;            // field box: the field shown (current record)
    QString parameter;        // field box: the parameter shown
    QString format;           // number or date pattern (see valueformat.h)
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
    QFont font;
    QColor textColour = Qt::black;
    QColor backColour;        // invalid: transparent
    bool visible = true;
};

enum class ColumnKind { Text, CheckBox };

struct Column {
    QString name;
    ColumnKind kind = ColumnKind::Text;
    double width = 2.0;       // cm
    bool visible = true;
    Control titleBox;         // caption = titleBox.text
    Control contentBox;       // field, format, alignment, font, colour of the cells
};

enum class SectionKind { Header, Footer };

struct Section {
    QString name;
    SectionKind kind = SectionKind::Header;
    double height = 1.0;      // cm
    bool visible = true;
    QColor backColour;
    QList<Control> controls;
};

struct DetailGrid {
    double titleHeight = 0.6; // cm
    double rowHeight = 0.55;  // cm
    QColor columnLineColour = Qt::black;
    QColor rowLineColour = Qt::black;
    QColor borderColour = Qt::black;
    QColor titleBackColour;   // invalid: none
    bool alternateRows = false;
    QList<Column> columns;
};

struct PageSetup {
    QPageSize::PageSizeId paper = QPageSize::A4;
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    double margin = 1.5;      // cm, all four sides
};

class ReportTemplate {
public:
    QString title;
    QFont font;
    PageSetup page;
    QList<FieldDef> fields;
    QList<ParameterDef> parameters;
    QList<Section> sections;
    DetailGrid grid;

    // Reads a template; on failure answers false, leaves this template empty
    // and puts a message naming the file and line into *error.
    bool loadFile(const QString &path, QString *error);
    bool parse(const QString &text, const QString &sourceName, QString *error);

    int fieldIndex(const QString &name) const;          // -1 when absent
    int parameterIndex(const QString &name) const;
    int sectionIndex(const QString &name) const;
    int columnIndex(const QString &name) const;
};

// The template's names are compared without regard to letter case.
inline bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace reporting
