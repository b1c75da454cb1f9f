#include "reporttemplate.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringDecoder>

namespace reporting {

namespace {

constexpr qint64 kMaxTemplateBytes = 4 * 1024 * 1024;
const QLatin1String kMagic("taxdesk-report 1");

struct Entry {
    QString key;
    QString value;
    int line = 0;
};

struct Block {
    QString kind;   // report, grid, parameter, field, section, static, fieldbox, line, column
    QString name;
    int line = 0;
    QList<Entry> entries;
};

// Thrown inside the parser only; turned into the error text by parse().
struct ParseError {
    int line;
    QString message;
};

[[noreturn]] void fail(int line, const QString &message)
{
    throw ParseError{line, message};
}

QString unquote(const QString &value)
{
    if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
        return value.mid(1, value.size() - 2);
    return value;
}

double number(const Entry &e, double min = 0.0, double max = 1000.0)
{
    bool ok = false;
    const double v = e.value.toDouble(&ok);
    if (!ok || v < min || v > max)
        fail(e.line, QStringLiteral("'%1' needs a number from %2 to %3, not '%4'")
                         .arg(e.key).arg(min).arg(max).arg(e.value));
    return v;
}

bool boolean(const Entry &e)
{
    const QString v = e.value.toLower();
    if (v == QLatin1String("yes") || v == QLatin1String("true") || v == QLatin1String("1"))
        return true;
    if (v == QLatin1String("no") || v == QLatin1String("false") || v == QLatin1String("0"))
        return false;
    fail(e.line, QStringLiteral("'%1' needs yes or no, not '%2'").arg(e.key, e.value));
}

QColor colour(const Entry &e)
{
    const QString v = e.value.trimmed();
    if (v.compare(QLatin1String("none"), Qt::CaseInsensitive) == 0)
        return QColor();
    if (v.startsWith(QLatin1Char('#')) && v.size() == 7) {
        const QColor c = QColor::fromString(v);
        if (c.isValid())
            return c;
    }
    const QStringList parts = v.split(QLatin1Char(','));
    if (parts.size() == 3) {
        int rgb[3];
        bool allOk = true;
        for (int i = 0; i < 3; ++i) {
            bool ok = false;
            rgb[i] = parts[i].trimmed().toInt(&ok);
            allOk = allOk && ok && rgb[i] >= 0 && rgb[i] <= 255;
        }
        if (allOk)
            return QColor(rgb[0], rgb[1], rgb[2]);
    }
    fail(e.line, QStringLiteral("'%1' needs a colour (#rrggbb, r,g,b or none), not '%2'").arg(e.key, v));
}

QFont parseFont(const Entry &e, const QFont &base)
{
    QFont f = base;
    const QStringList parts = e.value.split(QLatin1Char(','));
    if (!parts.value(0).trimmed().isEmpty())
        f.setFamily(parts[0].trimmed());
    if (parts.size() > 1 && !parts[1].trimmed().isEmpty()) {
        bool ok = false;
        const double size = parts[1].trimmed().toDouble(&ok);
        if (!ok || size < 1 || size > 200)
            fail(e.line, QStringLiteral("font size '%1' is not a size in points").arg(parts[1].trimmed()));
        f.setPointSizeF(size);
    }
    if (parts.size() > 2) {
        f.setBold(false);
        f.setItalic(false);
        f.setUnderline(false);
        f.setStrikeOut(false);
        const QStringList styles = parts[2].split(QLatin1Char(' '), Qt::SkipEmptyParts);
        for (const QString &style : styles) {
            const QString s = style.toLower();
            if (s == QLatin1String("bold"))
                f.setBold(true);
            else if (s == QLatin1String("italic"))
                f.setItalic(true);
            else if (s == QLatin1String("underline"))
                f.setUnderline(true);
            else if (s == QLatin1String("strikeout"))
                f.setStrikeOut(true);
            else if (s != QLatin1String("plain"))
                fail(e.line, QStringLiteral("unknown font style '%1'").arg(style));
        }
    }
    if (parts.size() > 3)
        fail(e.line, QStringLiteral("a font is: family, size, styles"));
    return f;
}

Qt::Alignment alignment(const Entry &e)
{
    Qt::Alignment h = Qt::AlignLeft;
    Qt::Alignment v = Qt::AlignVCenter;
    const QStringList words = e.value.toLower().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty())
        fail(e.line, QStringLiteral("'%1' is empty").arg(e.key));
    for (const QString &w : words) {
        if (w == QLatin1String("left"))
            h = Qt::AlignLeft;
        else if (w == QLatin1String("center") || w == QLatin1String("centre"))
            h = Qt::AlignHCenter;
        else if (w == QLatin1String("right"))
            h = Qt::AlignRight;
        else if (w == QLatin1String("top"))
            v = Qt::AlignTop;
        else if (w == QLatin1String("middle"))
            v = Qt::AlignVCenter;
        else if (w == QLatin1String("bottom"))
            v = Qt::AlignBottom;
        else
            fail(e.line, QStringLiteral("unknown alignment '%1'").arg(w));
    }
    return h | v;
}

QRectF rect(const Entry &e)
{
    const QStringList parts = e.value.split(QLatin1Char(','));
    if (parts.size() != 4)
        fail(e.line, QStringLiteral("'rect' needs left, top, width, height in cm"));
    double v[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        v[i] = parts[i].trimmed().toDouble(&ok);
        if (!ok || v[i] < 0 || v[i] > 1000)
            fail(e.line, QStringLiteral("'%1' in 'rect' is not a length in cm").arg(parts[i].trimmed()));
    }
    return QRectF(v[0], v[1], v[2], v[3]);
}

FieldType fieldType(const Entry &e)
{
    static const QHash<QString, FieldType> types{
        {QStringLiteral("text"), FieldType::Text},       {QStringLiteral("integer"), FieldType::Integer},
        {QStringLiteral("float"), FieldType::Float},     {QStringLiteral("boolean"), FieldType::Boolean},
        {QStringLiteral("date"), FieldType::Date},       {QStringLiteral("datetime"), FieldType::DateTime}};
    const auto it = types.find(e.value.toLower());
    if (it == types.end())
        fail(e.line, QStringLiteral("unknown type '%1' (text, integer, float, boolean, date, datetime)").arg(e.value));
    return it.value();
}

QPageSize::PageSizeId paper(const Entry &e)
{
    static const QHash<QString, QPageSize::PageSizeId> sizes{
        {QStringLiteral("a3"), QPageSize::A3}, {QStringLiteral("a4"), QPageSize::A4},
        {QStringLiteral("a5"), QPageSize::A5}, {QStringLiteral("b5"), QPageSize::B5},
        {QStringLiteral("letter"), QPageSize::Letter}};
    const auto it = sizes.find(e.value.toLower());
    if (it == sizes.end())
        fail(e.line, QStringLiteral("unknown paper '%1' (A3, A4, A5, B5, Letter)").arg(e.value));
    return it.value();
}

[[noreturn]] void unknownKey(const Block &b, const Entry &e)
{
    fail(e.line, QStringLiteral("unknown key '%1' in [%2%3]")
                     .arg(e.key, b.kind, b.name.isEmpty() ? QString() : QLatin1Char(' ') + b.name));
}

// Keys shared by every control (section controls and column boxes).
bool controlKey(Control &c, const Entry &e, const QFont &reportFont)
{
    if (e.key == QLatin1String("text"))
        c.text = unquote(e.value);
    else if (e.key == QLatin1String("align"))
        c.alignment = alignment(e);
    else if (e.key == QLatin1String("font"))
        c.font = parseFont(e, reportFont);
    else if (e.key == QLatin1String("colour") || e.key == QLatin1String("color"))
        c.textColour = colour(e);
    else if (e.key == QLatin1String("back-colour") || e.key == QLatin1String("back-color"))
        c.backColour = colour(e);
    else if (e.key == QLatin1String("visible"))
        c.visible = boolean(e);
    else if (e.key == QLatin1String("format"))
        c.format = e.value;
    else
        return false;
    return true;
}

QList<Block> splitBlocks(const QString &text)
{
    QList<Block> blocks;
    const QStringList lines = text.split(QLatin1Char('\n'));
    bool sawMagic = false;
    for (int i = 0; i < lines.size(); ++i) {
        const int lineNo = i + 1;
        QString line = lines[i];
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const QString t = line.trimmed();
        if (t.isEmpty() || t.startsWith(QLatin1Char('#')))
            continue;
        if (!sawMagic) {
            if (t != kMagic)
                fail(lineNo, QStringLiteral("not a report template of this system (the first line must be '%1')")
                                 .arg(kMagic));
            sawMagic = true;
            continue;
        }
        if (t.startsWith(QLatin1Char('['))) {
            if (!t.endsWith(QLatin1Char(']')))
                fail(lineNo, QStringLiteral("a block header must end with ']'"));
            const QString inner = t.mid(1, t.size() - 2).trimmed();
            const int space = inner.indexOf(QLatin1Char(' '));
            Block b;
            b.kind = (space < 0 ? inner : inner.left(space)).toLower();
            b.name = space < 0 ? QString() : inner.mid(space + 1).trimmed();
            b.line = lineNo;
            static const QStringList named{QStringLiteral("parameter"), QStringLiteral("field"),
                                           QStringLiteral("section"),   QStringLiteral("static"),
                                           QStringLiteral("fieldbox"),  QStringLiteral("line"),
                                           QStringLiteral("column")};
            if (b.kind == QLatin1String("report") || b.kind == QLatin1String("grid")) {
                if (!b.name.isEmpty())
                    fail(lineNo, QStringLiteral("[%1] takes no name").arg(b.kind));
            } else if (named.contains(b.kind)) {
                if (b.name.isEmpty() || b.name.contains(QLatin1Char(' ')))
                    fail(lineNo, QStringLiteral("[%1] needs one name without blanks").arg(b.kind));
            } else {
                fail(lineNo, QStringLiteral("unknown block [%1]").arg(inner));
            }
            blocks.append(b);
            continue;
        }
        const int eq = t.indexOf(QLatin1Char('='));
        if (eq <= 0)
            fail(lineNo, QStringLiteral("expected 'key = value' or a [block], found '%1'").arg(t));
        if (blocks.isEmpty())
            fail(lineNo, QStringLiteral("'%1' stands outside any [block]").arg(t.left(eq).trimmed()));
        blocks.last().entries.append(Entry{t.left(eq).trimmed().toLower(), t.mid(eq + 1).trimmed(), lineNo});
    }
    if (!sawMagic)
        fail(1, QStringLiteral("empty file; a report template starts with '%1'").arg(kMagic));
    return blocks;
}

} // namespace

bool ReportTemplate::loadFile(const QString &path, QString *error)
{
    *this = ReportTemplate();
    QFile file(path);
    if (!QFileInfo(path).isFile()) {
        if (error)
            *error = QStringLiteral("%1: the report template does not exist").arg(path);
        return false;
    }
    if (file.size() > kMaxTemplateBytes) {
        if (error)
            *error = QStringLiteral("%1: too large for a report template").arg(path);
        return false;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    const QByteArray bytes = file.readAll();
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder(bytes);
    if (decoder.hasError()) {
        if (error)
            *error = QStringLiteral("%1: not UTF-8 text, so not a report template of this system").arg(path);
        return false;
    }
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return parse(text, path, error);
}

bool ReportTemplate::parse(const QString &text, const QString &sourceName, QString *error)
{
    *this = ReportTemplate();
    ReportTemplate t;
    t.font = QFont(QStringLiteral("Noto Sans CJK SC"), 9);
    try {
        const QList<Block> blocks = splitBlocks(text);
        // The report block first, so that every font below starts from the report's.
        for (const Block &b : blocks) {
            if (b.kind != QLatin1String("report"))
                continue;
            for (const Entry &e : b.entries) {
                if (e.key == QLatin1String("title"))
                    t.title = unquote(e.value);
                else if (e.key == QLatin1String("font"))
                    t.font = parseFont(e, t.font);
                else if (e.key == QLatin1String("paper"))
                    t.page.paper = paper(e);
                else if (e.key == QLatin1String("orientation")) {
                    const QString v = e.value.toLower();
                    if (v == QLatin1String("portrait"))
                        t.page.orientation = QPageLayout::Portrait;
                    else if (v == QLatin1String("landscape"))
                        t.page.orientation = QPageLayout::Landscape;
                    else
                        fail(e.line, QStringLiteral("orientation is portrait or landscape"));
                } else if (e.key == QLatin1String("margin"))
                    t.page.margin = number(e, 0, 10);
                else
                    unknownKey(b, e);
            }
        }

        QHash<QString, int> blockLine;   // lower-cased name -> line of its first declaration
        auto claim = [&](const QString &space, const Block &b) {
            const QString key = space + QLatin1Char(':') + b.name.toLower();
            if (blockLine.contains(key))
                fail(b.line, QStringLiteral("the name '%1' is used twice (first on line %2)")
                                 .arg(b.name).arg(blockLine.value(key)));
            blockLine.insert(key, b.line);
        };
        QList<Control> pending;    // section controls, placed once every section is known
        QList<int> controlLines;   // their lines, for errors

        for (const Block &b : blocks) {
            if (b.kind == QLatin1String("report"))
                continue;
            if (b.kind == QLatin1String("field")) {
                claim(QStringLiteral("field"), b);
                FieldDef f{b.name, FieldType::Text};
                for (const Entry &e : b.entries) {
                    if (e.key == QLatin1String("type"))
                        f.type = fieldType(e);
                    else
                        unknownKey(b, e);
                }
                t.fields.append(f);
            } else if (b.kind == QLatin1String("parameter")) {
                claim(QStringLiteral("parameter"), b);
                ParameterDef p{b.name, FieldType::Text, QVariant()};
                QString value;
                bool hasValue = false;
                for (const Entry &e : b.entries) {
                    if (e.key == QLatin1String("type"))
                        p.type = fieldType(e);
                    else if (e.key == QLatin1String("value")) {
                        value = unquote(e.value);
                        hasValue = true;
                    } else
                        unknownKey(b, e);
                }
                if (hasValue)
                    p.value = value;
                t.parameters.append(p);
            } else if (b.kind == QLatin1String("section")) {
                claim(QStringLiteral("section"), b);
                Section s;
                s.name = b.name;
                s.kind = b.name.compare(QLatin1String("Footer"), Qt::CaseInsensitive) == 0 ? SectionKind::Footer
                                                                                            : SectionKind::Header;
                for (const Entry &e : b.entries) {
                    if (e.key == QLatin1String("kind")) {
                        const QString v = e.value.toLower();
                        if (v == QLatin1String("header"))
                            s.kind = SectionKind::Header;
                        else if (v == QLatin1String("footer"))
                            s.kind = SectionKind::Footer;
                        else
                            fail(e.line, QStringLiteral("a section's kind is header or footer"));
                    } else if (e.key == QLatin1String("height"))
                        s.height = number(e, 0, 100);
                    else if (e.key == QLatin1String("visible"))
                        s.visible = boolean(e);
                    else if (e.key == QLatin1String("back-colour") || e.key == QLatin1String("back-color"))
                        s.backColour = colour(e);
                    else
                        unknownKey(b, e);
                }
                t.sections.append(s);
            } else if (b.kind == QLatin1String("grid")) {
                for (const Entry &e : b.entries) {
                    if (e.key == QLatin1String("title-height"))
                        t.grid.titleHeight = number(e, 0, 20);
                    else if (e.key == QLatin1String("row-height"))
                        t.grid.rowHeight = number(e, 0.1, 20);
                    else if (e.key == QLatin1String("column-line-colour"))
                        t.grid.columnLineColour = colour(e);
                    else if (e.key == QLatin1String("row-line-colour"))
                        t.grid.rowLineColour = colour(e);
                    else if (e.key == QLatin1String("border-colour"))
                        t.grid.borderColour = colour(e);
                    else if (e.key == QLatin1String("title-back-colour"))
                        t.grid.titleBackColour = colour(e);
                    else if (e.key == QLatin1String("alternate-rows"))
                        t.grid.alternateRows = boolean(e);
                    else
                        unknownKey(b, e);
                }
            } else if (b.kind == QLatin1String("column")) {
                claim(QStringLiteral("column"), b);
                Column c;
                c.name = b.name;
                c.titleBox.name = QStringLiteral("StaticBox_") + b.name;
                c.titleBox.font = t.font;
                c.titleBox.alignment = Qt::AlignCenter;
                c.contentBox.name = QStringLiteral("FieldBox_") + b.name;
                c.contentBox.kind = ControlKind::FieldBox;
                c.contentBox.font = t.font;
                for (const Entry &e : b.entries) {
                    if (e.key == QLatin1String("kind")) {
                        const QString v = e.value.toLower();
                        if (v == QLatin1String("text"))
                            c.kind = ColumnKind::Text;
                        else if (v == QLatin1String("checkbox"))
                            c.kind = ColumnKind::CheckBox;
                        else
                            fail(e.line, QStringLiteral("a column's kind is text or checkbox"));
                    } else if (e.key == QLatin1String("field"))
                        c.contentBox.field = e.value;
                    else if (e.key == QLatin1String("caption"))
                        c.titleBox.text = unquote(e.value);
                    else if (e.key == QLatin1String("width"))
                        c.width = number(e, 0, 100);
                    else if (e.key == QLatin1String("visible"))
                        c.visible = boolean(e);
                    else if (e.key == QLatin1String("box"))
                        c.contentBox.name = e.value;
                    else if (e.key == QLatin1String("title-box"))
                        c.titleBox.name = e.value;
                    else if (e.key == QLatin1String("title-align"))
                        c.titleBox.alignment = alignment(e);
                    else if (e.key == QLatin1String("title-font"))
                        c.titleBox.font = parseFont(e, t.font);
                    else if (e.key == QLatin1String("text"))
                        unknownKey(b, e);   // a column's cells show their field, not a fixed text
                    else if (!controlKey(c.contentBox, e, t.font))
                        unknownKey(b, e);
                }
                t.grid.columns.append(c);
            } else {   // static, fieldbox, line
                Control c;
                c.name = b.name;
                c.kind = b.kind == QLatin1String("static")     ? ControlKind::StaticBox
                         : b.kind == QLatin1String("fieldbox") ? ControlKind::FieldBox
                                                               : ControlKind::Line;
                c.font = t.font;
                bool hasRect = false;
                for (const Entry &e : b.entries) {
                    if (e.key == QLatin1String("section"))
                        c.section = e.value;
                    else if (e.key == QLatin1String("rect")) {
                        c.rect = rect(e);
                        hasRect = true;
                    } else if (e.key == QLatin1String("field") && c.kind == ControlKind::FieldBox)
                        c.field = e.value;
                    else if (e.key == QLatin1String("parameter") && c.kind == ControlKind::FieldBox)
                        c.parameter = e.value;
                    else if (!controlKey(c, e, t.font))
                        unknownKey(b, e);
                }
                if (c.section.isEmpty())
                    fail(b.line, QStringLiteral("[%1 %2] needs 'section'").arg(b.kind, b.name));
                if (!hasRect)
                    fail(b.line, QStringLiteral("[%1 %2] needs 'rect'").arg(b.kind, b.name));
                if (c.kind == ControlKind::FieldBox && c.field.isEmpty() == c.parameter.isEmpty())
                    fail(b.line, QStringLiteral("[fieldbox %1] needs either 'field' or 'parameter'").arg(b.name));
                // Controls are put into their sections once all sections are known.
                pending.append(c);
                controlLines.append(b.line);
            }
        }

        for (int i = 0; i < pending.size(); ++i) {
            const int si = t.sectionIndex(pending[i].section);
            if (si < 0)
                fail(controlLines[i], QStringLiteral("control '%1' names the section '%2', which is not declared")
                                          .arg(pending[i].name, pending[i].section));
            t.sections[si].controls.append(pending[i]);
        }

        // Every control name once; every reference resolves.
        QHash<QString, QString> controlNames;
        auto claimControl = [&](const Control &c, int line) {
            const QString key = c.name.toLower();
            if (controlNames.contains(key))
                fail(line, QStringLiteral("the control name '%1' is used twice").arg(c.name));
            controlNames.insert(key, c.name);
        };
        for (int i = 0; i < pending.size(); ++i) {
            const Control &c = pending[i];
            const int line = controlLines[i];
            claimControl(c, line);
            if (!c.field.isEmpty() && t.fieldIndex(c.field) < 0)
                fail(line, QStringLiteral("control '%1' shows the field '%2', which is not declared").arg(c.name, c.field));
            if (!c.parameter.isEmpty() && t.parameterIndex(c.parameter) < 0)
                fail(line, QStringLiteral("control '%1' shows the parameter '%2', which is not declared")
                               .arg(c.name, c.parameter));
        }
        for (const Column &c : std::as_const(t.grid.columns)) {
            const int line = blockLine.value(QStringLiteral("column:") + c.name.toLower());
            claimControl(c.titleBox, line);
            claimControl(c.contentBox, line);
            if (c.contentBox.field.isEmpty())
                fail(line, QStringLiteral("column '%1' needs 'field'").arg(c.name));
            const int fi = t.fieldIndex(c.contentBox.field);
            if (fi < 0)
                fail(line, QStringLiteral("column '%1' shows the field '%2', which is not declared")
                               .arg(c.name, c.contentBox.field));
            if (c.kind == ColumnKind::CheckBox && t.fields[fi].type != FieldType::Integer)
                fail(line, QStringLiteral("check-box column '%1' needs an integer field").arg(c.name));
        }
    } catch (const ParseError &e) {
        if (error)
            *error = QStringLiteral("%1: line %2: %3").arg(sourceName).arg(e.line).arg(e.message);
        return false;
    }
    *this = t;
    return true;
}

int ReportTemplate::fieldIndex(const QString &name) const
{
    for (int i = 0; i < fields.size(); ++i)
        if (sameName(fields[i].name, name))
            return i;
    return -1;
}

int ReportTemplate::parameterIndex(const QString &name) const
{
    for (int i = 0; i < parameters.size(); ++i)
        if (sameName(parameters[i].name, name))
            return i;
    return -1;
}

int ReportTemplate::sectionIndex(const QString &name) const
{
    for (int i = 0; i < sections.size(); ++i)
        if (sameName(sections[i].name, name))
            return i;
    return -1;
}

int ReportTemplate::columnIndex(const QString &name) const
{
    for (int i = 0; i < grid.columns.size(); ++i)
        if (sameName(grid.columns[i].name, name))
            return i;
    return -1;
}

} // namespace reporting
