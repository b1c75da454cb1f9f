// Speed of the report layer on generated ledger data: loading records and
// showing the viewer, scrolling, and the PDF and Excel exports.
// Run: report_bench TEMPLATE (the example template of the tests serves).

#include "report.h"
#include "reportoutput.h"
#include "reportviewer.h"

#include <QApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>
#include <cstdio>

using namespace reporting;

namespace {

// Appends count ledger records. pzid cycles 0 to 3, and the date steps through 365 days from
// 2008-01-01. The debit follows (i % 3 - 1) × 1234.5: i = 3 gives -1234.5, i = 4 gives 0, i = 5
// gives 1234.5. Credit is i × 0.5 and the balance is i × 10.
void fetchLines(Report &r, int count)
{
    RecordSet &rs = r.records();
    for (int i = 0; i < count; ++i) {
        rs.append();
        rs.setValue(QStringLiteral("pzid"), i % 4);
        rs.setValue(QStringLiteral("rq"), QDate(2008, 1, 1).addDays(i % 365));
        rs.setValue(QStringLiteral("zy"), QStringLiteral("购入原材料，发票号%1").arg(i));
        rs.setValue(QStringLiteral("jffse"), (i % 3 - 1) * 1234.5);
        rs.setValue(QStringLiteral("dffse"), i * 0.5);
        rs.setValue(QStringLiteral("ye"), i * 10.0);
        // Each record is posted, which makes it pass through any before-post handler set on the
        // report.
        rs.post();
    }
}

// The fetch handler captures count by value, so each report fills its own number of records when
// fetched.
void wire(Report &r, int count)
{
    r.setFetchHandler([count](Report &rep) { fetchLines(rep, count); });
    // A null Checked first becomes -4, then any record with pzid at most 0 is set to 0. Every
    // fourth record (i % 4 == 0) therefore ends with Checked 0, because the second test overrides
    // the first.
    r.setBeforePostHandler([](RecordSet &rs) {
        if (rs.isNull(QStringLiteral("Checked")))
            rs.setValue(QStringLiteral("Checked"), -4);
        if (rs.asInteger(QStringLiteral("pzid")) <= 0)
            rs.setValue(QStringLiteral("Checked"), 0);
    });
    // The debit box turns red for negative debits, which is every record with i % 3 == 0, and
    // black otherwise.
    r.setRowFormatHandler([](RowFormat &f) {
        if (CellStyle *c = f.box(QStringLiteral("FieldBox_jffse")))
            c->textColour = f.value(QStringLiteral("jffse")).toDouble() < 0 ? QColor(Qt::red) : QColor(Qt::black);
    });
}

// Converts nanoseconds to fractional milliseconds, finer than elapsed() gives.
double ms(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // A missing template exits with 2, while load failures below exit with 1.
    if (argc < 2) {
        std::fprintf(stderr, "usage: report_bench TEMPLATE\n");
        return 2;
    }
    const QString templ = QString::fromLocal8Bit(argv[1]);
    QTemporaryDir dir;

    {   // 100,000 records through the fetch event, then the viewer shown.
        Report r;
        if (!r.loadFromFile(templ)) {
            std::fprintf(stderr, "%s\n", qPrintable(r.errorString()));
            return 1;
        }
        wire(r, 100000);
        ReportViewer v;
        v.setReport(&r);
        v.resize(1000, 700);
        QElapsedTimer t;
        t.start();
        v.start();
        v.show();
        // Pending show and paint events run before the time is read, so the figure includes the
        // first display.
        app.processEvents();
        std::printf("fetch 100,000 records + show viewer: %.0f ms\n", ms(t));
        t.restart();
        QScrollBar *bar = v.grid()->verticalScrollBar();
        // Steps 0 to 50 give 51 positions. Multiplying before dividing keeps the early steps from
        // truncating to zero: a maximum of 1000 at step 25 gives 500.
        for (int step = 0; step <= 50; ++step) {
            bar->setValue(bar->maximum() * step / 50);
            // repaint paints at once instead of queuing an update, so each step's drawing falls
            // inside the timing.
            v.grid()->viewport()->repaint();
        }
        std::printf("scroll 100,000 records, 51 repaints: %.0f ms (%.1f ms each)\n", ms(t), ms(t) / 51);
    }
    {   // 100,000 records from an SQLite query.
        // A named connection leaves any default connection untouched. It is removed after the
        // block ends, once the database, query and report using it are gone.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench"));
        db.setDatabaseName(dir.filePath(QStringLiteral("bench.db")));
        db.open();
        QSqlQuery q(db);
        q.exec(QStringLiteral("create table l (pzid integer, rq text, zy text, jffse real, dffse real, ye real)"));
        // One transaction wraps all 100,000 inserts. Dates cycle through 2008-01-01 to 2008-01-28,
        // with the day padded to two digits.
        db.transaction();
        q.prepare(QStringLiteral("insert into l values (?, ?, ?, ?, ?, ?)"));
        for (int i = 0; i < 100000; ++i) {
            q.addBindValue(i % 4);
            q.addBindValue(QStringLiteral("2008-01-%1").arg(i % 28 + 1, 2, 10, QLatin1Char('0')));
            q.addBindValue(QStringLiteral("购入原材料，发票号%1").arg(i));
            q.addBindValue((i % 3 - 1) * 1234.5);
            q.addBindValue(i * 0.5);
            q.addBindValue(i * 10.0);
            q.exec();
        }
        db.commit();
        Report r;
        r.loadFromFile(templ);
        // With a count of 0 the fetch handler adds nothing, so the rows come only from the bound
        // query.
        wire(r, 0);
        r.bindQuery(QStringLiteral("select * from l"), db);
        ReportViewer v;
        v.setReport(&r);
        v.resize(1000, 700);
        QElapsedTimer t;
        t.start();
        v.start();
        v.show();
        app.processEvents();
        std::printf("query 100,000 records (SQLite) + show viewer: %.0f ms\n", ms(t));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench"));
    // Exports are timed at 1,000 and 10,000 records. Each size writes to the same two files.
    for (int rows : {1000, 10000}) {
        Report r;
        r.loadFromFile(templ);
        wire(r, rows);
        // Called before the timer starts, so its time is not counted in the export figures.
        r.requery();
        QElapsedTimer t;
        t.start();
        QString error;
        // A failed export prints its error, but the time is still reported.
        if (!exportPdf(r, dir.filePath(QStringLiteral("b.pdf")), &error))
            std::fprintf(stderr, "%s\n", qPrintable(error));
        std::printf("PDF export of %d records: %.0f ms\n", rows, ms(t));
        t.restart();
        if (!exportExcel(r, dir.filePath(QStringLiteral("b.xlsx")), {}, &error))
            std::fprintf(stderr, "%s\n", qPrintable(error));
        std::printf("Excel export of %d records: %.0f ms\n", rows, ms(t));
    }
    return 0;
}
