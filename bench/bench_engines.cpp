// The four speed goals of an office's year at 10,000 firms, on either engine:
// the login dialog shown with its firm list (< 100 ms), the login commit
// (< 300 ms), a workbench save with 30 formulas (< 30 ms) and the annual
// return opened on its main table (< 500 ms); the settlement calculation
// over many firms (the server's median over the embedded engine's: < 1.5);
// then, each in a fresh process
// as a person starts the program, the longest the interface thread went
// without turning from the click on 确定 until the main window is idle
// ("longest gap after OK", no gap over 100 ms), and the annual return
// closed as soon as it shows from the main window. One code for both engines: the
// engine is the test kit's switch (TAXDESK_TEST_ENGINE=embedded|postgresql,
// the server from TAXDESK_TEST_PGSERVER/PGUSER/PGPASSWORD), the year database
// the test kit's (a file in a sandbox, or a database on the server), filled
// by statements both engines run (enginefixture.h).
//
//   bench_engines [firms] [rounds]            the engine of the switch
//   bench_engines --both [firms] [rounds]     each engine in a process of
//                                             its own, figures side by side
//   bench_engines --print-fixture [firms]     the fixture's statements (for
//                                             psql and EXPLAIN ANALYZE)
//
// With TAXDESK_BENCH_TRACE=<file> the embedded run writes every statement of
// each timed step to the file (measure, microseconds, the statement with its
// values): what to try on a server with EXPLAIN ANALYZE.
//
// The server is a throwaway cluster on the same machine:
//
//   scripts/with-postgresql.sh build/bin/bench_engines --both 10000 10
//
// Without a server named (no with-postgresql.sh) the server's column tells why.
// Each figure is min / median / max over the rounds; the machine's load
// (uptime's three figures) is printed as each engine's run starts and ends.

#include "corekit.h"
#include "enginefixture.h"
#include "firstlogin.h"
#include "frm_sds_nssb.h"
#include "login.h"
#include "returnrun.h"
#include "settingsstore.h"
#include "settlecalc.h"
#include "sqlconnection.h"
#include "shellapp.h"
#include "testkit.h"
#include "unzovomain.h"
#include "yeardb.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QLineEdit>
#include <QMap>
#include <QProcess>
#include <QSignalSpy>
#include <QSqlDriver>
#include <QSqlQuery>
#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <sqlite3.h>

using namespace core;

namespace {

// Lines of a measuring run the side-by-side run reads: "@ key|what|goal|v,v,…".
const char kFigure[] = "@ ";
// "@! why" when the engine cannot be measured at all.
const char kNotRun[] = "@! ";

// The statement trace of the embedded engine (TAXDESK_BENCH_TRACE).
FILE *g_trace = nullptr;
QByteArray g_traceLabel;

int traced(unsigned type, void *, void *statement, void *nanoseconds)
{
    if (type != SQLITE_TRACE_PROFILE || !g_trace)
        return 0;
    char *sql = sqlite3_expanded_sql(static_cast<sqlite3_stmt *>(statement));
    QByteArray text(sql ? sql : sqlite3_sql(static_cast<sqlite3_stmt *>(statement)));
    sqlite3_free(sql);
    text.replace('\n', ' ');
    std::fprintf(g_trace, "%s\t%.1f\t%s\n", g_traceLabel.constData(), *static_cast<sqlite3_int64 *>(nanoseconds) / 1000.0,
                 text.constData());
    return 0;
}

// What follows is traced under `label` (the open connection of the year database).
void traceAs(const char *label)
{
    g_traceLabel = label;
    if (!g_trace || testkit::onServer() || !DMSds || !DMSds->Conn || !DMSds->Conn->isOpen())
        return;
    // A line of its own where each sample starts.
    std::fprintf(g_trace, "%s\t-1\t--\n", label);
    const QVariant handle = DMSds->Conn->database().driver()->handle();
    if (qstrcmp(handle.typeName(), "sqlite3*") == 0)
        if (sqlite3 *db = *static_cast<sqlite3 *const *>(handle.constData()))
            sqlite3_trace_v2(db, SQLITE_TRACE_PROFILE, traced, nullptr);
}

QString loadNow()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    const QStringList parts = QString::fromLatin1(f.readLine()).split(QLatin1Char(' '));
    return parts.mid(0, 3).join(QStringLiteral(", "));
}

struct Figures {
    const char *key;
    const char *what;
    const char *goal;
    QList<double> ms;

    void add(double v) { ms << v; }
    QString summary() const
    {
        if (ms.isEmpty())
            return QStringLiteral("—");
        QList<double> s = ms;
        std::sort(s.begin(), s.end());
        return QStringLiteral("%1 / %2 / %3").arg(s.first(), 0, 'f', 1).arg(s.at(s.size() / 2), 0, 'f', 1).arg(s.last(), 0, 'f', 1);
    }
    void print() const
    {
        QStringList v;
        for (double x : ms)
            v << QString::number(x, 'f', 3);
        std::printf("%s%s|%s|%s|%s\n", kFigure, key, what, goal, qPrintable(v.join(QLatin1Char(','))));
        std::printf("  %-46s n=%-3d min/median/max %s ms (goal %s)\n", what, int(ms.size()), qPrintable(summary()), goal);
        std::fflush(stdout);
    }
};

// The firm of the fixture with that number, as the login lists it.
QString firmName(int id)
{
    return QStringLiteral("测试企业%1有限公司").arg(id);
}

// The login dialog shown, timed up to its firm list painted; the dialog is
// left to the caller (nullptr when it lists the wrong firms).
shell::TFrmSdsLogin *showLogin(int firms, double *ms, QString *problem)
{
    traceAs("dialog");
    QElapsedTimer t;
    t.start();
    auto *login = new shell::TFrmSdsLogin();
    login->show();
    QApplication::processEvents();
    *ms = t.nsecsElapsed() / 1e6;
    if (login->firms().size() != firms) {
        *problem = QStringLiteral("the login lists %1 firms of %2 (server box \"%3\")")
                       .arg(login->firms().size())
                       .arg(firms)
                       .arg(login->cxFwq->text());
        freeForm(login);
        return nullptr;
    }
    return login;
}

// One login commit: OK pressed on the dialog with the business type, year
// and firm chosen; the time of OK alone. Negative when refused.
double loginCommit(const char *label, int firms, int type, int year, int firm, QString *problem)
{
    double shownMs = 0;
    traceAs("dialog");
    shell::TFrmSdsLogin *login = showLogin(firms, &shownMs, problem);
    if (!login)
        return -1;
    login->cxYwlx->setCurrentIndex(type);
    login->cxNd->setCurrentIndex(login->cxNd->findText(QString::number(year)));
    login->cxNsr->setCurrentIndex(login->cxNsr->findText(firmName(firm)));
    traceAs(label);
    QElapsedTimer t;
    t.start();
    login->okClicked();
    const double ms = t.nsecsElapsed() / 1e6;
    const bool accepted = GVb_Dlpd && login->result() == QDialog::Accepted && GVs_NsrID == firm;
    freeForm(login);
    if (!accepted) {
        *problem = QStringLiteral("the login of firm %1 (type %2, %3) was refused").arg(firm).arg(type).arg(year);
        return -1;
    }
    return ms;
}

// A figure of the run as a side-by-side table reads it.
struct Parsed {
    QString what, goal;
    QMap<QString, QString> byEngine;   // engine → "min / median / max"
    QMap<QString, QList<double>> values;   // engine → the figures, sorted
};

QString summaryOf(const QString &values)
{
    Figures f{"", "", "", {}};
    for (const QString &v : values.split(QLatin1Char(','), Qt::SkipEmptyParts))
        f.add(v.toDouble());
    return f.summary();
}

// Each engine in a process of its own; then the figures side by side.
int sideBySide(const QStringList &args)
{
    const QStringList engines{QStringLiteral("embedded"), QStringLiteral("postgresql")};
    QList<QString> keys;
    QMap<QString, Parsed> table;
    QMap<QString, QString> why, loads;
    for (const QString &engine : engines) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TAXDESK_TEST_ENGINE"), engine);
        p.setProcessEnvironment(env);
        QString lastError;
        const QString loadBefore = loadNow();
        std::printf("== %s (load %s)\n", qPrintable(engine), qPrintable(loadBefore));
        std::fflush(stdout);
        p.start(QCoreApplication::applicationFilePath(), args);
        p.waitForStarted();
        QString out;
        const auto forwardErrors = [&] {
            p.setReadChannel(QProcess::StandardError);
            while (p.canReadLine()) {
                const QString line = QString::fromUtf8(p.readLine()).trimmed();
                std::fprintf(stderr, "   %s\n", qPrintable(line));
                if (!line.isEmpty() && !line.startsWith(QLatin1String("This plugin does not support"))
                    && !line.startsWith(QLatin1String("QStandardPaths")))
                    lastError = line;
            }
            p.setReadChannel(QProcess::StandardOutput);
        };
        while (p.state() != QProcess::NotRunning) {
            p.waitForReadyRead(1000);
            forwardErrors();
            while (p.canReadLine()) {
                const QString line = QString::fromUtf8(p.readLine()).chopped(1);
                out += line + QLatin1Char('\n');
                if (!line.startsWith(QLatin1String(kFigure)) && !line.startsWith(QLatin1String(kNotRun)))
                    std::printf("   %s\n", qPrintable(line));
                std::fflush(stdout);
            }
        }
        out += QString::fromUtf8(p.readAllStandardOutput());
        forwardErrors();
        if (const QString rest = QString::fromUtf8(p.readAllStandardError()).trimmed(); !rest.isEmpty())
            lastError = rest.section(QLatin1Char('\n'), -1);
        loads[engine] = loadBefore + QStringLiteral(" → ") + loadNow();
        for (const QString &line : out.split(QLatin1Char('\n'))) {
            if (line.startsWith(QLatin1String(kNotRun))) {
                why[engine] += (why[engine].isEmpty() ? QString() : QStringLiteral("; ")) + line.mid(3);
            } else if (line.startsWith(QLatin1String(kFigure))) {
                const QStringList f = line.mid(2).split(QLatin1Char('|'));
                if (f.size() < 4)
                    continue;
                if (!table.contains(f[0])) {
                    keys << f[0];
                    table[f[0]] = Parsed{f[1], f[2], {}, {}};
                }
                table[f[0]].byEngine[engine] = summaryOf(f[3]);
                QList<double> v;
                for (const QString &x : f[3].split(QLatin1Char(','), Qt::SkipEmptyParts))
                    v << x.toDouble();
                std::sort(v.begin(), v.end());
                table[f[0]].values[engine] = v;
            }
        }
        if (why[engine].isEmpty() && (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0))
            why[engine] = QStringLiteral("the run ended early (exit %1): %2").arg(p.exitCode()).arg(lastError);
    }
    // Padded by characters, not bytes (the dash of an empty cell).
    const auto cell = [](const QString &text, int width) { return text.leftJustified(width).toUtf8(); };
    std::printf("\n%s %s", cell(QStringLiteral("ms, min / median / max"), 46).constData(),
                cell(QStringLiteral("goal"), 9).constData());
    for (const QString &e : engines)
        std::printf(" %s", cell(e, 26).constData());
    std::printf(" %s\n", cell(QStringLiteral("server / embedded"), 20).constData());
    for (const QString &k : keys) {
        const Parsed &row = table[k];
        std::printf("%s %s", cell(row.what, 46).constData(), cell(row.goal, 9).constData());
        for (const QString &e : engines)
            std::printf(" %s", cell(row.byEngine.value(e, QStringLiteral("—")), 26).constData());
        // The medians' ratio (and the minima's, what the machine's load
        // disturbs least).
        const QList<double> a = row.values.value(engines[0]), b = row.values.value(engines[1]);
        if (!a.isEmpty() && !b.isEmpty() && a.at(a.size() / 2) > 0 && a.first() > 0)
            std::printf(" %.2f (min %.2f)", b.at(b.size() / 2) / a.at(a.size() / 2), b.first() / a.first());
        std::printf("\n");
    }
    for (const QString &e : engines) {
        std::printf("%s: load (1, 5, 15 min) %s", qPrintable(e), qPrintable(loads[e]));
        if (!why[e].isEmpty())
            std::printf("; not measured in full: %s", qPrintable(why[e]));
        std::printf("\n");
    }
    return 0;
}

// The measuring run on the engine of the test kit's switch.
int measure(int firms, int rounds)
{
    if (const QString why = testkit::engineUnavailable(); !why.isEmpty()) {
        std::printf("%s%s\n", kNotRun, qPrintable(why));
        return 0;
    }
    std::printf("engine: %s, %d firms, %d rounds, load %s\n", testkit::onServer() ? "postgresql" : "embedded", firms, rounds,
                qPrintable(loadNow()));
    testkit::Sandbox sb;
    if (!qEnvironmentVariableIsEmpty("TAXDESK_BENCH_TRACE") && !testkit::onServer())
        g_trace = std::fopen(qgetenv("TAXDESK_BENCH_TRACE").constData(), "w");
    // The server the login names: the office's, from the settings.
    settings::SettingsStore::global().writeString(settings::Root::LocalMachine, QStringLiteral("SOFTWARE\\TaxDesk\\Server"),
                                                  QStringLiteral("Data Source"), sb.server());
    shell::fixFormats();
    shell::registerShellForms();
    sb.boxes.allowAny(1);
    const int year = enginefixture::kYear;
    QElapsedTimer t;
    t.start();
    sb.openYearDb(year);
    std::printf("year database made: %.1f s\n", t.nsecsElapsed() / 1e9);
    t.start();
    try {
        DMSds->Conn->beginTrans();
        for (const QString &sql : enginefixture::statements(firms))
            DMSds->Conn->exec(sql);
        DMSds->Conn->commitTrans();
        // A server's autovacuum would have counted the rows and marked the
        // pages of a database in everyday use; its plans follow the counts.
        if (DMSds->Conn->onServer())
            DMSds->Conn->exec(QStringLiteral("vacuum analyze"));
    } catch (const std::exception &e) {
        std::printf("%sthe fixture could not be written: %s\n", kNotRun, e.what());
        return 1;
    }
    std::printf("fixture of %d firms written: %.1f s; %lld indicator values, %lld return lines\n", firms, t.nsecsElapsed() / 1e9,
                Get_Str_Value(DMSds->Conn, QStringLiteral("ZOVO_SWZBVALUE"), QStringLiteral("count(*)"), QString()).toLongLong(),
                Get_Str_Value(DMSds->Conn, QStringLiteral("ZOVO_2008NSSBBMX"), QStringLiteral("count(*)"), QString()).toLongLong());
    {
        double bytes = QFileInfo(DMSds->Conn->databaseFilePath()).size();
        if (DMSds->Conn->onServer()) {
            QSqlQuery q = DMSds->Conn->exec(QStringLiteral("select pg_database_size(current_database())"));
            bytes = q.next() ? q.value(0).toDouble() : 0;
        }
        const double mb = bytes / 1048576.0;
        std::printf("year database: %.0f MB\n", mb);
    }
    std::fflush(stdout);

    QString problem;
    const auto stop = [&](const char *what) {
        std::printf("%s%s: %s\n", kNotRun, what, qPrintable(problem));
        for (const QString &text : sb.boxes.texts())
            std::printf("   box: %s\n", qPrintable(text));
        std::fflush(stdout);
        return 0;
    };
    // Firms spread over the list.
    QList<int> chosen;
    for (int r = 0; r < rounds; ++r)
        chosen << 1 + (r * 997) % (firms - 1);
    const auto logins = [&]() -> bool {
        // The dialog as the user first sees it, then again with nothing changed.
        Figures shownFirst{"dialog-first", "login dialog shown, first", "< 100", {}};
        Figures shown{"dialog", "login dialog shown", "< 100", {}};
        for (int r = 0; r <= rounds; ++r) {
            double ms = 0;
            shell::TFrmSdsLogin *login = showLogin(firms, &ms, &problem);
            if (!login) {
                shownFirst.print();
                stop("login dialog");
                return false;
            }
            freeForm(login);
            (r == 0 ? shownFirst : shown).add(ms);
        }
        shownFirst.print();
        shown.print();

        // What each showing of the dialog pays on a server before any query:
        // a connection to the year database (login, session set-up).
        Figures connect{"connect", "year database connection opened", "-", {}};
        for (int r = 0; r < rounds; ++r) {
            sqlsrv::SqlConnection other;
            other.setConnectionText(Get_ConnStr(sb.server(), yeardb::databaseNameForYear(year)));
            t.start();
            try {
                other.open();
            } catch (const std::exception &e) {
                problem = QString::fromUtf8(e.what());
                stop("a second connection");
                return false;
            }
            connect.add(t.nsecsElapsed() / 1e6);
        }
        connect.print();

        // Each firm logged in for the year's settlement once (seeding, the
        // settlement's calculation), then again, then for a quarter's prepayment.
        Figures newest{"commit-new", "login commit, first write of the run", "< 300", {}};
        Figures annual{"commit-annual", "login commit, annual (calculation)", "< 300", {}};
        Figures again{"commit-again", "login commit, annual, logged in before", "< 300", {}};
        Figures prepay{"commit-prepay", "login commit, prepayment", "< 300", {}};
        const double first = loginCommit("commit-new", firms, 0, year, firms, &problem);
        if (first < 0) {
            stop("login commit");
            return false;
        }
        newest.add(first);
        for (int firm : std::as_const(chosen)) {
            const double a = loginCommit("commit-annual", firms, 0, year, firm, &problem);
            const double b = a < 0 ? -1 : loginCommit("commit-again", firms, 0, year, firm, &problem);
            const double c = b < 0 ? -1 : loginCommit("commit-prepay", firms, 1, year + 1, firm, &problem);
            if (c < 0) {
                newest.print();
                stop("login commit");
                return false;
            }
            annual.add(a);
            again.add(b);
            prepay.add(c);
        }
        newest.print();
        annual.print();
        again.print();
        prepay.print();
        return true;
    };

    // Where the logins cannot be measured, the later steps still are, on
    // the login state a login leaves: the firm's values seeded as the login
    // seeds them and its settlement calculated.
    const bool loggedIn = logins();
    const auto loginState = [&](int firm) {
        if (loggedIn)
            return true;
        try {
            if (!DMSds->Conn->isOpen() || !DMSds->Conn->connectionText().contains(sb.server())) {
                Init_DB(Get_ConnStr(sb.server(), yeardb::databaseNameForYear(year)));
                QString msg;
                Check_DB_Conn(msg);
                if (msg != QLatin1String("0"))
                    throw std::runtime_error(msg.toStdString());
            }
            DMSds->Conn->exec(QStringLiteral("insert into ZOVO_SWZBVALUE(nsrid, swzbid) select cast(? as integer), id "
                                             "from ZOVO_DM_SWZB where id not in (select swzbid from ZOVO_SWZBVALUE "
                                             "where nsrid = ?)"),
                              {firm, firm});
            GISsnd = year;
            GVs_NsrID = firm;
            GVs_Sykjzk = 1 + firm % 2;
            GVs_Isyj = 0;
            GVb_Dlpd = true;
            const QString calc = ZovoCalAll(firm, year);
            if (calc != QLatin1String("ok"))
                throw std::runtime_error(calc.toStdString());
        } catch (const std::exception &e) {
            problem = QStringLiteral("the login state of firm %1 could not be set: %2").arg(firm).arg(QString::fromUtf8(e.what()));
            return false;
        }
        std::printf("firm %d: login state set as a login leaves it (the login could not be measured)\n", firm);
        return true;
    };

    // The workbench of the generated group for a firm logged in for the
    // year's settlement: an amount saved in the category with 30 formulas.
    Figures save{"workbench-save", "workbench save, 30 formulas", "< 30", {}};
    const int workFirm = chosen.first();
    if (loggedIn ? loginCommit("commit-annual", firms, 0, year, workFirm, &problem) < 0 : !loginState(workFirm))
        return stop("workbench");
    for (int r = 0; r < rounds; ++r) {
        auto *form = new TFrmZovoMain();
        form->ii_ParamId = enginefixture::kGroup;
        AddAppComponent(form);
        traceAs("workbench-open");
        form->show();
        QApplication::processEvents();
        form->DG->setCurrentRow(0);
        for (int k = 0; k < 5; ++k) {
            traceAs("workbench-save");
            t.start();
            form->SaveSwzb(enginefixture::itemId(1, 1 + k), QStringLiteral("zzje"), QString::number(1000.125 + r * 7 + k));
            save.add(t.nsecsElapsed() / 1e6);
        }
        freeForm(form);
    }
    // The first formula's target is the last amount saved in its first item
    // (the item's tax amount and the chained target are nought): each save
    // ran its formulas.
    traceAs("-");
    {
        const double expected = qRound64((1000.125 + (rounds - 1) * 7) * 100) / 100.0;
        QSqlQuery q = DMSds->Conn->exec(QStringLiteral("select zzje from ZOVO_SWZBVALUE where nsrid = ? and swzbid = ?"),
                                        {workFirm, enginefixture::indicatorId(1, 31)});
        const double got = q.next() ? q.value(0).toDouble() : -1;
        std::printf("workbench: the first formula's target of firm %d holds %.2f (by hand %.2f)%s\n", workFirm, got, expected,
                    qAbs(got - expected) < 0.005 ? "" : " — WRONG");
    }
    save.print();

    // The annual return of a firm whose return is current, opened on its main table.
    Figures opened{"return-open", "annual return opened (return current)", "< 500", {}};
    for (int r = 0; r < rounds; ++r) {
        const int firm = chosen.at(r);
        if (!loginState(firm))
            return stop("annual return");
        GVs_NsrID = firm;
        GISsnd = year;
        try {
            traceAs("return-calc");
            returnmaster::ReturnRun run(firm, year);
            run.CalcNssb();
        } catch (const std::exception &e) {
            problem = QString::fromUtf8(e.what());
            opened.print();
            return stop("the return's calculation");
        }
        ZovoSetCalParamSbb(firm, year);
        auto *form = new TFrm_Sds_NSSB();
        form->is_ParamStr = QStringLiteral("51101");
        QSignalSpy done(form, &TFrm_Sds_NSSB::startWorkDone);
        traceAs("return-open");
        t.start();
        form->show();
        if (!done.wait(20000)) {
            problem = QStringLiteral("the return of firm %1 did not open within 20 s").arg(firm);
            delete form;
            opened.print();
            return stop("annual return");
        }
        opened.add(t.nsecsElapsed() / 1e6);
        delete form;
    }
    opened.print();

    // The settlement calculation over many firms, each firm's first as its
    // first login runs it (its values seeded as the login seeds them, not
    // timed): hundreds of statements a firm, each a round trip on a server.
    // The figure the engines are compared by (server / embedded).
    Figures settle{"settle-calc", "settlement calculation, per firm", "ratio<1.5", {}};
    {
        const int calcFirms = qMin(firms - 1, qMax(20, rounds * 10));
        for (int i = 0; i < calcFirms; ++i) {
            const int firm = 1 + (i * 7919 + 13) % (firms - 1);
            try {
                DMSds->Conn->exec(QStringLiteral("insert into ZOVO_SWZBVALUE(nsrid, swzbid) select cast(? as integer), id "
                                                 "from ZOVO_DM_SWZB where id not in (select swzbid from ZOVO_SWZBVALUE "
                                                 "where nsrid = ?)"),
                                  {firm, firm});
            } catch (const std::exception &e) {
                problem = QString::fromUtf8(e.what());
                settle.print();
                return stop("the settlement calculation");
            }
            GISsnd = year;
            GVs_NsrID = firm;
            GVs_Sykjzk = 1 + firm % 2;
            GVs_Isyj = 0;
            GVb_Dlpd = true;
            traceAs("settle-calc");
            t.start();
            const QString calc = ZovoCalAll(firm, year);
            const double ms = t.nsecsElapsed() / 1e6;
            if (calc != QLatin1String("ok")) {
                problem = QStringLiteral("firm %1: %2").arg(firm).arg(calc);
                settle.print();
                return stop("the settlement calculation");
            }
            settle.add(ms);
        }
    }
    settle.print();

    // The start as a person makes it, each in a fresh process on this year
    // database (bench/firstlogin.h): OK pressed as soon as the login lists
    // its firms, the longest the interface thread went without turning from
    // the click until the main window is idle (the packages' checks in the
    // background ended); and the annual return opened from the main window
    // and closed as soon as it shows, until its form is gone.
    traceAs("-");
    Figures gapAfterOk{"gap-after-ok", "longest gap after OK", "< 100", {}};
    Figures closed{"return-close", "annual return closed as it shows", "-", {}};
    Figures closeGap{"return-close-gap", "longest gap after the return's close", "< 100", {}};
    int closesLost = 0;
    for (int r = 0; r < qMin(rounds, 5); ++r) {
        for (const char *mode : {"--first-login", "--close-return"}) {
            QProcess p;
            p.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(mode)});
            if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
                const bool hung = p.state() != QProcess::NotRunning;
                if (hung) {
                    p.kill();
                    p.waitForFinished();
                }
                // A return that stays open keeps its run from ending.
                if (hung && qstrcmp(mode, "--close-return") == 0)
                    ++closesLost;
                else
                    std::printf("the %s run failed (%s, exit code %d): %s\n", mode,
                                hung ? "still running after 120 s" : p.exitStatus() == QProcess::CrashExit ? "crashed" : "ended",
                                p.exitCode(), p.readAllStandardError().constData());
                continue;
            }
            const QStringList f = QString::fromLatin1(p.readAllStandardOutput()).simplified().split(QLatin1Char(' '));
            if (f.size() < 3)
                continue;
            if (qstrcmp(mode, "--first-login") == 0) {
                gapAfterOk.add(f[2].toDouble());
            } else {
                closed.add(f[1].toDouble());
                closeGap.add(f[2].toDouble());
            }
        }
    }
    gapAfterOk.print();
    closed.print();
    closeGap.print();

    // The login dialog's first showing in a program just started, as a
    // person meets it each morning: on a server the sessions not yet open,
    // the year databases not yet looked at. Each in a fresh process.
    Figures firstShown{"dialog-first-start", "login dialog shown, first after the program starts", "< 100", {}};
    for (int r = 0; r < rounds; ++r) {
        QProcess p;
        p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--first-dialog"), QString::number(firms)});
        if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            if (p.state() != QProcess::NotRunning) {
                p.kill();
                p.waitForFinished();
            }
            std::printf("the --first-dialog run failed (exit code %d): %s %s\n", p.exitCode(),
                        p.readAllStandardOutput().constData(), p.readAllStandardError().constData());
            continue;
        }
        firstShown.add(QString::fromLatin1(p.readAllStandardOutput()).trimmed().toDouble());
    }
    firstShown.print();
    if (closesLost > 0)
        std::printf("the return stayed open after its close in %d run(s)\n", closesLost);
    for (const QString &text : sb.boxes.texts())
        std::printf("box: %s\n", qPrintable(text));
    traceAs("-");
    if (g_trace)
        std::fclose(g_trace);
    g_trace = nullptr;
    std::printf("load at the end: %s\n", qPrintable(loadNow()));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The build's program files and catalogue, as the tests find them.
    if (qEnvironmentVariableIsEmpty("TAXDESK_PROGRAM_DIR"))
        qputenv("TAXDESK_PROGRAM_DIR", TAXDESK_BENCH_PROGRAM_DIR);
    if (qEnvironmentVariableIsEmpty("TAXDESK_CATALOGUE_DIR"))
        qputenv("TAXDESK_CATALOGUE_DIR", TAXDESK_BENCH_CATALOGUE_DIR);
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    const bool both = args.value(0) == QLatin1String("--both");
    const bool print = args.value(0) == QLatin1String("--print-fixture");
    if (both || print)
        args.removeFirst();
    const int firms = qMax(2, args.value(0, QStringLiteral("10000")).toInt());
    const int rounds = qMax(1, args.value(1, QStringLiteral("10")).toInt());
    if (print) {
        for (const QString &sql : enginefixture::statements(firms))
            std::printf("%s;\n", qPrintable(sql));
        return 0;
    }
    if (args.value(0) == QLatin1String("--first-dialog")) {
        // The dialog's first showing in this program: printed in ms; exit
        // code 1 when it does not list the firms it should.
        QApplication app(argc, argv);
        desk::ScriptedMessages boxes;   // a box would wait for a person forever
        boxes.allowAny(1);
        double ms = 0;
        QString problem;
        shell::TFrmSdsLogin *login = showLogin(args.value(1).toInt(), &ms, &problem);
        if (!login) {
            std::printf("%s\n", qPrintable(problem));
            return 1;
        }
        freeForm(login);
        std::printf("%.1f\n", ms);
        return 0;
    }
    if (args.value(0) == QLatin1String("--first-login") || args.value(0) == QLatin1String("--close-return")) {
        QApplication app(argc, argv);
        return benchfirstlogin::run(app, args.value(0) == QLatin1String("--close-return"));
    }
    QApplication app(argc, argv);
    if (both)
        return sideBySide({QString::number(firms), QString::number(rounds)});
    return measure(firms, rounds);
}
