#include "workbenchpage.h"

#include "dataset.h"
#include "queries.h"
#include "sharedglobals.h"

using namespace core;

namespace settle {

QStringList catalogueList(const QString &text, int entries)
{
    QStringList out;
    QString rest = text;
    for (int i = 0; i < entries; ++i) {
        const int comma = rest.indexOf(QLatin1Char(','));
        out << (comma < 0 ? rest : rest.left(comma));
        rest = comma < 0 ? QString() : rest.mid(comma + 1, 255);
    }
    return out;
}

QVector<SwzbFlRow> readCategoryRows(int group, int mxlb, WorkbenchHost *host)
{
    // Every value in the text is an integer of the login state or the opener.
    const QString sql = QStringLiteral("select * from ZOVO_DM_SWZBFL  where Menuxlid = ") + QString::number(group)
        + QStringLiteral("   and Dis = 1 ") + QStringLiteral("   and SyKjzd in(0, ") + QString::number(GVs_Sykjzk)
        + QStringLiteral(")") + QStringLiteral("   and nd = ") + QString::number(GISsnd)
        + QStringLiteral("   and MXLB = ") + QString::number(mxlb) + QStringLiteral(" order by xh, id");
    host->addTrace(sql);
    Dataset q;
    ADO_Open(q, sql);
    QVector<SwzbFlRow> rows;
    rows.reserve(q.recordCount());
    for (q.first(); !q.eof(); q.next()) {
        SwzbFlRow r;
        r.id = int(q.asInteger(QStringLiteral("id")));
        r.menuxlid = int(q.asInteger(QStringLiteral("Menuxlid")));
        r.mxlb = int(q.asInteger(QStringLiteral("MXLB")));
        r.parentId = int(q.asInteger(QStringLiteral("ParentId")));
        r.xh = int(q.asInteger(QStringLiteral("xh")));
        r.mc = q.asString(QStringLiteral("mc"));
        r.dismc = q.asString(QStringLiteral("dismc"));
        r.jmlx = int(q.asInteger(QStringLiteral("jmlx")));
        r.col = q.asString(QStringLiteral("Col"));
        r.colTitle = q.asString(QStringLiteral("ColTitle"));
        r.colWidth = q.asString(QStringLiteral("ColWidth"));
        r.isCwqs = int(q.asInteger(QStringLiteral("IsCwqs")));
        r.isTbsm = int(q.asInteger(QStringLiteral("IsTbsm")));
        r.xssm = int(q.asInteger(QStringLiteral("Xssm")));
        r.sm = q.asString(QStringLiteral("sm"));
        r.bplName = q.asString(QStringLiteral("BplName"));
        r.formName = q.asString(QStringLiteral("formName"));
        r.isParam = int(q.asInteger(QStringLiteral("IsParam")));
        r.paramValue = q.asString(QStringLiteral("ParamValue"));
        rows << r;
    }
    return rows;
}

} // namespace settle
