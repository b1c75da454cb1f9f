#include "depreciation.h"

#include "amounts.h"
#include "dberror.h"
#include "transaction.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <algorithm>
#include <cmath>

namespace assets {

qint64 wholeNumber(double value)
{
    return static_cast<qint64>(std::llround(value));
}

double F_jtzj(int method, double c, double V, double N, double T, double R, double W, const QString &side)
{
    if (N - V * c < 0)
        return 0;   // the net value has fallen below the salvage value
    if (T <= 0)
        return 0;   // nothing to spread over
    const bool book = side == QLatin1String("kj");
    if (book) {
        switch (method) {
        case 1:
            return core::DRound((1 - c) * V / T, 2);
        case 2:
            if (R > 24) {
                // Each whole year of life already over takes 24/T of the declining base.
                const qint64 years = static_cast<qint64>((T - R) / 12);
                double base = V;
                for (qint64 i = 0; i < years; ++i)
                    base -= base * 24 / T;
                return core::DRound(base * 2 / T, 2);
            }
            // The last two years spread the net value less the salvage value
            // evenly over the months left (企业会计准则第4号 应用指南: "应当在其
            // 折旧年限到期前两年内，将固定资产账面净值扣除预计净残值后的余额
            // 平均摊销"); the whole life's straight-line amount would take the
            // net value below the salvage value.
            return R > 0 ? core::DRound((N - V * c) / R, 2) : 0;
        case 3: {
            // Whole years of the life and of the life over (T and R are whole months here).
            const qint64 L = static_cast<qint64>(T / 12);
            const qint64 Y = static_cast<qint64>((T - R) / 12);
            if (L <= 0)
                return 0;
            return core::DRound((1 - c) * V * (L - Y) / (L * (L + 1) / 2.0) / 12, 2);
        }
        case 4:
            return W == 0 ? 0 : (1 - c) * V / T * W;
        default:
            return 0;
        }
    }
    switch (method) {
    case 1:
        return core::DRound((1 - c) * V / T, 2);
    case 2:
        return W == 0 ? 0 : (1 - c) * V / T * W;
    default:
        return 0;
    }
}

int startMonth(const QDate &entry, int year, const QString &assetClass)
{
    if (!entry.isValid() || entry.year() < year)
        return 1;
    if (entry.year() == year) {
        const QString c = assetClass.trimmed();
        // A fixed or biological asset counts from the month after it is put to
        // use; the month-start state of the register holds it from then on.
        const bool nextMonth = c == QLatin1String("1") || c == QLatin1String("2");
        return entry.month() + (nextMonth ? 1 : 0);
    }
    return 13;
}

bool knownMethod(int method, bool book)
{
    return method >= 1 && method <= (book ? 4 : 2);
}

double monthAmount(const SideInput &in, bool book, int month, int start, double runSoFar, bool *divisionTrap,
                   double *evenAmount)
{
    // A method the side does not know depreciates nothing, its last month included.
    if (!knownMethod(in.method, book))
        return 0;
    const bool workload = in.method == (book ? 4 : 2);
    const double T = workload ? in.life : in.life * 12;
    const double R = T - double(in.done) - (month - start);
    const double N = in.value - in.opening - runSoFar;
    double amount = 0;
    if (!workload) {
        if (R == 1)
            amount = in.value - in.opening - in.value * in.rate - runSoFar;   // the exact rest
        else if (R < 1 || in.value <= 0)
            amount = 0;
        else if (book && in.method == 2 && R <= 24) {
            // Double-declining balance, last two years: the amount fixed in
            // their first month (or the run's first month for them) is taken
            // every month, never below the salvage value.
            double even = evenAmount ? *evenAmount : 0;
            if (even <= 0) {
                even = F_jtzj(in.method, in.rate, in.value, N, T, R, in.workload, QStringLiteral("kj"));
                if (evenAmount)
                    *evenAmount = even;
            }
            amount = std::min(even, core::DRound(N - in.value * in.rate, 2));
        } else
            amount = core::DRound(F_jtzj(in.method, in.rate, in.value, N, T, R, in.workload, book ? QStringLiteral("kj") : QStringLiteral("sf")), 2);
    } else if (in.value > 0) {
        if (T == 0 && in.workload != 0 && N - in.value * in.rate >= 0) {
            if (divisionTrap)
                *divisionTrap = true;
            return 0;
        }
        amount = core::DRound(F_jtzj(in.method, in.rate, in.value, N, T, R, in.workload, book ? QStringLiteral("kj") : QStringLiteral("sf")), 2);
    }
    return amount < 0 ? 0 : amount;
}

DepreciationRun::DepreciationRun(core::Connection &conn, int nsrid, int year)
    : m_conn(conn), m_nsrid(nsrid), m_year(year)
{
}

namespace {
struct MonthWorkload {
    double book = 0;
    double tax = 0;
};
QString codeOrZero(const QString &code)
{
    return code.trimmed().isEmpty() ? QStringLiteral("0") : code;
}

// One side's inputs from an asset's state. Lives in years and the periods or
// units of work done are whole numbers; a total workload is the figure the
// card holds. None of them passes through an integer narrower than it may be
// (a total workload of five billion units is a real machine's).
SideInput sideInput(const QString &code, bool book, double value, double opening, double rate, double life, double done)
{
    const qint64 method = wholeNumber(code.toDouble());
    SideInput in;
    in.method = method >= 1 && method <= 4 ? int(method) : 0;   // 0: no method, never a code cut to fit
    in.value = value;
    in.opening = opening;
    in.rate = rate;
    in.life = in.method == (book ? 4 : 2) ? life : double(wholeNumber(life));
    in.done = wholeNumber(done);
    return in;
}
} // namespace

bool DepreciationRun::compute(QString *message)
{
    m_rows.clear();
    // The workloads of the firm by asset and month number; the first row of a
    // month counts, as a lookup of that month would find it.
    QHash<quint64, MonthWorkload> workloads;
    {
        // The month is read from the date's text ("yyyy-MM-dd") here rather
        // than by a date function of the engine: both engines then read it
        // alike, and a date that is no date counts for no month.
        QSqlQuery q = m_conn.exec(QStringLiteral("select zcid, zjrq, gzl, gzl_sf from Zovo_zc_gzl where nsrid = ? order by id"),
                                  {m_nsrid});
        while (q.next()) {
            const QDate day = QDate::fromString(q.value(1).toString().left(10), QStringLiteral("yyyy-MM-dd"));
            const quint64 key = (quint64(q.value(0).toUInt()) << 8) | quint64(day.isValid() ? day.month() : 0);
            if (!workloads.contains(key))
                workloads.insert(key, {q.value(2).toDouble(), q.value(3).toDouble()});
        }
    }
    // Per asset and side: what the run has given the asset's present units so
    // far this year (a disposal takes the share of the units that leave with
    // them, so that the units left go on to their own full share), and the
    // even amount of a double-declining asset's last two years.
    struct Track {
        double soFar[2] = {0, 0};
        double even = 0;
        double quantity = 0;
        double value = 0, opening = 0, rate = 0;
        bool seen = false;
    };
    QHash<int, Track> tracks;
    int offset = 0;
    QStringList monthEnds;
    for (int m = 1; m <= 12; ++m)
        monthEnds << QDate(m_year, m, 1).addMonths(1).addDays(-1).toString(QStringLiteral("yyyy-MM-dd"));
    const std::vector<std::vector<yeardb::AssetState>> year = yeardb::f_zc_zjxx(m_conn, monthEnds, m_nsrid);
    for (int m = 1; m <= 12; ++m) {
        const QDate monthEnd = QDate(m_year, m, 1).addMonths(1).addDays(-1);
        const std::vector<yeardb::AssetState> &states = year[m - 1];
        for (const yeardb::AssetState &a : states) {
            const int visit = offset++;
            const int S = startMonth(a.rzsj, m_year, a.zcdldm);
            if (S > m)
                continue;
            const MonthWorkload w = workloads.value((quint64(uint(a.zcid)) << 8) | uint(m));
            SideInput book = sideInput(a.ljzjff, true, a.yz, a.ljzj, a.czl, a.yjsynx, a.yzjqj);
            SideInput tax = sideInput(a.ljzjff_sf, false, a.yz_sf, a.ljzj_sf, a.czl_sf, a.yjsynx_sf, a.yzjqj_sf);
            if (book.method == 4)
                book.workload = core::DRound(w.book, 5);
            if (tax.method == 2)
                tax.workload = core::DRound(w.tax, 2);
            Track &t = tracks[a.zcid];
            if (t.seen && t.quantity > 0 && a.sl < t.quantity) {
                // Units disposed of: their share of this year's depreciation leaves with them.
                const double kept = std::max(0.0, a.sl) / t.quantity;
                t.soFar[0] *= kept;
                t.soFar[1] *= kept;
            }
            if (t.seen && (t.quantity != a.sl || t.value != a.yz || t.opening != a.ljzj || t.rate != a.czl))
                t.even = 0;   // the figures changed: the even amount is worked out again
            t.seen = true;
            t.quantity = a.sl;
            t.value = a.yz;
            t.opening = a.ljzj;
            t.rate = a.czl;
            bool trap = false;
            const double bqzj = monthAmount(book, true, m, S, t.soFar[0], &trap, &t.even);
            const double bqzj_sf = monthAmount(tax, false, m, S, t.soFar[1], &trap);
            if (trap) {
                if (message)
                    *message = QStringLiteral("资产编码为[%1]的资产按工作量法折旧，但预计工作总量为0，"
                                              "请先修改该资产的预计工作总量！")
                                   .arg(a.zcbm);
                m_rows.clear();
                return false;
            }
            t.soFar[0] += bqzj;
            t.soFar[1] += bqzj_sf;
            DepreciationRow row;
            row.offset = visit;
            row.nsrid = m_nsrid;
            row.zcid = a.zcid;
            row.zjrq = monthEnd;
            row.bqzj = bqzj;
            row.bqzj_sf = bqzj_sf;
            row.yz = a.yz;
            row.yz_sf = a.yz_sf;
            row.yjsynx = wholeNumber(a.yjsynx);
            row.yjsynx_sf = wholeNumber(a.yjsynx_sf);
            row.zcdl = codeOrZero(a.zcdldm);
            row.zczl = codeOrZero(a.zcxldm);
            m_rows.push_back(row);
        }
        if (onProgress)
            onProgress(m * 1000 / 12);
    }
    return true;
}

bool DepreciationRun::computeAndWrite(QString *message)
{
    bool done = false;
    sqlsrv::runInTransaction(m_conn, [&] {
        // The write lock is held from here: the register read is the one written from.
        done = compute(message);
        if (done)
            writeRows();
    });
    return done;
}

void DepreciationRun::write()
{
    sqlsrv::runInTransaction(m_conn, [&] { writeRows(); });
}

void DepreciationRun::writeRows()
{
    {
        QSqlQuery maxId = m_conn.exec(QStringLiteral("select coalesce(max(id), 0) + 1 from zovo_zc_zjxx"));
        const int base = maxId.next() ? maxId.value(0).toInt() : 1;
        m_conn.exec(QStringLiteral("delete from zovo_zc_zjxx where nsrid = ?"), {m_nsrid});
        QSqlQuery ins(m_conn.database());
        if (!ins.prepare(QStringLiteral("insert into zovo_zc_zjxx (id, nsrid, zcid, zjrq, bqzj, bqzj_sf, yz, yz_sf, "
                                        "yjsynx, yjsynx_sf, zcdl, zczl) values (?,?,?,?,?,?,?,?,?,?,?,?)")))
            m_conn.throwError(ins.lastError());
        for (const DepreciationRow &r : m_rows) {
            ins.bindValue(0, base + r.offset);
            ins.bindValue(1, r.nsrid);
            ins.bindValue(2, r.zcid);
            ins.bindValue(3, r.zjrq.toString(QStringLiteral("yyyy-MM-dd")));
            ins.bindValue(4, r.bqzj);
            ins.bindValue(5, r.bqzj_sf);
            ins.bindValue(6, r.yz);
            ins.bindValue(7, r.yz_sf);
            ins.bindValue(8, r.yjsynx);
            ins.bindValue(9, r.yjsynx_sf);
            ins.bindValue(10, r.zcdl);
            ins.bindValue(11, r.zczl);
            if (!ins.exec())
                m_conn.throwError(ins.lastError());
        }
    }
}

void cancelDepreciation(core::Connection &conn, int nsrid)
{
    sqlsrv::runInTransaction(conn, [&] { conn.exec(QStringLiteral("delete from zovo_zc_zjxx where nsrid = ?"), {nsrid}); });
}

QString nothingToDepreciate(core::Connection &conn, int nsrid, int year)
{
    QSqlQuery q = conn.exec(QStringLiteral("select zcbm, rzsj, zcdldm from Zovo_zc_jbxx where nsrid = ? order by rzsj, zcbm"),
                            {nsrid});
    QStringList later;
    bool any = false;
    while (q.next()) {
        any = true;
        const QDate entry = QDate::fromString(q.value(1).toString().left(10), QStringLiteral("yyyy-MM-dd"));
        const QString assetClass = q.value(2).toString().trimmed();
        if (!entry.isValid() || startMonth(entry, year, assetClass) <= 12)
            continue;
        const bool amortised = assetClass == QLatin1String("3") || assetClass == QLatin1String("4");
        const QDate start = amortised ? entry : entry.addMonths(1);
        later << QStringLiteral("资产编码为[%1]的资产%2入账，从%3年%4月起%5。")
                     .arg(q.value(0).toString(), entry.toString(QStringLiteral("yyyy-MM-dd")))
                     .arg(start.year())
                     .arg(start.month())
                     .arg(amortised ? QStringLiteral("摊销") : QStringLiteral("折旧"));
    }
    if (!any)
        return QStringLiteral("没有需要折旧摊销的资产，请先在资产管理中录入资产！");
    QString text = QStringLiteral("%1年度没有需要折旧摊销的资产，未生成折旧摊销数据。").arg(year);
    if (!later.isEmpty())
        // 企业所得税法实施条例 第五十九条、第六十四条: from the month after the asset is put to use.
        text += QStringLiteral("\n固定资产和生产性生物资产从投入使用月份的次月起计提折旧：\n") + later.join(QLatin1Char('\n'));
    return text;
}

} // namespace assets
