#include "affiliatesummary.h"

#include "affiliatestore.h"
#include "apppaths.h"
#include "clock.h"
#include "dberror.h"
#include "sqlconnection.h"
#include "templatefile.h"

#include <QSqlQuery>
#include <QVariant>

#include <stdexcept>

namespace affiliate {

QString dashedDate(const QString &d)
{
    return d.mid(0, 4) + QLatin1Char('-') + d.mid(4, 2) + QLatin1Char('-') + d.mid(6, 2);
}

sheetbind::Profile bindingProfile(sqlsrv::SqlConnection &conn, int loginYear, const sheetbind::ReportBlock &block,
                                  std::function<QString()> investedKey)
{
    sheetbind::Profile p;
    p.ssnd = [loginYear](const sheetbind::ReportBlock &) { return QString::number(loginYear); };
    p.extraPlaceholder = [&block, key = std::move(investedKey)](const QString &name) -> std::optional<QString> {
        if (name == QLatin1String("Dssqr"))
            return dashedDate(block.ssqr);
        if (name == QLatin1String("Dsszr"))
            return dashedDate(block.sszr);
        if (name == QLatin1String("btznsrsbh"))
            return key ? key() : QString();
        return std::nullopt;
    };
    p.newDeclarationNumber = [&conn, loginYear]() { return nextSbbh(conn, loginYear); };
    return p;
}

namespace {

// A formula's value into its target.
// A cell the workbook would not take (outside the sheet, a value it cannot
// hold) is named rather than passed over.
bool stored(bool ok, int col, int row, QString *error)
{
    if (!ok)
        *error = QStringLiteral("公式的结果不能写入第%1列第%2行").arg(col).arg(row);
    return ok;
}

bool writeTarget(gridsheet::Workbook &book, int s, int col, int row, const QString &value, bool refresh, QString *error)
{
    const gridsheet::CellFormat f = book.format(s, col, row);
    const bool numeric = f.inputType == gridsheet::InputNumeric || (refresh && f.inputType == gridsheet::InputNumericAlt)
                         || f.dataType == gridsheet::DataNumber;
    if (numeric) {
        const std::optional<double> v = sheetbind::parseAmount(value);
        if (!v) {
            *error = QStringLiteral("“%1”不是有效的数值（第%2列第%3行的公式）").arg(value).arg(col).arg(row);
            return false;
        }
        return stored(book.setNumber(s, col, row, *v), col, row, error);
    }
    QString text = value;
    if (refresh) {
        if (text == QLatin1String("0"))
            text.clear();
        // Plain numeric text (digits, at most one "." and one "-") goes in as a number.
        bool plain = !text.isEmpty() && text.count(QLatin1Char('.')) <= 1 && text.count(QLatin1Char('-')) <= 1;
        for (QChar ch : text)
            if (!(ch.isDigit() || ch == QLatin1Char('.') || ch == QLatin1Char('-')))
                plain = false;
        if (plain) {
            if (const std::optional<double> v = sheetbind::parseAmount(text))
                return stored(book.setNumber(s, col, row, *v), col, row, error);
        }
    }
    return stored(book.setText(s, col, row, text), col, row, error);
}

} // namespace

bool runFormulas(gridsheet::Workbook &book, int sheet, sqlsrv::SqlConnection &conn, const QString &table, int bbid,
                 bool refresh, const std::function<QString(const QString &)> &cal, QString *error)
{
    const gridsheet::Sheet *sh = book.sheet(sheet);
    if (!sh || sh->isProtected)
        return true;
    QSqlQuery q = conn.exec(QStringLiteral("select col, row, cal from %1 where bbid = ? order by xh").arg(table), {bbid});
    while (q.next()) {
        const QString value = cal(q.value(2).toString());
        if (!writeTarget(book, sheet, q.value(0).toInt(), q.value(1).toInt(), value, refresh, error))
            return false;
    }
    return true;
}

bool refreshSummary(sqlsrv::SqlConnection &conn, int year, int nsrid, QString *error)
{
    try {
        QSqlQuery h = conn.exec(QStringLiteral("select sbbh, v1, v2 from Zovo_2008glywbb where nsrid = ? and ssnd = ? "
                                               "and bbid = 603 order by rowid"),
                                {nsrid, year});
        if (!h.next())
            return true;
        sheetbind::ReportBlock block;
        block.bbid = 603;
        block.nsrid = nsrid;
        block.sbbh = h.value(0).toInt();
        block.nsrsbh = h.value(1).toString();
        block.nsrmc = h.value(2).toString();
        block.ssqr = QString::number(year) + QStringLiteral("0101");
        block.sszr = QString::number(year) + QStringLiteral("1231");
        block.lbrq = desk::clock().today().toString(QStringLiteral("yyyyMMdd"));
        block.qysdsbblx = QStringLiteral("6");
        h.finish();

        QSqlQuery t = conn.exec(QStringLiteral("select Sheetid, bbfilename from ZOVO_dm_bbdm where id = 603"));
        if (!t.next()) {
            *error = QStringLiteral("找不到关联交易汇总表的报表定义。");
            return false;
        }
        const int sheet = t.value(0).toInt();
        QString why;
        const QString path = sheetbind::templatePath(desk::programFolder(), t.value(1).toString(), &why);
        gridsheet::Workbook book;
        if (path.isEmpty() || gridsheet::loadTemplate(path, QString(), &book, &why) != gridsheet::OpenOk || sheet < 0
            || sheet >= book.sheetCount()) {
            *error = QStringLiteral("打开关联交易汇总表的模版出错：") + why;
            return false;
        }
        // The program fills the sheet; a protected template must not stop it.
        book.sheet(sheet)->isProtected = false;

        sheetbind::CellReport report(book, conn, year, block, bindingProfile(conn, year, block, {}));
        report.setCurrentSheet(sheet);
        if (report.readData() != 0) {
            *error = report.lastError();
            return false;
        }
        book.calculateAll();
        const auto cal = [&report](const QString &formula) {
            try {
                return report.zovoCal(formula);
            } catch (const std::runtime_error &) {
                return QString();   // as the sheet's own recalculation: an empty value
            }
        };
        if (!runFormulas(book, sheet, conn, QStringLiteral("zovo_Sys_BBCal"), 603, true, cal, error))
            return false;
        book.calculateAll();
        if (report.writeData() != 0) {
            *error = report.lastError();
            return false;
        }
        return true;
    } catch (const sqlsrv::DbError &e) {
        *error = e.message();
        return false;
    }
}

} // namespace affiliate
