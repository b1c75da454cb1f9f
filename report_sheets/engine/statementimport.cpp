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
#include "amounts.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QHash>
#include <QLocale>
#include <QSqlQuery>
#include <QVariant>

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

QString StatementImport::statementFormat(int bbid, QHash<QString, int> *keys)
{
    StatementInfo info;
    if (!statementInfo(bbid, m_year, &info))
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
    if (const QString refused = statementFormat(bbid, &keys); !refused.isEmpty())
        return refused;
    // Only the body rows and the columns of the statement's import format are
    // read from the file.
    XlsRequest request;
    int first = 0, last = 0;
    if (bodyRows(keys, &first, &last)) {
        request.firstRow = first;
        request.lastRow = last;
    }
    for (auto it = keys.cbegin(); it != keys.cend(); ++it)
        if (it.key() != QLatin1String("BODY_KSHC") && it.key() != QLatin1String("BODY_JSHC")
            && it.key() != QLatin1String("BODY_JSLC") && it.value() >= 1)
            request.columns << it.value();
    QString error;
    const std::unique_ptr<CellSource> source = openXls(path, request, &error);
    if (!source)
        return m_variant == ImportVariant::Dialog ? QStringLiteral("格式错误：") + error : error;
    return importSource(bbid, *source, keys);
}

QString StatementImport::importSource(int bbid, const CellSource &source)
{
    QHash<QString, int> keys;
    if (const QString refused = statementFormat(bbid, &keys); !refused.isEmpty())
        return refused;
    return importSource(bbid, source, keys);
}

QString StatementImport::importSource(int bbid, const CellSource &source, const QHash<QString, int> &keys)
{
    const QString id = QString::number(bbid);
    StatementInfo info;
    statementInfo(bbid, m_year, &info);
    const bool dialog = m_variant == ImportVariant::Dialog;
    m_disagreements.clear();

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

    // The lines.
    struct Column {
        const char *key;
        bool amount;
    };
    QList<Column> columns;
    switch (info.kind) {
    case StatementKind::BalanceSheet:
        columns = {{"BODY_ZCLC", false}, {"BODY_ZCHCLC", false}, {"BODY_ZCNCLC", true}, {"BODY_ZCQMLC", true},
                   {"BODY_FZLC", false}, {"BODY_FZHCLC", false}, {"BODY_FZNCLC", true}, {"BODY_FZQMLC", true}};
        break;
    case StatementKind::Income:
        columns = {{"BODY_XMLC", false}, {"BODY_HCLC", false}, {"BODY_BQSLC", true}, {"BODY_BNLJLC", true}};
        break;
    case StatementKind::CashFlow:
        columns = {{"BODY_XMLC", false}, {"BODY_HCLC", false}, {"BODY_JELC", true}};
        break;
    }
    QList<QStringList> lines;
    int first = 0, last = 0;
    if (bodyRows(keys, &first, &last)) {
        if (source.rowCount() < last)
            return QStringLiteral("报表") + id + QStringLiteral("明细导入失败：")
                   + QStringLiteral("文件只有%1行，导入格式的表体到第%2行，请检查文件或报表格式").arg(source.rowCount()).arg(last);
        for (int r = first; r <= last; ++r) {
            if (m_rowHook)
                m_rowHook();
            QStringList values;
            for (const Column &c : columns) {
                const int col = keys.value(QLatin1String(c.key), -1);
                const QString text = col >= 1 ? source.text(r, col) : QString();
                const QString problem = col >= 1 ? source.problem(r, col) : QString();
                if (!problem.isEmpty())
                    return QStringLiteral("报表") + id + QStringLiteral("明细导入失败：") + QStringLiteral("数据类型错误")
                           + QStringLiteral("（第%1行第%2列：%3）").arg(r).arg(col).arg(problem);
                if (!c.amount) {
                    values << text;
                    continue;
                }
                if (text.trimmed().isEmpty()) {
                    values << (dialog ? QStringLiteral("0") : QString());
                    continue;
                }
                const std::optional<double> v = parseAmount(text);
                if (!v)
                    return QStringLiteral("报表") + id + QStringLiteral("明细导入失败：") + QStringLiteral("数据类型错误")
                           + QStringLiteral("（第%1行第%2列：%3）").arg(r).arg(col).arg(text);
                values << gridsheet::numberToText(*v);
            }
            lines << values;
        }
    }

    // Storing: the old statement of the period goes, the new one comes, at once.
    int sbbh = 0;
    try {
        m_conn.beginTrans();
        // Taken under the write lock: another workstation storing a report at
        // the same moment cannot be handed the same number.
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
        m_conn.commitTrans();
    } catch (const sqlsrv::DbError &e) {
        if (m_conn.inTransaction())
            m_conn.rollbackTrans();
        return QStringLiteral("报表") + id + QStringLiteral("保存失败：") + e.message();
    }
    m_lastSbbh = sbbh;
    m_disagreements = checkTotals(bbid, sbbh, info);
    if (!m_disagreements.isEmpty()) {
        if (!m_report.isEmpty())
            m_report += QLatin1Char('\n');
        m_report += info.name + QStringLiteral("（报表") + id
                    + QStringLiteral("）中以下合计行与文件中其明细行之和不符，已按文件中的数字保存：\n")
                    + m_disagreements.join(QLatin1Char('\n'));
    }
    return QStringLiteral("0");
}

namespace {

QString amountForUser(double v)
{
    return QLocale(QLocale::English).toString(core::DRound(v, 2), 'f', 2);
}

bool isNumberText(const QString &text)
{
    bool ok = false;
    text.trimmed().toDouble(&ok);
    return ok;
}

} // namespace

// The statement just stored, read into its template as the sheet shows it:
// the totals the template computes that the file states otherwise.
QStringList StatementImport::checkTotals(int bbid, int sbbh, const StatementInfo &info)
{
    QStringList out;
    try {
        QSqlQuery q = m_conn.exec(QStringLiteral("select Sheetid, bbfilename from ZOVO_dm_bbdm where id = ?"), {bbid});
        if (!q.next())
            return out;
        const int sheet = q.value(0).toInt();
        const QString path = templatePath(desk::programFolder(), q.value(1).toString());
        gridsheet::Workbook book;
        QString why;
        if (path.isEmpty() || gridsheet::loadTemplate(path, QString(), &book, &why) != gridsheet::OpenOk
            || !book.sheet(sheet))
            return out;   // no template, nothing computes a total: nothing to compare
        ReportBlock block;
        block.bbid = bbid;
        block.nsrid = m_nsrid;
        block.sbbh = sbbh;
        block.ssqr = info.periodStart;
        block.sszr = info.periodEnd;
        Profile profile;
        profile.holdStoredFigures = true;
        CellReport report(book, m_conn, m_year, block, profile);
        report.setCurrentSheet(sheet);
        if (report.readData() != 0)
            return out;
        for (const HeldFigure &h : report.heldFigures()) {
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
    } catch (const sqlsrv::DbError &) {
        // The statement is stored; a check that cannot run says nothing.
    }
    return out;
}

} // namespace sheetbind
