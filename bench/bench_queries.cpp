// The query layer on a year database with 100,000 rows: reading a dataset,
// writing pending inserts through ADO_Trans, and many single-value lookups.
//
//   bench_queries [rows] [lookups]

#include "corekit.h"
#include "datafolder.h"
#include "yeardb.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>

using namespace core;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
    const int lookups = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 10000;

    QTemporaryDir dir;
    qputenv("TAXDESK_SETTINGS", (dir.path() + QStringLiteral("/settings.reg")).toUtf8());
    QString error;
    if (!yeardb::buildYearDatabase(yeardb::defaultCatalogueDir(), dir.path(), 2008, true, &error)) {
        std::fprintf(stderr, "cannot build the year database: %s\n", qPrintable(error));
        return 1;
    }
    Init_DB(Get_ConnStr(dir.path(), QStringLiteral("KOVA_ZOVO")));
    QString msg;
    Check_DB_Conn(msg);
    if (msg != QLatin1String("0")) {
        std::fprintf(stderr, "%s\n", qPrintable(msg));
        return 1;
    }
    Dataset exec;
    ADO_Exec(exec, QStringLiteral("create table BENCH (id integer primary key, nsrid integer, code text, name text, amount real)"));

    QElapsedTimer t;
    // Pending inserts written in one transaction.
    Dataset w;
    ADO_Open(w, QStringLiteral("select * from BENCH"));
    t.start();
    for (int i = 1; i <= rows; ++i) {
        w.append();
        w.setValue(QStringLiteral("id"), i);
        w.setValue(QStringLiteral("nsrid"), i % 300);
        w.setValue(QStringLiteral("code"), QStringLiteral("C%1").arg(i, 6, 10, QLatin1Char('0')));
        w.setValue(QStringLiteral("name"), QStringLiteral("项目%1").arg(i));
        w.setValue(QStringLiteral("amount"), i * 1.25);
    }
    const qint64 fillMs = t.restart();
    QString err;
    if (!ADO_Trans(DMSds->Conn, {&w}, QString(), false, 1, err)) {
        std::fprintf(stderr, "write failed: %s\n", qPrintable(err));
        return 1;
    }
    const qint64 writeMs = t.restart();

    // Reading every row into a dataset.
    Dataset r;
    ADO_Open(r, QStringLiteral("select * from BENCH"));
    double sum = 0;
    for (r.first(); !r.eof(); r.next())
        sum += r.asFloat(QStringLiteral("amount"));
    const qint64 readMs = t.restart();

    // Changing every row and writing the updates.
    for (r.first(); !r.eof(); r.next())
        r.setValue(QStringLiteral("amount"), r.asFloat(QStringLiteral("amount")) + 1);
    t.restart();
    if (!ADO_Trans(DMSds->Conn, {&r}, QString(), false, 1, err)) {
        std::fprintf(stderr, "update failed: %s\n", qPrintable(err));
        return 1;
    }
    const qint64 updateMs = t.restart();

    // Single-value lookups by key.
    QString last;
    for (int i = 0; i < lookups; ++i)
        last = Get_Str_Value(DMSds->Conn, QStringLiteral("BENCH"), QStringLiteral("name"), QStringLiteral("id=?"), {1 + (i * 7919) % rows});
    const qint64 lookupMs = t.elapsed();

    auto perSecond = [](int n, qint64 ms) { return ms > 0 ? n * 1000.0 / ms : 0.0; };
    std::printf("rows %d, lookups %d (checksum %.2f, %s)\n", rows, lookups, sum, qPrintable(last));
    std::printf("appending pending rows   %6lld ms  %10.0f rows/s\n", fillMs, perSecond(rows, fillMs));
    std::printf("ADO_Trans inserts        %6lld ms  %10.0f rows/s\n", writeMs, perSecond(rows, writeMs));
    std::printf("dataset read             %6lld ms  %10.0f rows/s\n", readMs, perSecond(rows, readMs));
    std::printf("ADO_Trans updates        %6lld ms  %10.0f rows/s\n", updateMs, perSecond(rows, updateMs));
    std::printf("Get_Str_Value lookups    %6lld ms  %10.0f lookups/s\n", lookupMs, perSecond(lookups, lookupMs));
    shutdownDataModule();
    return 0;
}
