#include "statementimport.h"
#include "xlsreading.h"

#include "cellreport.h"
#include "apppaths.h"
#include "clock.h"
#include "settingsio.h"
#include "sheetcontrol.h"
#include "settlecalc.h"
#include "sheetmodel.h"
#include "sqlconnection.h"
#include "templatefile.h"
#include "transaction.h"
#include "formula.h"
#include "amounts.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QHash>
#include <QLocale>
#include <QSqlQuery>
#include <QVariant>

#include <cmath>

namespace sheetbind {

namespace {

// The cells the reader handed back; every other cell is empty.
class XlsSource final : public CellSource {
public:
    int rowCount() const override { return m_cells.rowCount; }
    QString text(int row, int col) const override { return m_cells.texts.value(XlsCells::key(row, col)); }
    QString problem(int row, int col) const override { return m_cells.problems.value(XlsCells::key(row, col)); }
    XlsCells m_cells;
};

} // namespace

std::unique_ptr<CellSource> openXls(const QString &path, const XlsRequest &request, QString *error)
{
    auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return std::unique_ptr<CellSource>();
    };
    const QFileInfo info(path);
    if (!info.isFile())
        return fail(QStringLiteral("文件  ") + path + QStringLiteral(" 不存在"));
    if (info.size() == 0)
        return fail(QStringLiteral("文件是空的：") + path);
    auto source = std::make_unique<XlsSource>();
    QString why;
    if (!readXlsCells(path, request, &source->m_cells, &why))
        return fail(QStringLiteral("文件 ") + QDir::toNativeSeparators(path) + QStringLiteral(" 无法导入：") + why);
    return source;
}

bool statementInfo(int bbid, int year, StatementInfo *info)
{
    const QString y = QString::number(year);
    StatementInfo s;
    switch (bbid) {
    case 101:
    case 201:
        s = {StatementKind::BalanceSheet, QStringLiteral("资产负载表"), QStringLiteral("资产负债表"), y + "1201",
             y + "1231", bbid == 101 ? 7 : 8};
        break;
    case 102:
    case 202:
        s = {StatementKind::Income, QStringLiteral("利润表"), QStringLiteral("利润表"), y + "1201", y + "1231", 7};
        break;
    case 103:
    case 203:
        s = {StatementKind::CashFlow, QStringLiteral("现金流量表"), QStringLiteral("现金流量表"), y + "0101",
             y + "1231", 9};
        break;
    default:
        return false;
    }
    *info = s;
    return true;
}

int statementId(StatementKind kind, int standard)
{
    const int base = standard == 2 ? 200 : 100;
    switch (kind) {
    case StatementKind::BalanceSheet:
        return base + 1;
    case StatementKind::Income:
        return base + 2;
    case StatementKind::CashFlow:
        return base + 3;
    }
    return 0;
}

QString compactDate()
{
    const QDate d = desk::clock().today();
    return QString::number(d.year()) + QString::number(d.month()) + QString::number(d.day());
}

QString exportedStatement(const QString &kindPart, int year)
{
    const QString folder = core::Reg_Read(settings::Root::LocalMachine,
                                          QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Gatelink.exe"),
                                          QString(), QStringLiteral("S"))
                               .toString();
    QString ztdm;
    for (const QString &pair : ZovoGetCwRec())
        if (pair.startsWith(QLatin1String("ztdm=")))
            ztdm = pair.mid(5);
    // The set code becomes part of a file name: a plain code only.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_-]+$"));
    if (folder.isEmpty() || !plain.match(ztdm).hasMatch())
        return QString();
    const QString path = QDir(QDir(folder).filePath(QStringLiteral("swjk/cell")))
                             .filePath(ztdm + kindPart + QString::number(year) + QStringLiteral("12.cll"));
    return QFileInfo(path).isFile() ? path : QString();
}

QString convertExported(const QString &cllPath, int sheet)
{
    gridsheet::SheetControl hidden;
    if (hidden.OpenFile(cllPath, QString()) != 1)
        return QString();
    hidden.LocalizeControl(2052);
    QString name = QFileInfo(cllPath).completeBaseName() + QStringLiteral(".xls");
    const QString target = desk::userFolder(QStringLiteral("swjk")) + QLatin1Char('/') + name;
    const int rc = sheet < 0 ? hidden.ExportExcelFileEx(target, -1) : hidden.ExportExcelFile(target);
    hidden.CloseFile();
    return rc == 1 ? target : QString();
}

namespace {
// Rows of the file after the format's last body row that are still searched
// for the statement's lines: a file with a heading row or two more than the
// format expects keeps its lines there.
constexpr int kRowsPastTheBody = 60;
} // namespace

StatementImport::StatementImport(sqlsrv::SqlConnection &conn, int year, int nsrid, int standard,
                                 ImportVariant variant)
    : m_conn(conn), m_year(year), m_nsrid(nsrid), m_standard(standard), m_variant(variant)
{
}

QHash<QString, int> StatementImport::formatKeys(int bbid)
{
    QHash<QString, int> keys;
    QSqlQuery q = m_conn.exec(QStringLiteral("select Dyxm, yhValue from Zovo_dm_cwbbgs where zdwz=2 and bbid=?"),
                              {bbid});
    while (q.next())
        keys.insert(q.value(0).toString().trimmed(), q.value(1).isNull() ? -1 : q.value(1).toInt());
    return keys;
}

bool StatementImport::bodyRows(const QHash<QString, int> &keys, int *first, int *last) const
{
    *first = keys.value(QStringLiteral("BODY_KSHC"), -1);
    *last = keys.value(m_variant == ImportVariant::Dialog ? QStringLiteral("BODY_JSHC") : QStringLiteral("BODY_JSLC"), -1);
    return *first >= 1 && *last >= *first;
}

QString StatementImport::statementFormat(int bbid, QHash<QString, int> *keys, StatementInfo *info)
{
    if (!statementInfo(bbid, m_year, info))
        return QStringLiteral("报表") + QString::number(bbid) + QStringLiteral("导入失败：") + QStringLiteral("不是财务报表");
    try {
        *keys = formatKeys(bbid);
    } catch (const sqlsrv::DbError &e) {
        return QStringLiteral("报表") + QString::number(bbid) + QStringLiteral("明细导入失败：") + e.message();
    }
    return QString();
}

QString StatementImport::importFile(int bbid, const QString &path)
{
    QHash<QString, int> keys;
    StatementInfo info;
    if (const QString refused = statementFormat(bbid, &keys, &info); !refused.isEmpty())
        return refused;
    // Only the body rows and the columns of the statement's import format are
    // read from the file.
    XlsRequest request;
    int first = 0, last = 0;
    if (bodyRows(keys, &first, &last)) {
        request.firstRow = first;
        request.lastRow = qMin(last + kRowsPastTheBody, 65536);
    }
    for (auto it = keys.cbegin(); it != keys.cend(); ++it)
        if (it.key() != QLatin1String("BODY_KSHC") && it.key() != QLatin1String("BODY_JSHC")
            && it.key() != QLatin1String("BODY_JSLC") && it.value() >= 1)
            request.columns << it.value();
    QString error;
    const std::unique_ptr<CellSource> source = openXls(path, request, &error);
    if (!source)
        return m_variant == ImportVariant::Dialog ? QStringLiteral("格式错误：") + error : error;
    return importSource(bbid, *source, keys, info);
}

QString StatementImport::importSource(int bbid, const CellSource &source)
{
    QHash<QString, int> keys;
    StatementInfo info;
    if (const QString refused = statementFormat(bbid, &keys, &info); !refused.isEmpty())
        return refused;
    return importSource(bbid, source, keys, info);
}

namespace {

// How the body of each statement is laid out in a file and stored: the
// columns (format keys) of one side, in the order of the stored values.
struct Column {
    const char *key;
    bool amount;
    const char *heading;   // an amount column as the user calls it
};

QList<Column> bodyColumns(StatementKind kind, int *sides)
{
    switch (kind) {
    case StatementKind::BalanceSheet:
        *sides = 2;
        return {{"BODY_ZCLC", false, ""},         {"BODY_ZCHCLC", false, ""},      {"BODY_ZCNCLC", true, "年初数"},
                {"BODY_ZCQMLC", true, "期末数"},  {"BODY_FZLC", false, ""},        {"BODY_FZHCLC", false, ""},
                {"BODY_FZNCLC", true, "年初数"},  {"BODY_FZQMLC", true, "期末数"}};
    case StatementKind::Income:
        *sides = 1;
        return {{"BODY_XMLC", false, ""}, {"BODY_HCLC", false, ""}, {"BODY_BQSLC", true, "本期数"},
                {"BODY_BNLJLC", true, "本年累计数"}};
    case StatementKind::CashFlow:
        *sides = 1;
        return {{"BODY_XMLC", false, ""}, {"BODY_HCLC", false, ""}, {"BODY_JELC", true, "金额"}};
    }
    *sides = 1;
    return {};
}

// A line name reduced to what tells lines apart: full-width forms folded,
// blanks and punctuation left out ("减：营业成本" and "减 营业成本" are one).
QString plainName(const QString &text)
{
    QString out;
    for (const QChar c : text.normalized(QString::NormalizationForm_KC))
        if (c.isLetterOrNumber())
            out += c;
    return out;
}

// Whether a file's line name and the statement's name the same line: equal,
// or one within the other ("营业收入" for "一、营业收入"). An empty name
// disagrees with nothing.
bool namesAgree(const QString &file, const QString &statement)
{
    const QString a = plainName(file), b = plainName(statement);
    return a.isEmpty() || b.isEmpty() || a == b || a.contains(b) || b.contains(a);
}

// A 行次 as a file writes it ("12", "１２", 12.0): 0 when the cell holds none.
int lineNumber(const QString &text)
{
    static const QRegularExpression digits(QStringLiteral("^\\d{1,4}(\\.0+)?$"));
    const QString t = text.normalized(QString::NormalizationForm_KC).trimmed();
    if (!digits.match(t).hasMatch())
        return 0;
    return t.section(QLatin1Char('.'), 0, 0).toInt();
}

QString quoted(const QString &text)
{
    return QStringLiteral("“") + text.trimmed() + QStringLiteral("”");
}

QString amountForUser(double v)
{
    return core::fixedText(v, 2, QLocale(QLocale::English));
}

bool isNumberText(const QString &text)
{
    bool ok = false;
    text.trimmed().toDouble(&ok);
    return ok;
}

} // namespace

bool StatementImport::statementTemplate(int bbid, gridsheet::Workbook *book, int *sheet)
{
    QSqlQuery q = m_conn.exec(QStringLiteral("select Sheetid, bbfilename from ZOVO_dm_bbdm where id = ?"), {bbid});
    if (!q.next())
        return false;
    *sheet = q.value(0).toInt();
    const QString path = templatePath(desk::programFolder(), q.value(1).toString());
    QString why;
    return !path.isEmpty() && gridsheet::loadTemplate(path, QString(), book, &why) == gridsheet::OpenOk
           && book->sheet(*sheet);
}

bool StatementImport::templateLayout(const gridsheet::Workbook &book, int sheet, int bbid, StatementKind kind,
                                     Layout *layout)
{
    layout->sheet = sheet;
    // The body band of the sheet: the rows between its marker row (the
    // first value's name) and its end marker.
    QSqlQuery q = m_conn.exec(QStringLiteral("select QVar, Brow, Erow from zovo_sys_bbbdy where nd = ? and bbid = ? "
                                             "and IsMoreRecord = 1 order by xh limit 1"),
                              {m_year, bbid});
    if (!q.next())
        return false;
    const QStringList names = listNames(q.value(0).toString());
    const gridsheet::NamedRange *begin = book.findName(field(q.value(1).toString(), 1));
    const gridsheet::NamedRange *end = book.findName(field(q.value(2).toString(), 1));
    if (!begin || !end || names.isEmpty())
        return false;
    for (const QString &name : names) {
        const gridsheet::NamedRange *n = book.findName(name);
        if (!n)
            return false;
        layout->valueColumns << n->range.col1;
    }
    int sides = 1;
    const int columnCount = bodyColumns(kind, &sides).size();   // sets the sides first
    const int per = columnCount / sides;
    if (layout->valueColumns.size() != per * sides)
        return false;
    layout->firstRow = begin->range.row1 + 1;
    for (int r = layout->firstRow; r < end->range.row1; ++r) {
        TemplateLine line;
        for (int s = 0; s < sides; ++s) {
            const gridsheet::Value item = book.value(layout->sheet, layout->valueColumns[s * per], r);
            const gridsheet::Value number = book.value(layout->sheet, layout->valueColumns[s * per + 1], r);
            line.item[s] = item.text.trimmed();
            line.number[s] = number.kind == gridsheet::Value::Number ? int(number.number) : lineNumber(number.text);
        }
        layout->lines << line;
    }
    return !layout->lines.isEmpty();
}

QString StatementImport::importSource(int bbid, const CellSource &source, const QHash<QString, int> &keys,
                                      const StatementInfo &info)
{
    const QString id = QString::number(bbid);
    const bool dialog = m_variant == ImportVariant::Dialog;
    m_disagreements.clear();
    const QString lineFailure = QStringLiteral("报表") + id + QStringLiteral("明细导入失败：");

    // The header.
    QString nsrsbh;
    try {
        QSqlQuery q = m_conn.exec(QStringLiteral("select nsrsbh from ZOVO_DJ_NSRXX where nsrid = ?"), {m_nsrid});
        if (q.next())
            nsrsbh = q.value(0).toString();
    } catch (const sqlsrv::DbError &e) {
        return QStringLiteral("报表") + id + QStringLiteral("导入失败：") + e.message();
    }
    const QString v3 = dialog && info.kind == StatementKind::BalanceSheet ? QString::number(m_year) + "1231"
                                                                          : compactDate();

    int sides = 1;
    const QList<Column> columns = bodyColumns(info.kind, &sides);
    const int per = columns.size() / sides;
    auto columnOf = [&](int k) { return keys.value(QLatin1String(columns[k].key), -1); };

    // An amount of the file as stored: "" with the text in `out`, else why it
    // cannot be taken. `present` tells whether the file holds a figure there.
    auto amountAt = [&](int r, int k, QString *out, bool *present) -> QString {
        const int col = columnOf(k);
        const QString text = col >= 1 ? source.text(r, col) : QString();
        const QString problem = col >= 1 ? source.problem(r, col) : QString();
        if (!problem.isEmpty())
            return QStringLiteral("数据类型错误") + QStringLiteral("（第%1行第%2列：%3）").arg(r).arg(col).arg(problem);
        *present = !text.trimmed().isEmpty();
        if (!*present) {
            *out = dialog ? QStringLiteral("0") : QString();
            return QString();
        }
        const std::optional<double> v = parseAmount(text);
        if (!v)
            return QStringLiteral("数据类型错误") + QStringLiteral("（第%1行第%2列：%3）").arg(r).arg(col).arg(text);
        *out = gridsheet::numberToText(*v);
        return QString();
    };
    auto textAt = [&](int r, int k, QString *out) -> QString {
        const int col = columnOf(k);
        const QString problem = col >= 1 ? source.problem(r, col) : QString();
        if (!problem.isEmpty())
            return QStringLiteral("数据类型错误") + QStringLiteral("（第%1行第%2列：%3）").arg(r).arg(col).arg(problem);
        *out = col >= 1 ? source.text(r, col) : QString();
        return QString();
    };

    // The statement's template, read once: it lays out the lines to find in
    // the file and afterwards computes the totals the stored file is checked
    // against.
    gridsheet::Workbook book;
    int sheet = 0;
    bool haveTemplate = false;
    try {
        haveTemplate = statementTemplate(bbid, &book, &sheet);
    } catch (const sqlsrv::DbError &) {
        haveTemplate = false;   // no template: nothing to match lines with, nothing computes a total
    }

    QList<QStringList> lines;
    QList<QList<bool>> present;   // per stored line and value: the file held a figure there
    Layout layout;
    bool laidOut = false;
    int first = 0, last = 0;
    if (bodyRows(keys, &first, &last)) {
        try {
            laidOut = haveTemplate && templateLayout(book, sheet, bbid, info.kind, &layout);
        } catch (const sqlsrv::DbError &) {
            laidOut = false;
        }
        if (!laidOut) {
            // Without the statement's template there is nothing to match the
            // file's lines with: the body rows are taken as they stand.
            if (source.rowCount() < last)
                return lineFailure
                       + QStringLiteral("文件只有%1行，导入格式的表体到第%2行，请检查文件或报表格式").arg(source.rowCount()).arg(last);
            for (int r = first; r <= last; ++r) {
                if (m_rowHook)
                    m_rowHook();
                QStringList values;
                for (int k = 0; k < columns.size(); ++k) {
                    QString v;
                    bool here = false;
                    const QString why = columns[k].amount ? amountAt(r, k, &v, &here) : textAt(r, k, &v);
                    if (!why.isEmpty())
                        return lineFailure + why;
                    values << v;
                }
                lines << values;
            }
        } else {
            // Each line of the statement is found in the file by its 行次, and
            // the file's name of the line must agree; a row without a 行次 is
            // taken by its name when exactly one line of the statement has it.
            // A file with a heading row more or less than the format expects is
            // so read right; one whose lines do not agree is refused, naming
            // the row, rather than stored a line off.
            const int searchEnd = qMin(last + kRowsPastTheBody, qMax(last, source.rowCount()));
            QList<QHash<int, int>> fileRowOf(sides);   // per side: template line index -> file row
            for (int s = 0; s < sides; ++s) {
                const QString side = sides == 1 ? QString()
                                                : (s == 0 ? QStringLiteral("资产方") : QStringLiteral("负债和所有者权益方"));
                QHash<int, int> byNumber;   // 行次 -> template line index
                for (int i = 0; i < layout.lines.size(); ++i)
                    if (layout.lines[i].number[s] > 0)
                        byNumber.insert(layout.lines[i].number[s], i);
                QHash<int, int> &taken = fileRowOf[s];
                const int itemCol = columnOf(s * per), numberCol = columnOf(s * per + 1);
                auto itemAt = [&](int r) { return itemCol >= 1 ? source.text(r, itemCol).trimmed() : QString(); };
                // The rows from..to matched with the statement's lines. Inside
                // the format's body (`strict`) every row must agree with the
                // statement. Below it the sheet goes on with what real files
                // print under a statement (a 补充资料 block with figures and no
                // 行次, a 利润分配表 numbered from 1 again): a row there only
                // fills a line still missing, under an agreeing name, and is
                // otherwise left alone.
                auto match = [&](int from, int to, bool strict) -> QString {
                    QList<int> unnumbered;
                    for (int r = from; r <= to; ++r) {
                        const QString item = itemAt(r);
                        const int n = lineNumber(numberCol >= 1 ? source.text(r, numberCol).trimmed() : QString());
                        if (n == 0) {
                            unnumbered << r;
                            continue;
                        }
                        const auto line = byNumber.constFind(n);
                        if (!strict) {
                            if (line != byNumber.cend() && !taken.contains(*line)
                                && namesAgree(item, layout.lines[*line].item[s]))
                                taken.insert(*line, r);
                            continue;
                        }
                        if (line == byNumber.cend())
                            return lineFailure
                                   + QStringLiteral("文件第%1行%2%3的行次%4不是%5的行次，请检查文件或报表格式")
                                         .arg(r).arg(side, item.isEmpty() ? QString() : quoted(item)).arg(n).arg(info.name);
                        if (taken.contains(*line))
                            return lineFailure
                                   + QStringLiteral("%1行次%2在文件第%3行和第%4行重复出现").arg(side).arg(n).arg(taken.value(*line)).arg(r);
                        const QString expected = layout.lines[*line].item[s];
                        if (!namesAgree(item, expected))
                            return lineFailure
                                   + QStringLiteral("文件第%1行%2的项目%3与行次%4不符（%5中行次%4是%6），请检查文件或报表格式")
                                         .arg(r).arg(side, quoted(item)).arg(n).arg(info.name, quoted(expected));
                        taken.insert(*line, r);
                    }
                    for (int r : std::as_const(unnumbered)) {
                        const QString item = itemAt(r);
                        QList<int> candidates;
                        if (!plainName(item).isEmpty())
                            for (int i = 0; i < layout.lines.size(); ++i)
                                if (layout.lines[i].number[s] > 0 && !taken.contains(i)
                                    && plainName(layout.lines[i].item[s]) == plainName(item))
                                    candidates << i;
                        if (candidates.size() == 1) {
                            taken.insert(candidates.first(), r);
                            continue;
                        }
                        if (!strict)
                            continue;
                        bool figures = false;
                        for (int k = s * per + 2; k < (s + 1) * per; ++k) {
                            const int col = columnOf(k);
                            if (col >= 1
                                && (!source.problem(r, col).isEmpty() || parseAmount(source.text(r, col)).has_value()))
                                figures = true;
                        }
                        if (!figures)
                            continue;   // a heading, a blank row, a footnote
                        if (candidates.size() > 1)
                            return lineFailure
                                   + QStringLiteral("文件第%1行%2%3没有行次，%4中这一项目不止一行，无法确定是哪一行，请在文件中填上行次")
                                         .arg(r).arg(side, quoted(item), info.name);
                        return lineFailure
                               + QStringLiteral("文件第%1行%2%3有金额，但没有行次，%4中也没有这一项目，请检查文件或报表格式")
                                     .arg(r).arg(side, item.isEmpty() ? QString() : quoted(item), info.name);
                    }
                    return QString();
                };
                if (const QString refused = match(first, last, true); !refused.isEmpty())
                    return refused;
                if (const QString refused = match(last + 1, searchEnd, false); !refused.isEmpty())
                    return refused;
                for (int i = 0; i < layout.lines.size(); ++i)
                    if (layout.lines[i].number[s] > 0 && !taken.contains(i))
                        return lineFailure
                               + QStringLiteral("文件第%1行至第%2行中没有%3行次%4%5的行，请检查文件或报表格式")
                                     .arg(first).arg(searchEnd).arg(side).arg(layout.lines[i].number[s])
                                     .arg(quoted(layout.lines[i].item[s]));
            }
            for (int i = 0; i < layout.lines.size(); ++i) {
                if (m_rowHook)
                    m_rowHook();
                const TemplateLine &line = layout.lines[i];
                QStringList values;
                QList<bool> held;
                for (int s = 0; s < sides; ++s) {
                    const int r = fileRowOf[s].value(i, 0);
                    QString item = line.item[s];
                    if (r > 0) {
                        QString fileItem;
                        if (const QString why = textAt(r, s * per, &fileItem); !why.isEmpty())
                            return lineFailure + why;
                        if (!fileItem.trimmed().isEmpty())
                            item = fileItem;
                    }
                    values << item << (line.number[s] > 0 ? QString::number(line.number[s]) : QString());
                    held << false << false;
                    for (int k = s * per + 2; k < (s + 1) * per; ++k) {
                        QString v = dialog ? QStringLiteral("0") : QString();
                        bool here = false;
                        if (r > 0)
                            if (const QString why = amountAt(r, k, &v, &here); !why.isEmpty())
                                return lineFailure + why;
                        values << v;
                        held << here;
                    }
                }
                lines << values;
                present << held;
            }
            // A balance sheet balances: 资产总计 equals 负债和所有者权益总计
            // (the last line of each side) in both columns.
            if (sides == 2 && !lines.isEmpty()) {
                int total[2] = {-1, -1};
                for (int i = 0; i < layout.lines.size(); ++i)
                    for (int s = 0; s < 2; ++s)
                        if (layout.lines[i].number[s] > 0)
                            total[s] = i;
                for (int k = 2; total[0] >= 0 && total[1] >= 0 && k < per; ++k) {
                    const double assets = parseAmount(lines[total[0]][k]).value_or(0);
                    const double claims = parseAmount(lines[total[1]][per + k]).value_or(0);
                    if (std::fabs(assets - claims) >= 0.005)
                        return lineFailure
                               + QStringLiteral("资产负债表不平：%1（行次%2）%3为%4，%5（行次%6）%3为%7，两者应当相等，文件可能已损坏或有误")
                                     .arg(quoted(layout.lines[total[0]].item[0])).arg(layout.lines[total[0]].number[0])
                                     .arg(QString::fromUtf8(columns[k].heading), amountForUser(assets),
                                          quoted(layout.lines[total[1]].item[1]))
                                     .arg(layout.lines[total[1]].number[1])
                                     .arg(amountForUser(claims));
                }
            }
        }
    }

    // A total the file states otherwise than its lines, where the file also
    // leaves empty a line that total counts: the difference may be figures
    // the file lost (a damaged file gives no cell rather than a wrong one),
    // so the file is refused. Lines the total does not count may stay empty,
    // as on most real statements. "" when nothing is doubted.
    auto lostFigures = [&](const QList<HeldFigure> &held) -> QString {
        if (!laidOut)
            return QString();
        for (const HeldFigure &h : held) {
            const int k = layout.valueColumns.indexOf(h.col);
            if (k < 0 || !columns[k].amount)
                continue;
            // A total the file leaves empty states nothing to doubt.
            const int totalLine = h.row - layout.firstRow;
            if (totalLine < 0 || totalLine >= present.size() || !present[totalLine][k])
                continue;
            // The lines and columns of the statement its formula reads, empty in the file.
            QList<QPair<int, int>> empty;
            gridsheet::rewriteReferences(book.formula(h.sheet, h.col, h.row), [&](gridsheet::FormulaRef &ref) {
                const int from = qMax(ref.range.row1 - layout.firstRow, 0);
                const int to = qMin(ref.range.row2 - layout.firstRow, int(layout.lines.size()) - 1);
                for (int c = 0; c < layout.valueColumns.size(); ++c) {
                    const int col = layout.valueColumns[c];
                    if (col < ref.range.col1 || col > ref.range.col2 || !columns[c].amount)
                        continue;
                    for (int i = from; i <= to; ++i)
                        if (layout.lines[i].number[c / per] > 0 && !present[i][c] && !empty.contains({i, c}))
                            empty.append({i, c});
                }
                return true;
            });
            if (empty.isEmpty())
                continue;
            std::sort(empty.begin(), empty.end());
            QStringList named;
            for (const auto &[i, c] : std::as_const(empty))
                named << QStringLiteral("行次%1").arg(layout.lines[i].number[c / per]) + quoted(layout.lines[i].item[c / per])
                             + (c == k ? QString() : QString::fromUtf8(columns[c].heading));
            if (named.size() > 3)
                named = named.mid(0, 3) << QStringLiteral("等%1行").arg(named.size());
            return lineFailure + describeTotals({h}, book).join(QString())
                   + QStringLiteral("；而文件中%1的%2为空，文件可能已损坏，请检查文件后再导入")
                         .arg(named.join(QStringLiteral("、")), QString::fromUtf8(columns[k].heading));
        }
        return QString();
    };

    // Storing: the old statement of the period goes, the new one comes, at once.
    int sbbh = 0;
    try {
        const QString refused = sqlsrv::commitUnlessRefused(m_conn, [&]() -> QString {
            // Taken under the write lock: another workstation storing a report
            // at the same moment cannot be handed the same number.
            sbbh = ZOVoGetMaxSbBh();
            QSqlQuery old = m_conn.exec(QStringLiteral("select SBBH FROM ZOVO_2008NSSBB where NSRID=? and SSND=? and BBID=? "
                                                       "and v4=? and v5=?"),
                                        {m_nsrid, m_year, bbid, info.periodStart, info.periodEnd});
            if (old.next()) {
                const QVariant oldNumber = old.value(0);
                old.finish();
                m_conn.exec(QStringLiteral("delete from ZOVO_2008NSSBB where sbbh=? and BBID=? and NSRID=?"),
                            {oldNumber, bbid, m_nsrid});
                m_conn.exec(QStringLiteral("delete from ZOVO_2008NSSBBMX where sbbh=? and BBID=? and NSRID=?"),
                            {oldNumber, bbid, m_nsrid});
            }
            m_conn.exec(QStringLiteral("insert into ZOVO_2008NSSBB(NSRID, SSND, BBID, SBBH, BBLX, V1, V2, V3, V4, V5) "
                                       "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                        {m_nsrid, m_year, bbid, sbbh, QString::number(m_standard), nsrsbh, info.headerName, v3,
                         info.periodStart, info.periodEnd});
            const int n = columns.size();
            QString sql = QStringLiteral("insert into ZOVO_2008NSSBBMX(NSRID, SSND, SBBH, BBID, BBLX, XH");
            QString marks = QStringLiteral("?, ?, ?, ?, ?, ?");
            for (int i = 1; i <= n; ++i) {
                sql += QStringLiteral(", V%1").arg(i);
                marks += QStringLiteral(", ?");
            }
            sql += QStringLiteral(") values (") + marks + QLatin1Char(')');
            int xh = info.firstLine;
            for (const QStringList &values : std::as_const(lines)) {
                QVariantList params{m_nsrid, m_year, sbbh, bbid, QString::number(m_standard), xh++};
                for (const QString &v : values)
                    params << v;
                m_conn.exec(sql, params);
            }
            // The statement as its sheet will show it: a total the file states
            // otherwise than its lines is named.
            const QList<HeldFigure> held = haveTemplate ? disagreeingTotals(bbid, sbbh, info, book, sheet) : QList<HeldFigure>();
            if (const QString lost = lostFigures(held); !lost.isEmpty())
                return lost;
            m_disagreements = describeTotals(held, book);
            return QString();
        });
        if (!refused.isEmpty()) {
            m_disagreements.clear();
            return refused;
        }
    } catch (const sqlsrv::DbError &e) {
        m_disagreements.clear();
        return QStringLiteral("报表") + id + QStringLiteral("保存失败：") + e.message();
    }
    m_lastSbbh = sbbh;
    if (!m_disagreements.isEmpty()) {
        if (!m_report.isEmpty())
            m_report += QLatin1Char('\n');
        m_report += info.name + QStringLiteral("（报表") + id
                    + QStringLiteral("）中以下合计行与文件中其明细行之和不符，已按文件中的数字保存：\n")
                    + m_disagreements.join(QLatin1Char('\n'));
    }
    return QStringLiteral("0");
}

// The statement just stored, read into its template as the sheet shows it:
// the totals the template computes that the file states otherwise.
QList<HeldFigure> StatementImport::disagreeingTotals(int bbid, int sbbh, const StatementInfo &info,
                                                     gridsheet::Workbook &book, int sheet)
{
    ReportBlock block;
    block.bbid = bbid;
    block.nsrid = m_nsrid;
    block.sbbh = sbbh;
    block.ssqr = info.periodStart;
    block.sszr = info.periodEnd;
    Profile profile;
    profile.holdStoredFigures = true;
    try {
        CellReport report(book, m_conn, m_year, block, profile);
        report.setCurrentSheet(sheet);
        if (report.readData() != 0)
            return {};
        return report.heldFigures();
    } catch (const sqlsrv::DbError &) {
        return {};
    }
}

// Each total for the user: the line, its 行次 and column, the file's figure
// and the sum of its lines.
QStringList StatementImport::describeTotals(const QList<HeldFigure> &held, const gridsheet::Workbook &book)
{
    QStringList out;
    for (const HeldFigure &h : held) {
        // The line: the nearest text to the left that is not a number
        // (the line number stands between); the column: the heading above.
        QString line, number;
        for (int c = h.col - 1; c >= 1 && line.isEmpty(); --c) {
            const gridsheet::Value v = book.value(h.sheet, c, h.row);
            const QString t = v.kind == gridsheet::Value::Text ? v.text.trimmed() : QString();
            if (t.isEmpty())
                continue;
            if (isNumberText(t)) {
                if (number.isEmpty())
                    number = t;
            } else {
                line = t;
            }
        }
        QString heading;
        for (int r = h.row - 1; r >= 1 && heading.isEmpty(); --r) {
            const gridsheet::Value v = book.value(h.sheet, h.col, r);
            if (v.kind == gridsheet::Value::Text && !isNumberText(v.text))
                heading = v.text.trimmed();
        }
        QString text = QStringLiteral("“") + (line.isEmpty() ? QStringLiteral("第%1行").arg(h.row) : line)
                       + QStringLiteral("”");
        if (!number.isEmpty())
            text += QStringLiteral("（行次") + number + QStringLiteral("）");
        if (!heading.isEmpty())
            text += heading;
        text += QStringLiteral("：文件中为") + amountForUser(h.stored) + QStringLiteral("，明细行之和为")
                + amountForUser(h.computed);
        out << text;
    }
    return out;
}

} // namespace sheetbind
