// The query layer on a year database with 100,000 rows: reading a dataset,
// writing pending inserts through ADO_Trans, and many single-value lookups;
// each beside the same work done with the database engine's own C interface
// on the same file in the same run (a table of its own, the same rows, one
// prepared statement), and the ratio of the two.
// Goal: the dataset's batched write at least half as fast as the C interface.
//
//   bench_queries [rows] [lookups]

#include "corekit.h"
#include "datafolder.h"
#include "yeardb.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>
#include <sqlite3.h>

using namespace core;

namespace {

struct NativeFigures {
    bool ok = false;
    double insertMs = 0, readMs = 0, updateMs = 0, lookupMs = 0;
    double sum = 0;
};

bool check(sqlite3 *db, int rc, const char *what)
{
    if (rc == SQLITE_OK || rc == SQLITE_DONE || rc == SQLITE_ROW)
        return true;
    std::fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(db));
    return false;
}

// The rows of the dataset's run written, read, updated and looked up with one
// prepared statement each, in one transaction each, as a careful C program would.
NativeFigures nativeRun(const QString &file, int rows, int lookups)
{
    NativeFigures f;
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(file));
        return f;
    }
    sqlite3_busy_timeout(db, 5000);
    sqlite3_exec(db, "create table BENCH_C (id integer primary key, nsrid integer, code text, name text, amount real)",
                 nullptr, nullptr, nullptr);
    QElapsedTimer t;
    sqlite3_stmt *s = nullptr;
    bool ok = true;

    // The texts are made beforehand, as the dataset's rows are filled before its write is timed.
    QVector<QByteArray> codes, names;
    for (int i = 1; i <= rows; ++i) {
        codes.append(QStringLiteral("C%1").arg(i, 6, 10, QLatin1Char('0')).toUtf8());
        names.append(QStringLiteral("项目%1").arg(i).toUtf8());
    }
    t.start();
    sqlite3_exec(db, "begin immediate", nullptr, nullptr, nullptr);
    sqlite3_prepare_v2(db, "insert into BENCH_C (id, nsrid, code, name, amount) values (?, ?, ?, ?, ?)", -1, &s, nullptr);
    for (int i = 1; i <= rows && ok; ++i) {
        const QByteArray &code = codes[i - 1];
        const QByteArray &name = names[i - 1];
        sqlite3_bind_int(s, 1, i);
        sqlite3_bind_int(s, 2, i % 300);
        sqlite3_bind_text(s, 3, code.constData(), int(code.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(s, 4, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        sqlite3_bind_double(s, 5, i * 1.25);
        ok = check(db, sqlite3_step(s), "insert");
        sqlite3_reset(s);
    }
    sqlite3_finalize(s);
    ok = ok && check(db, sqlite3_exec(db, "commit", nullptr, nullptr, nullptr), "commit");
    f.insertMs = t.nsecsElapsed() / 1e6;

    // Every row read into memory, as the dataset holds it.
    t.restart();
    struct Row { qint64 id, nsrid; QString code, name; double amount; };
    QVector<Row> read;
    sqlite3_prepare_v2(db, "select id, nsrid, code, name, amount from BENCH_C", -1, &s, nullptr);
    while (sqlite3_step(s) == SQLITE_ROW)
        read.append({sqlite3_column_int64(s, 0), sqlite3_column_int64(s, 1),
                     QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, 2))),
                     QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, 3))),
                     sqlite3_column_double(s, 4)});
    sqlite3_finalize(s);
    for (const Row &r : read)
        f.sum += r.amount;
    f.readMs = t.nsecsElapsed() / 1e6;

    t.restart();
    sqlite3_exec(db, "begin immediate", nullptr, nullptr, nullptr);
    sqlite3_prepare_v2(db, "update BENCH_C set amount = ? where id = ?", -1, &s, nullptr);
    for (const Row &r : read) {
        sqlite3_bind_double(s, 1, r.amount + 1);
        sqlite3_bind_int64(s, 2, r.id);
        ok = ok && check(db, sqlite3_step(s), "update");
        sqlite3_reset(s);
    }
    sqlite3_finalize(s);
    ok = ok && check(db, sqlite3_exec(db, "commit", nullptr, nullptr, nullptr), "commit");
    f.updateMs = t.nsecsElapsed() / 1e6;

    t.restart();
    QString last;
    sqlite3_prepare_v2(db, "select name from BENCH_C where id = ?", -1, &s, nullptr);
    for (int i = 0; i < lookups; ++i) {
        sqlite3_bind_int(s, 1, 1 + (i * 7919) % rows);
        if (sqlite3_step(s) == SQLITE_ROW)
            last = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, 0)));
        sqlite3_reset(s);
    }
    sqlite3_finalize(s);
    f.lookupMs = t.nsecsElapsed() / 1e6;
    sqlite3_exec(db, "drop table BENCH_C", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    f.ok = ok;
    return f;
}

} // namespace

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

    // The same work through the C interface, on a second connection to the same file.
    const NativeFigures native = nativeRun(DMSds->Conn->databaseFilePath(), rows, lookups);
    if (!native.ok)
        return 1;

    auto perSecond = [](int n, double ms) { return ms > 0 ? n * 1000.0 / ms : 0.0; };
    auto line = [&](const char *what, int n, double ms, double nativeMs, const char *unit) {
        std::printf("%-24s %8.1f ms %10.0f %s   C interface %8.1f ms %10.0f %s   ratio %.2f\n", what, ms,
                    perSecond(n, ms), unit, nativeMs, perSecond(n, nativeMs), unit, ms > 0 ? nativeMs / ms : 0.0);
    };
    std::printf("rows %d, lookups %d (checksum %.2f / %.2f, %s)\n", rows, lookups, sum, native.sum, qPrintable(last));
    std::printf("appending pending rows   %6lld ms  %10.0f rows/s\n", fillMs, perSecond(rows, double(fillMs)));
    line("ADO_Trans inserts", rows, double(writeMs), native.insertMs, "rows/s");
    line("dataset read", rows, double(readMs), native.readMs, "rows/s");
    line("ADO_Trans updates", rows, double(updateMs), native.updateMs, "rows/s");
    line("Get_Str_Value lookups", lookups, double(lookupMs), native.lookupMs, "lookups/s");
    std::printf("goal: ADO_Trans inserts at least 0.5 of the C interface\n");
    shutdownDataModule();
    return 0;
}
