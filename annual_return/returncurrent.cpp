#include "returncurrent.h"

#include "dberror.h"
#include "dmsds.h"
#include "returnrun.h"
#include "settlecalc.h"

namespace returnmaster {

namespace {

ReturnCurrency bringInside(int nsrid, int year, const ReturnRebuild &rebuild)
{
    ReturnCurrency out;
    // The return is built from the settlement figures: after a save they are
    // out of date until the calculation has run, and a return built before
    // that would show some lines new and the lines that follow from them old.
    if (ZovoCheckIsCalNstz(nsrid, year) == 0) {
        const QString result = ZovoCalAll(nsrid, year);
        if (result != QLatin1String("ok")) {
            out.calcError = result;
            return out;
        }
    }
    if (ZovoCheckIsCalSbb(nsrid, year) != 0) {
        out.current = true;
        return out;
    }
    if (!rebuild())
        return out;
    // A rebuild may let window messages through: figures saved meanwhile are
    // not in this return, which then stays out of date.
    if (ZovoCheckIsCalNstz(nsrid, year) == 0)
        return out;
    const QString marked = ZovoSetCalParamSbb(nsrid, year);
    if (marked != QLatin1String("0"))
        throw sqlsrv::DbError(marked);
    out.current = true;
    out.rebuilt = true;
    return out;
}

} // namespace

ReturnCurrency bringReturnCurrent(int nsrid, int year, const ReturnRebuild &rebuild)
{
    sqlsrv::SqlConnection *conn = core::DMSds ? core::DMSds->Conn : nullptr;
    if (!conn || !conn->isOpen())
        throw sqlsrv::DbError(QStringLiteral("数据库没有连接"));
    // A current return costs no write lock and no commit: asking reads only.
    if (ZovoCheckIsCalNstz(nsrid, year) != 0 && ZovoCheckIsCalSbb(nsrid, year) != 0) {
        ReturnCurrency out;
        out.current = true;
        return out;
    }
    const bool own = !conn->inTransaction();
    if (own)
        conn->beginTrans();
    try {
        const ReturnCurrency out = bringInside(nsrid, year, rebuild);
        if (own && conn->inTransaction())
            conn->commitTrans();
        return out;
    } catch (...) {
        try {
            if (own && conn->inTransaction())
                conn->rollbackTrans();
        } catch (const std::exception &) {
            // The first error is the one to tell.
        }
        throw;
    }
}

bool rebuildReturn(int nsrid, int year, QString *error, const std::function<void(const QString &)> &progress)
{
    try {
        ReturnRun run(nsrid, year);
        if (progress)
            run.setProgress([&progress](int level, const QString &text) {
                if (level == 1)
                    progress(text);
            });
        run.CalcNssb();
        return true;
    } catch (const sqlsrv::DbError &e) {
        if (error)
            *error = QStringLiteral("生成纳税申报表失败：") + e.message();
    } catch (const std::exception &e) {
        if (error)
            *error = QStringLiteral("生成纳税申报表失败：") + QString::fromUtf8(e.what());
    }
    return false;
}

} // namespace returnmaster
