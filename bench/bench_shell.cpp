// The shell on a year database holding the catalogue and 300 firms (10,000
// for an accounting firm's year: `bench_shell 10000`): the login dialog
// shown with its firm list, the login commit (a prepayment login, which runs
// no settlement calculation, and an annual login with it) and the switch
// between the main window's tabs. With TAXDESK_SLOW_DISK set (see
// slowdisk.h) the syncs of each login commit are counted.
// Goals: the dialog shown under 100 ms; at most one commit per login.
//
//   bench_shell [firms] [rounds]

#include "corekit.h"
#include "login.h"
#include "mainwindow.h"
#include "scriptedmessages.h"
#include "settingsstore.h"
#include "shellapp.h"
#include "slowdisk.h"
#include "yeardb.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

using namespace core;

namespace {

struct Figures {
    QVector<double> ms;
    void add(double v) { ms.append(v); }
    void print(const char *what) const
    {
        QVector<double> s = ms;
        std::sort(s.begin(), s.end());
        double sum = 0;
        for (double v : s)
            sum += v;
        std::printf("%-34s n=%-4d mean %7.2f ms  median %7.2f ms  max %7.2f ms\n", what, int(s.size()),
                    s.isEmpty() ? 0.0 : sum / s.size(), s.isEmpty() ? 0.0 : s[s.size() / 2], s.isEmpty() ? 0.0 : s.last());
    }
};

QVector<long long> g_syncsPerLogin;
QVector<long long> g_commitsPerLogin;

// One login commit of `firm` (its position in the list) for a business type; the time of OK alone.
double commit(int type, const QString &year, const QString &firm)
{
    auto *login = new shell::TFrmSdsLogin();
    login->show();
    login->cxYwlx->setCurrentIndex(type);
    login->cxNd->setCurrentIndex(login->cxNd->findText(year));
    login->cxNsr->setCurrentIndex(login->cxNsr->findText(firm));
    const long long syncs = slowdisk::syncs();
    const long long commits = slowdisk::commits();
    QElapsedTimer t;
    t.start();
    login->okClicked();
    const double ms = t.nsecsElapsed() / 1e6;
    g_syncsPerLogin.append(slowdisk::syncs() - syncs);
    g_commitsPerLogin.append(slowdisk::commits() - commits);
    if (!GVb_Dlpd || login->result() != QDialog::Accepted)
        std::fprintf(stderr, "login of %s refused\n", qPrintable(firm));
    freeForm(login);
    return ms;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int firms = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 300;
    const int rounds = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 20;
    if (slowdisk::installFromEnvironment())
        std::printf("slow disk: %d ms per sync\n", slowdisk::delayMs());

    QTemporaryDir dir;
    qputenv("TAXDESK_SETTINGS", (dir.path() + QStringLiteral("/settings.ini")).toUtf8());
    settings::SettingsStore::resetDefault();
    settings::SettingsStore::global().writeString(settings::Root::LocalMachine, QStringLiteral("SOFTWARE\\TaxDesk\\Server"),
                                                  QStringLiteral("DataFolder"), dir.path());
    QString error;
    if (!yeardb::buildYearDatabase(yeardb::defaultCatalogueDir(), dir.path(), 2009, true, &error)) {
        std::fprintf(stderr, "cannot build the year database: %s\n", qPrintable(error));
        return 1;
    }
    shell::fixFormats();
    shell::registerShellForms();
    desk::ScriptedMessages boxes;
    boxes.allowAny(1);

    Init_DB(Get_ConnStr(QStringLiteral("."), QStringLiteral("KOVA_ZOVO2009")));
    QString msg;
    Check_DB_Conn(msg);
    if (msg != QLatin1String("0")) {
        std::fprintf(stderr, "%s\n", qPrintable(msg));
        return 1;
    }
    // 300 firms, every one but the last logged in before (its indicator and fact rows exist).
    Connection *c = DMSds->Conn;
    c->beginTrans();
    for (int id = 1; id <= firms; ++id)
        c->exec(QStringLiteral("insert into ZOVO_DJ_NSRXX(NSRID,NSRSBH,NSRMC,SYKJZD_DM,Sysl) values (?,?,?,?,25)"),
                {id, QStringLiteral("91110000%1").arg(id, 10, 10, QLatin1Char('0')), QStringLiteral("测试企业%1有限公司").arg(id),
                 1 + id % 2});
    c->exec(QStringLiteral("insert into ZOVO_SWZBVALUE(nsrid,swzbid) select f.NSRID, s.id from ZOVO_DJ_NSRXX f, ZOVO_DM_SWZB s "
                           "where f.NSRID < ?"),
            {firms});
    c->exec(QStringLiteral("insert into ZOVO_DJ_SSZB(nsrid,id,Valu) select f.NSRID, s.id, s.VALU from ZOVO_DJ_NSRXX f, "
                           "ZOVO_DM_SSZBMX s where f.NSRID < ?"),
            {firms});
    c->commitTrans();
    std::printf("year database: %d firms, %d indicator values, %d link rows\n", firms,
                Get_Str_Value(c, QStringLiteral("ZOVO_SWZBVALUE"), QStringLiteral("count(*)"), QString()).toInt(),
                Get_Str_Value(c, QStringLiteral("ZOVO_DM_MainFormCon1"), QStringLiteral("count(*)"), QString()).toInt());

    // The dialog as the user first sees it: firm list filled, first firm
    // chosen; the first time the file is checked whole, later (the file
    // unchanged) it is not.
    Figures shownFirst, shown;
    for (int i = 0; i <= rounds; ++i) {
        QElapsedTimer t;
        t.start();
        auto *login = new shell::TFrmSdsLogin();
        login->show();
        QApplication::processEvents();
        (i == 0 ? shownFirst : shown).add(t.nsecsElapsed() / 1e6);
        if (login->firms().size() != firms)
            std::fprintf(stderr, "the login lists %d firms\n", int(login->firms().size()));
        freeForm(login);
    }

    Figures prepay, annual, fresh;
    fresh.add(commit(1, QStringLiteral("2010"), QStringLiteral("测试企业%1有限公司").arg(firms)));
    for (int i = 0; i < rounds; ++i)
        prepay.add(commit(1, QStringLiteral("2010"), QStringLiteral("测试企业%1有限公司").arg(1 + i * 7 % firms)));
    for (int i = 0; i < rounds; ++i)
        annual.add(commit(0, QStringLiteral("2009"), QStringLiteral("测试企业%1有限公司").arg(1 + i * 11 % firms)));
    shownFirst.print("login dialog shown, file checked");
    shown.print("login dialog shown again");
    fresh.print("login commit, first login of a firm");
    prepay.print("login commit, prepayment");
    annual.print("login commit, annual (with calculation)");
    if (slowdisk::active()) {
        // The first login, then the prepayment logins, then the annual ones.
        auto syncLine = [](const char *what, int from, int count) {
            long long sum = 0, most = 0, commits = 0, mostCommits = 0;
            for (int i = from; i < from + count && i < g_syncsPerLogin.size(); ++i) {
                sum += g_syncsPerLogin[i];
                most = qMax(most, g_syncsPerLogin[i]);
                commits += g_commitsPerLogin[i];
                mostCommits = qMax(mostCommits, g_commitsPerLogin[i]);
            }
            std::printf("%-34s per login: commits mean %.1f max %lld, syncs mean %.1f max %lld\n", what,
                        count ? double(commits) / count : 0.0, mostCommits, count ? double(sum) / count : 0.0, most);
        };
        syncLine("login commit, first login of a firm", 0, 1);
        syncLine("login commit, prepayment", 1, rounds);
        syncLine("login commit, annual (with calculation)", 1 + rounds, rounds);
    }

    // The main window on an annual login; each switch frees the last board.
    auto *w = new shell::TFrm_QyTaxHub();
    w->show();
    QApplication::processEvents();
    Figures toBoard, toDashboard;
    for (int r = 0; r < rounds; ++r)
        for (int k = 2; k <= 7; ++k) {
            QElapsedTimer t;
            t.start();
            w->switchTab(w->tabLabel(k));
            QApplication::processEvents();
            toBoard.add(t.nsecsElapsed() / 1e6);
            t.restart();
            w->switchTab(w->tabLabel(1));
            QApplication::processEvents();
            toDashboard.add(t.nsecsElapsed() / 1e6);
        }
    toBoard.print("tab switch to a board");
    toDashboard.print("tab switch to the dashboard");
    if (!boxes.problems().isEmpty() || boxes.shown().size() > 0)
        for (const QString &t : boxes.texts())
            std::fprintf(stderr, "box: %s\n", qPrintable(t));
    freeForm(w);
    shutdownDataModule();
    return 0;
}
