#pragma once
// An office's year database on the tests' PostgreSQL server, the program
// driven through its main window as a person does, and a watch on the
// interface thread while the server does not answer: the fixtures of the
// tests of a server that fails in the middle of the work.

#include "apppaths.h"
#include "corekit.h"
#include "mainwindow.h"
#include "login.h"
#include "progress.h"
#include "progresswindow.h"
#include "settingsstore.h"
#include "shellapp.h"
#include "shelltestkit.h"
#include "testkit.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QSqlQuery>
#include <QtTest>

#include <algorithm>
#include <functional>

namespace shelltest {

// How long a server that does not answer may hold the program up before
// it is told: the connections notice a silent one within 25 s; the rest is
// room for a busy machine.
inline constexpr qint64 kToldWithinMs = 40000;
// The longest the windows may go without painting meanwhile (they paint
// every few milliseconds while the program waits; a wait on the server that
// blocked them would last the whole wait).
inline constexpr qint64 kLongestStillMs = 3000;

// Watches the interface thread while the program works: how long its event
// loop went without turning at most, which progress windows it showed, and
// when the trouble began (`begun` first said so) and the first box after it came.
class Watch : public QObject {
public:
    Watch(std::function<bool()> begun, const testkit::Sandbox &sb) : m_begun(std::move(begun)), m_sb(sb)
    {
        shell::runsDuringWaits(&m_tick);   // it must not be held back by a wait
        m_tick.setInterval(20);
        connect(&m_tick, &QTimer::timeout, this, [this] { look(); });
        m_sinceTick.start();
        m_clock.start();
        m_tick.start();
    }

    // Takes a look now (also done every 20 ms while the event loop turns):
    // the moment a box came is only seen when one looks.
    void look()
    {
        const qint64 gap = m_sinceTick.restart();
        if (m_begunAt >= 0 && m_toldAt < 0)
            m_longest = qMax(m_longest, gap);
        if (m_begunAt < 0 && m_begun()) {
            m_begunAt = m_clock.elapsed();
            m_boxesAtStart = int(m_sb.boxes.texts().size());
        }
        if (m_begunAt >= 0 && m_toldAt < 0 && m_sb.boxes.texts().size() > m_boxesAtStart)
            m_toldAt = m_clock.elapsed();
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *p = qobject_cast<core::ProgressWindow *>(w); p && p->isVisible() && !m_lines.contains(p->text()))
                m_lines << p->text();
    }

    // Empty when the trouble began, the program told it within `withinMs`,
    // the windows painted meanwhile and a progress window showed one of
    // `lines`; else what went otherwise.
    QString problems(const QStringList &lines, qint64 withinMs = kToldWithinMs) const
    {
        if (m_begunAt < 0)
            return QStringLiteral("the trouble never began");
        if (toldAfterMs() < 0 || toldAfterMs() > withinMs)
            return QStringLiteral("told %1 ms after the trouble began").arg(toldAfterMs());
        if (m_longest > kLongestStillMs)
            return QStringLiteral("the windows did not paint for %1 ms").arg(m_longest);
        if (std::none_of(lines.cbegin(), lines.cend(), [&](const QString &l) { return m_lines.contains(l); }))
            return QStringLiteral("progress windows shown: ") + m_lines.join(QLatin1Char('|'));
        return QString();
    }

    // From the beginning of the trouble to the first box after it (-1: none came).
    qint64 toldAfterMs() const { return m_begunAt < 0 || m_toldAt < 0 ? -1 : m_toldAt - m_begunAt; }

private:
    std::function<bool()> m_begun;
    const testkit::Sandbox &m_sb;
    QTimer m_tick;
    QElapsedTimer m_sinceTick;
    QElapsedTimer m_clock;
    qint64 m_longest = 0;
    qint64 m_begunAt = -1;
    qint64 m_toldAt = -1;
    int m_boxesAtStart = 0;
    QStringList m_lines;
};

// A statement on the year database through a connection of the test's own.
inline QVariant scalarOn(const QString &server, const QString &sql, const QVariantList &params = {})
{
    sqlsrv::SqlConnection c;
    c.setConnectionText(core::Get_ConnStr(server, QStringLiteral("KOVA_ZOVO")));
    c.open();
    QSqlQuery q = c.exec(sql, params);
    return q.next() ? q.value(0) : QVariant();
}

// The firm form's entries a save needs, as a person completes them, and the
// total assets typed.
inline void completeFirm(core::TFrm_Sds_Base *firm, const QString &assets)
{
    for (QComboBox *box : firm->findChildren<QComboBox *>())
        if (box->currentIndex() < 0 && box->count() > 0)
            box->setCurrentIndex(0);
    auto type = [firm](const char *name, const QString &text) {
        auto *edit = firm->findChild<QLineEdit *>(QLatin1String(name));
        QVERIFY2(edit, name);
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
    };
    type("dbedit_zcze", assets);
    type("dbedit_cyrs", QStringLiteral("25"));
}

// An office with a year database of 2008 on the tests' server and a firm in
// it; the program's settings name the server as `server` (the tests' own,
// or a link to it).
struct Office {
    testkit::Sandbox sb;
    QString savedPackages;

    explicit Office(const QString &server)
    {
        core::resetLoginState();
        g_timedOut = false;
        sb.openYearDb(2008);
        addFirm(1, QStringLiteral("110108000000001"), QStringLiteral("甲公司"), 2);
        // No income abroad: the foreign-credit method "未选择".
        exec(QStringLiteral("update ZOVO_DJ_NSRXX set ZGSWJG = ?, JWDKFF = 265 where NSRID = 1"),
             {QStringLiteral("北京市海淀区国家税务局")});
        exec(QStringLiteral("update ZOVO_SWZBVALUE set zzje = 1000, ssje = 1000 where nsrid = 1 and swzbid in "
                            "(select swzbid from ZOVO_DM_SWZBFLMX where flid = 33)"));
        core::shutdownDataModule();
        settings::SettingsStore::global().writeString(settings::Root::LocalMachine, QStringLiteral("SOFTWARE\\TaxDesk\\Server"),
                                                      QStringLiteral("Data Source"), server);
        savedPackages = useBuiltPackages(sb);
    }
    ~Office()
    {
        core::GVs_Bpl_Path = savedPackages;
        unloadAll();
        core::resetLoginState();
    }

    // Logs in to the firm and runs `work` in the main window, then closes it.
    void session(const std::function<void(shell::TFrm_QyTaxHub *)> &work)
    {
        sb.boxes.expect(QStringLiteral("确定要退出本系统吗?"), 1);
        when([] { return visibleForm("FrmSdsLogin") != nullptr; }, [&] {
            qobject_cast<shell::TFrmSdsLogin *>(visibleForm("FrmSdsLogin"))->okClicked();
            when([] { return visibleForm("Frm_QyTaxHub") != nullptr; }, [&] {
                auto *main = qobject_cast<shell::TFrm_QyTaxHub *>(visibleForm("Frm_QyTaxHub"));
                work(main);
            });
        });
        QCOMPARE(shell::runTaxDesk(*qApp, {0}), 0);
        QVERIFY(!g_timedOut);
    }

    // Opens the firm form from the menu and runs `work` on it once it shows.
    static void firmForm(shell::TFrm_QyTaxHub *main, const std::function<void(core::TFrm_Sds_Base *)> &work)
    {
        when([] { return visibleForm("Frm_Sds_qyxx") != nullptr; }, [work] { work(visibleForm("Frm_Sds_qyxx")); });
        qobject_cast<QAction *>(hub::ownedControls(main).value(QStringLiteral("miqyxx")))->trigger();
    }
};

} // namespace shelltest
