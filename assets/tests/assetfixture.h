#pragma once
// Small helpers that put assets, their change records, workloads and
// depreciation months straight into the year database of a test, and open
// the asset card and type into it as a person does.

#include "dmsds.h"
#include "frm_zc_zcwh.h"
#include "sharedglobals.h"
#include "testkit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QPushButton>
#include <QLineEdit>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QtTest>
#include <QString>
#include <QVariant>
#include <memory>

namespace assetfixture {

// A sandbox with the 2008 year database open and `firm` logged in.
inline std::unique_ptr<testkit::Sandbox> openSandbox(int firm)
{
    auto sb = std::make_unique<testkit::Sandbox>();
    sb->openYearDb(2008);
    core::GISsnd = 2008;
    core::GVs_NsrID = firm;
    return sb;
}

inline void closeSandbox(std::unique_ptr<testkit::Sandbox> &sb)
{
    core::shutdownDataModule();
    sb.reset();
}

inline QSqlQuery exec(const QString &sql, const QVariantList &params = {})
{
    return core::DMSds->Conn->exec(sql, params);
}

inline QVariant scalar(const QString &sql, const QVariantList &params = {})
{
    QSqlQuery q = exec(sql, params);
    return q.next() ? q.value(0) : QVariant();
}

// The rows of a query as one text, columns joined by ":" and rows by "|":
// what a table held, to compare with what it holds after a refused save.
inline QString rowsText(const QString &sql, const QVariantList &params = {})
{
    QSqlQuery q = exec(sql, params);
    QStringList rows;
    while (q.next()) {
        QStringList columns;
        for (int i = 0; i < q.record().count(); ++i)
            columns << q.value(i).toString();
        rows << columns.join(QLatin1Char(':'));
    }
    return rows.join(QLatin1Char('|'));
}

inline void clearAssets()
{
    for (const char *t : {"Zovo_zc_jbxx", "Zovo_zc_bdxx", "zovo_zc_zjxx", "Zovo_zc_gzl"})
        exec(QStringLiteral("delete from %1").arg(QLatin1String(t)));
}

// The figures of one side of an addition or change record.
struct Side {
    QString method;
    double yz = 0, ljzj = 0, czl = 0, yjsynx = 0;
    qint64 yzjqj = 0;
};

// A change record of kind `kind` for asset `zcid`; becomes its latest record.
inline int addRecord(int zcid, const QString &kind, const QString &date, double sl, const QString &subclass,
                     const Side &book, const Side &tax)
{
    const int id = scalar(QStringLiteral("select coalesce(max(id),0)+1 from Zovo_zc_bdxx")).toInt();
    exec(QStringLiteral("insert into Zovo_zc_bdxx (id, zcid, bdrq, Bdfsdm, zcxldm, ljzjff, ljzjff_sf, sl, yz, yz_sf, "
                        "ljzj, ljzj_sf, czl, czl_sf, yjsynx, yjsynx_sf, yzjqj, yzjqj_sf) "
                        "values (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
         {id, zcid, date, kind, subclass, book.method, tax.method, sl, book.yz, tax.yz, book.ljzj, tax.ljzj, book.czl,
          tax.czl, book.yjsynx, tax.yjsynx, book.yzjqj, tax.yzjqj});
    exec(QStringLiteral("update Zovo_zc_jbxx set zhbdid = ? where zcid = ?"), {id, zcid});
    return id;
}

// A card with its addition record dated on the entry date.
inline int addAsset(int nsrid, const QString &code, const QString &assetClass, const QString &entry, double sl,
                    const Side &book, const Side &tax, const QString &subclass = QStringLiteral("101"))
{
    const int zcid = scalar(QStringLiteral("select coalesce(max(zcid),0)+1 from Zovo_zc_jbxx")).toInt();
    exec(QStringLiteral("insert into Zovo_zc_jbxx (zcid, nsrid, zcbm, zcmc, zcdldm, rzsj) values (?,?,?,?,?,?)"),
         {zcid, nsrid, code, code + QStringLiteral("名称"), assetClass, entry});
    const int id = addRecord(zcid, QStringLiteral("1"), entry, sl, subclass, book, tax);
    exec(QStringLiteral("update Zovo_zc_jbxx set bdid = ? where zcid = ?"), {id, zcid});
    return zcid;
}

inline void addWorkload(int nsrid, int zcid, const QString &date, double gzl, double gzl_sf)
{
    const int id = scalar(QStringLiteral("select coalesce(max(id),0)+1 from Zovo_zc_gzl")).toInt();
    exec(QStringLiteral("insert into Zovo_zc_gzl (id, nsrid, zcid, zjrq, gzl, gzl_sf) values (?,?,?,?,?,?)"),
         {id, nsrid, zcid, date, gzl, gzl_sf});
}

inline void addDepreciationMonth(int nsrid, int zcid, const QString &date)
{
    const int id = scalar(QStringLiteral("select coalesce(max(id),0)+1 from zovo_zc_zjxx")).toInt();
    exec(QStringLiteral("insert into zovo_zc_zjxx (id, nsrid, zcid, zjrq, bqzj, bqzj_sf) values (?,?,?,?,1,1)"),
         {id, nsrid, zcid, date});
}

// The asset card in `mode` ("Add", "Update", "biandong", "ck") on asset
// `zcid`, listing the assets of `firm`, shown.
inline TFrm_zc_zcwh *openCard(int firm, const QString &mode, int zcid = 0)
{
    auto *card = core::newForm<TFrm_zc_zcwh>();
    card->is_Mode = mode;
    card->ii_Zcid = zcid;
    card->is_ListFilter = QStringLiteral("where nsrid=%1  order by zcbm ").arg(firm);
    card->show();
    return card;
}

// Types `text` into a field of the card and leaves it.
inline void type(TFrm_zc_zcwh *card, const QString &field, const QString &text)
{
    QLineEdit *e = card->edit(field);
    QVERIFY2(e, qPrintable(field));
    e->setText(text);
    emit e->editingFinished();
}

// An asset entered on its card as a person enters it and saved (the caller
// expects the card's boxes): `code`, `name`, the entry date, the book value
// and life as typed, the quantity; a fixed asset of sub-class 102 (ten years
// at least) unless another class is chosen (its first sub-class).
struct Entry {
    QString code, name;
    QDate entry;
    QString value = QStringLiteral("12,000");
    QString life = QStringLiteral("10");
    QString quantity = QStringLiteral("1");
    int assetClass = 1;
    QString model, unit;
};
inline void enterOnCard(int firm, const Entry &e)
{
    TFrm_zc_zcwh *card = openCard(firm, QStringLiteral("Add"));
    card->Chk_AutoAdd->setChecked(false);
    card->Cmb_zcdl->setCurrentIndex(e.assetClass - 1);
    emit card->Cmb_zcdl->activated(e.assetClass - 1);
    if (e.assetClass == 1)
        card->Cmb_zcxl->setCurrentIndex(card->Cmb_zcxl->findData(QStringLiteral("102")));
    card->Date_rzsj->setDate(e.entry);
    type(card, QStringLiteral("zcbm"), e.code);
    type(card, QStringLiteral("zcmc"), e.name);
    type(card, QStringLiteral("ggxh"), e.model);
    type(card, QStringLiteral("jldw"), e.unit);
    type(card, QStringLiteral("sl"), e.quantity);
    type(card, QStringLiteral("yz"), e.value);
    type(card, QStringLiteral("yjsynx"), e.life);
    card->LSave->click();
    core::freeForm(card);
}

} // namespace assetfixture
