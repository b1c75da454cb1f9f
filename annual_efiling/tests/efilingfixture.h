#pragma once
// A year database with one firm and its stored reports, and the e-filing
// client stand-in's database behind its ODBC data source, in one sandbox.

#include "dmsds.h"
#include "filingfixture.h"
#include "filingsettings.h"
#include "handoff.h"
#include "settingsstore.h"
#include "settlecalc.h"
#include "sharedglobals.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QtTest>

namespace efilingtest {

inline QSqlQuery exec(const QString &sql, const QVariantList &params = {})
{
    return core::DMSds->Conn->exec(sql, params);
}

inline QVariant scalar(const QString &sql, const QVariantList &params = {})
{
    QSqlQuery q = exec(sql, params);
    return q.next() ? q.value(0) : QVariant();
}

// The client's taxpayer number, which the firm shares.
inline const QString kTaxpayer = QStringLiteral("110108000000001");

class Fixture {
public:
    explicit Fixture(const efileclient::ClientContents &contents = efileclient::ClientContents()) : client(contents)
    {
        client.sandbox.openYearDb(2008);
        core::GISsnd = 2008;
        core::GVs_NsrID = 1;
        core::GVs_Sykjzk = 1;
        exec(QStringLiteral("insert into ZOVO_DJ_NSRXX (NSRID, NSRSBH, NSRMC, SYKJZD_DM) values (1, ?, ?, 1)"),
             {kTaxpayer, QStringLiteral("北京示例科技有限公司")});
    }
    ~Fixture() { core::shutdownDataModule(); }

    testkit::Sandbox &sb() { return client.sandbox; }

    // The firm's annual return: the main table and schedule 1 with two lines
    // each, marked current as a rebuild after the calculation leaves it.
    void storeReturn(const QString &name = QStringLiteral("北京示例科技有限公司"),
                     const QString &start = QStringLiteral("2008-01-01"))
    {
        QCOMPARE(ZovoCalAll(1, 2008), QStringLiteral("ok"));
        for (int bbid : {51101, 51106}) {
            exec(QStringLiteral("insert into ZOVO_2008NSSBB (NSRID, SSND, BBID, SBBH, BBLX, SSQR, SSZR, V1, V2) "
                                "values (1, 2008, ?, 7, '511', ?, '2008-12-31', ?, ?)"),
                 {bbid, start, kTaxpayer, name});
            exec(QStringLiteral("insert into ZOVO_2008NSSBBMX (NSRID, SSND, BBID, SBBH, BBLX, XH, V1) values "
                                "(1, 2008, ?, 7, '511', 1, '100000'), (1, 2008, ?, 7, '511', 2, '2500.5')"),
                 {bbid, bbid});
        }
        QCOMPARE(ZovoSetCalParamSbb(1, 2008), QStringLiteral("0"));
    }
    // The related-party report's cover.
    void storeRelatedParty()
    {
        exec(QStringLiteral("insert into Zovo_2008glywbb (nsrid, ssnd, bbid, sbbh, v1, v2, v3, v4, v5, v6) values "
                            "(1, 2008, 601, 1, ?, '北京示例科技有限公司', '2008', '20080101', '20081231', '2009-03-01')"),
             {kTaxpayer});
    }
    // The client's install folder with its program, for the hand-off.
    QString installClient()
    {
        const QString folder = sb().root() + QStringLiteral("/client");
        const QString program = filingdb::clientProgram(folder);
        QDir().mkpath(QFileInfo(program).path());
        QFile f(program);
        f.open(QIODevice::WriteOnly);
        f.write("#!/bin/sh\n");
        f.close();
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
        settings::SettingsStore::global().writeString(settings::Root::LocalMachine, filingdb::kClientKey,
                                                      filingdb::kWorkPathValue, folder);
        return program;
    }
    QString handedOff(const QString &name) const
    {
        return settings::SettingsStore::global().readString(settings::Root::LocalMachine, filingdb::kHandoffKey, name);
    }

    ClientFixture client;
};

} // namespace efilingtest
