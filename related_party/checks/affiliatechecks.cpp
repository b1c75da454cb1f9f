#include "affiliatechecks.h"

#include "sheetcontrol.h"

#include <QDate>
#include <QRegularExpression>
#include <QList>

#include <cmath>

namespace affiliate {

namespace {

const QString kPass = QStringLiteral("0");
const QString kBadTemplate = QStringLiteral("报表参数错误！");
const QString kDateFormat = QStringLiteral("yyyy-MM-dd");

// The rows strictly between a start and an end marker cell.
struct Band {
    int first = 0;
    int last = -1;
};

class Reader {
public:
    explicit Reader(gridsheet::SheetControl &s) : sheet(s) {}

    bool band(const QString &start, const QString &end, Band &out) const
    {
        int col = 0, row1 = 0, row2 = 0, sh = 0;
        if (!sheet.GetCellVar(start, col, row1, sh) || !sheet.GetCellVar(end, col, row2, sh))
            return false;
        out.first = row1 + 1;
        out.last = row2 - 1;
        return true;
    }
    QString text(int col, int row) const { return sheet.GetCellString(col, row, 0); }
    double number(int col, int row) const { return sheet.GetCellDouble(col, row, 0); }
    bool empty(int col, int row) const { return text(col, row).isEmpty(); }
    // An amount is entered when its cell shows something other than zero: a
    // table read back from the store holds 0 in every amount left blank.
    bool amountEntered(int col, int row) const
    {
        static const QRegularExpression zero(QStringLiteral("^-?[0,]*(\\.0*)?$"));
        const QString t = text(col, row).trimmed();
        return !t.isEmpty() && !zero.match(t).hasMatch();
    }

    QString fail(int col, int row, const QString &message) const
    {
        sheet.MoveToCell(col, row);
        return message;
    }

    gridsheet::SheetControl &sheet;
};

QDate asDate(const QString &text) { return QDate::fromString(text, kDateFormat); }

QString rowText(int n) { return QString::number(n); }

QString check602(Reader &r)
{
    Band b;
    if (!r.band(QStringLiteral("ba1"), QStringLiteral("ea1"), b))
        return kBadTemplate;
    struct Rule {
        int col;
        const char *text;
    };
    static const Rule rules[] = {
        {1, "行数据，关联方名称必须输入！"}, {2, "行数据，纳税人识别号必须输入！"},
        {3, "行数据，国家(地区)必须输入！"}, {4, "行数据，地址必须输入！"},
        {5, "行数据，法定代表人必须输入！"}, {6, "行数据，关联关系类型必须输入！"},
    };
    for (int row = b.first; row <= b.last; ++row) {
        bool blank = true;
        for (int col = 1; col <= 6; ++col)
            blank = blank && r.empty(col, row);
        if (blank)
            continue;
        const int n = row - b.first + 1;
        for (const Rule &rule : rules)
            if (r.empty(rule.col, row))
                return r.fail(rule.col, row, QStringLiteral("第") + rowText(n) + QString::fromUtf8(rule.text));
        // The filing turns each letter into its relation type: only A to H exist.
        static const QRegularExpression letters(QStringLiteral("^[A-H](\\|[A-H])*$"));
        if (!letters.match(r.text(6, row).trimmed()).hasMatch())
            return r.fail(6, row, QStringLiteral("第") + rowText(n) + QStringLiteral("行数据，关联关系类型只能是A至H！"));
    }
    r.sheet.MoveToCell(1, b.first);
    return kPass;
}

// Tables 604 and 605: counterparties of foreign trade, related (bands 2 and
// 4) and non-related (bands 3 and 5).
QString checkTrade(Reader &r, const QString &salesPrefix, const QString &purchasePrefix)
{
    for (int k = 2; k <= 5; ++k) {
        Band b;
        if (!r.band(QStringLiteral("ba%1").arg(k), QStringLiteral("ea%1").arg(k), b))
            return kBadTemplate;
        const QString prefix = k <= 3 ? salesPrefix : purchasePrefix;
        const bool related = k % 2 == 0;
        for (int row = b.first; row <= b.last; ++row) {
            const QString n = rowText(row - b.first + 1);
            const bool noAmount = r.number(4, row) == 0;
            if (related) {
                if (r.empty(1, row) && r.empty(3, row) && r.empty(5, row) && r.empty(7, row) && noAmount)
                    continue;
                if (r.empty(1, row))
                    return r.fail(1, row, prefix + n + QStringLiteral("行数据，关联方名称必须输入！"));
                if (r.empty(3, row))
                    return r.fail(3, row, prefix + n + QStringLiteral("行数据，国家(地区)必须输入！"));
                if (noAmount)
                    return r.fail(4, row, prefix + n + QStringLiteral("行数据，交易金额必须输入！"));
                if (r.empty(5, row))
                    return r.fail(5, row, prefix + n + QStringLiteral("行数据，定价方法必须输入！"));
                // Pricing method 06 ("other methods") needs the remark that explains it.
                if (r.empty(7, row) && r.text(5, row).startsWith(QStringLiteral("06")))
                    return r.fail(7, row, prefix + n + QStringLiteral("行数据，备注必须输入！"));
            } else {
                if (r.empty(1, row) && r.empty(3, row) && noAmount)
                    continue;
                if (r.empty(1, row))
                    return r.fail(1, row, prefix + n + QStringLiteral("行数据，非关联方名称必须输入！"));
                if (r.empty(3, row))
                    return r.fail(3, row, prefix + n + QStringLiteral("行数据，国家(地区)必须输入！"));
                if (noAmount)
                    return r.fail(4, row, prefix + n + QStringLiteral("行数据，交易金额必须输入！"));
            }
        }
    }
    r.sheet.MoveToCell(4, 10);
    return kPass;
}

// The date rule on one cell, cursor there when it fails.
bool dateFails(Reader &r, int col, int row, QString &message)
{
    message = checkDate(r.text(col, row));
    if (message.isEmpty())
        return false;
    r.sheet.MoveToCell(col, row);
    return true;
}

// A start/end pair of dates: each must pass the date rule, and the end may
// not come before the start.
bool periodFails(Reader &r, int startCol, int endCol, int row, const QString &endBeforeStart, QString &message)
{
    if (dateFails(r, startCol, row, message) || dateFails(r, endCol, row, message))
        return true;
    if (!r.empty(startCol, row) && !r.empty(endCol, row)
        && asDate(r.text(endCol, row)) < asDate(r.text(startCol, row))) {
        message = r.fail(endCol, row, endBeforeStart);
        return true;
    }
    return false;
}

QString check608(Reader &r)
{
    struct Part {
        const char *start, *end, *prefix;
    };
    static const Part parts[] = {{"be1", "eb1", "境外关联方定期融资 第"}, {"be4", "eb4", "境内关联方定期融资 第"}};
    for (const Part &p : parts) {
        Band b;
        if (!r.band(QString::fromUtf8(p.start), QString::fromUtf8(p.end), b))
            return kBadTemplate;
        const QString prefix = QString::fromUtf8(p.prefix);
        for (int row = b.first; row <= b.last; ++row) {
            const QString n = rowText(row - b.first + 1);
            const bool in = r.amountEntered(5, row), out = r.amountEntered(6, row);
            if (in && (out || r.amountEntered(11, row)))
                return r.fail(5, row, prefix + n + QStringLiteral("行 “融入金额”与“融出金额” 、“应计利息收入”不能在同一行填报！"));
            if (out && (in || r.amountEntered(10, row)))
                return r.fail(5, row, prefix + n + QStringLiteral("行 “融出金额”与“融入金额” 、“应计利息支出”不能在同一行填报！"));
            QString message;
            if (periodFails(r, 8, 9, row, QStringLiteral("止时间小于起时间！"), message))
                return message;
        }
    }
    return kPass;
}

QString check609(Reader &r)
{
    struct Cell {
        int col, row;
        const char *message;
    };
    static const Cell required[] = {
        {7, 12, "被投资外国企业纳税人识别号必须输入！"},
        {2, 12, "被投资外国企业纳税人名称必须输入！"},
        {2, 13, "被投资外国企业注册地址必须输入！"},
        {7, 13, "被投资外国企业法定代表人必须输入！"},
        {2, 14, "被投资外国企业主要经营地址必须输入！"},
        {7, 14, "被投资外国企业成立时间必须输入！"},
        {2, 15, "被投资外国企业法定代表人居住地址必须输入！"},
        {7, 15, "被投资外国企业记账本位货币必须输入！"},
        {2, 16, "被投资外国企业主营业务范围必须输入！"},
    };
    for (const Cell &c : required)
        if (r.empty(c.col, c.row))
            return r.fail(c.col, c.row, QString::fromUtf8(c.message));
    QString message;
    if (dateFails(r, 7, 14, message))
        return message;

    const bool yearStart = !r.empty(7, 17), yearEnd = !r.empty(8, 17);
    if (yearStart && !yearEnd)
        return r.fail(8, 17, QStringLiteral("纳税年度止时间不能为空！"));
    if (!yearStart && yearEnd)
        return r.fail(7, 17, QStringLiteral("纳税年度起不能为空！"));
    if (yearStart && yearEnd && r.number(8, 17) < r.number(7, 17))
        return r.fail(8, 17, QStringLiteral("纳税年度止不能小于纳税年度起！"));

    Band holdings;
    Band holders;
    if (!r.band(QStringLiteral("ba2"), QStringLiteral("ea2"), holdings)
        || !r.band(QStringLiteral("ba6"), QStringLiteral("ea6"), holders))
        return kBadTemplate;

    const QString holdingPrefix = QStringLiteral("企业持有被投资外国企业股份信息第");
    int counted = 0;
    for (int row = holdings.first; row <= holdings.last; ++row) {
        bool blank = r.number(1, row) == 0 && r.number(7, row) == 0 && r.number(8, row) == 0;
        for (int col = 2; col <= 6; ++col)
            blank = blank && r.empty(col, row);
        if (blank)
            continue;
        ++counted;
        const QString n = rowText(row - holdings.first + 1);
        if (r.empty(4, row))
            return r.fail(4, row, holdingPrefix + n + QStringLiteral("行数据，股份种类必须输入！"));
        if (periodFails(r, 2, 3, row, QStringLiteral("止时间不能小于起时间！"), message)
            || periodFails(r, 5, 6, row, QStringLiteral("止时间不能小于起时间！"), message))
            return message;
        if (r.number(7, row) > r.number(1, row))
            return r.fail(7, row, holdingPrefix + n + QStringLiteral("行数据，持股分量不能大于总股份量！"));
    }
    if (counted == 0)
        return QStringLiteral("企业持有被投资外国企业股份信息至少输入一条数据！");

    const QString holderPrefix = QStringLiteral("被投资外国企业全部股东信息第");
    counted = 0;
    double proportions = 0;
    for (int row = holders.first; row <= holders.last; ++row) {
        bool blank = r.empty(1, row) && r.number(8, row) == 0;
        for (int col = 3; col <= 7; ++col)
            blank = blank && r.empty(col, row);
        if (blank)
            continue;
        ++counted;
        proportions += r.number(8, row);
        const QString n = rowText(row - holders.first + 1);
        if (r.empty(1, row))
            return r.fail(1, row, holderPrefix + n + QStringLiteral("行数据，股份总量必须输入！"));
        if (r.empty(3, row))
            return r.fail(3, row, holderPrefix + n + QStringLiteral("行数据，国家（地区）必须输入！"));
        if (r.empty(5, row))
            return r.fail(5, row, holderPrefix + n + QStringLiteral("行数据，持股种类必须输入！"));
        if (periodFails(r, 6, 7, row, QStringLiteral("止时间不能小于起时间！"), message))
            return message;
    }
    if (counted == 0)
        return QStringLiteral("被投资外国企业全部股东信息至少输入一条数据！");
    // Fractions such as 0.7 + 0.2 + 0.1 do not add up to exactly 1 in binary;
    // the sum counts as 100% when it is 1 at six decimals.
    if (std::llround(proportions * 1e6) != 1000000)
        return QStringLiteral("被投资外国企业全部股东信息中的占全部股份比例合计应为100%！");
    return kPass;
}

} // namespace

QString checkDate(const QString &text)
{
    if (text.isEmpty())
        return QString();
    const QDate date = asDate(text);
    if (!date.isValid())
        return QStringLiteral("日期格式错误：“%1”不是格式为 yyyy-MM-dd 的有效日期").arg(text);
    if (date < QDate(1970, 1, 1))
        return QStringLiteral("日期小于最小日期 1970-01-01！");
    return QString();
}

QString checkTable(gridsheet::SheetControl &sheet, int bbid)
{
    Reader r(sheet);
    switch (bbid) {
    case 602:
        return check602(r);
    case 604:
        return checkTrade(r, QStringLiteral("三、占出口销售总额10%以上的境外销售对象及其交易第"),
                          QStringLiteral("四、占进口采购总额10%以上的境外采购对象及其交易第"));
    case 605:
        return checkTrade(r, QStringLiteral("二、境外劳务收入额占劳务收入总额10%以上的境外交易对象及其交易第"),
                          QStringLiteral("三、境外劳务支出额占劳务支出总额10%以上的境外交易对象及其交易第"));
    case 608:
        return check608(r);
    case 609:
        return check609(r);
    default:
        return kPass;
    }
}

} // namespace affiliate
