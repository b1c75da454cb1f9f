// The login form and its commit, driven through its slots on year databases
// built from the catalogue.

#include "corekit.h"
#include "diagnostics.h"
#include "filecheck.h"
#include "login.h"
#include "progress.h"
#include "settlecalc.h"
#include "serveradmin.h"
#include "settingsstore.h"
#include "shellapp.h"
#include "testkit.h"
#include "yeardb.h"

#include <QAction>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QCompleter>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QCryptographicHash>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <QScopeGuard>
#include <QToolButton>
#include <QUuid>

#include <sys/stat.h>
#include <unistd.h>
#include <QTemporaryDir>
#include <QMap>
#include <QtTest>

using namespace core;
using shell::TFrmSdsLogin;

namespace {

QStringList items(const QComboBox *c)
{
    QStringList out;
    for (int i = 0; i < c->count(); ++i)
        out << c->itemText(i);
    return out;
}

} // namespace

class TestLogin : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<testkit::Sandbox> sb;
    std::unique_ptr<desk::FixedClock> clock;
    QPointer<TFrmSdsLogin> form;

    // Runs one statement on a year database of the sandbox, on a connection of its own.
    void execOn(const QString &database, const QString &sql, const QVariantList &params = {})
    {
        sqlsrv::SqlConnection c;
        c.setConnectionText(Get_ConnStr(sb->server(), database));
        c.open();
        c.exec(sql, params);
    }
    QVariant scalarOn(const QString &database, const QString &sql, const QVariantList &params = {})
    {
        sqlsrv::SqlConnection c;
        c.setConnectionText(Get_ConnStr(sb->server(), database));
        c.open();
        QSqlQuery q = c.exec(sql, params);
        return q.next() ? q.value(0) : QVariant();
    }
    void addFirm(const QString &database, int id, const QString &sbh, const QString &name, int standard = 1)
    {
        execOn(database,
               QStringLiteral("insert into ZOVO_DJ_NSRXX(NSRID,NSRSBH,NSRMC,SYKJZD_DM,Sysl,KYRQ) values (?,?,?,?,25,'2009-01-01')"),
               {id, sbh, name, standard});
    }
    TFrmSdsLogin *showLogin()
    {
        form = new TFrmSdsLogin();
        form->show();
        return form;
    }
    // Overwrites the first page of a table of a year database, as a disk fault would.
    void damageTable(const QString &database, const QString &table)
    {
        const int root = scalarOn(database, QStringLiteral("select rootpage from sqlite_master where name = ?"), {table}).toInt();
        const int pageSize = scalarOn(database, QStringLiteral("pragma page_size")).toInt();
        QVERIFY(root > 1 && pageSize > 0);
        QFile f(sb->dataDir() + QLatin1Char('/') + database + QStringLiteral(".db"));
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.seek(qint64(root - 1) * pageSize));
        f.write(QByteArray(pageSize, '\x5a'));
    }
    QByteArray fileHash(const QString &database)
    {
        QFile f(sb->dataDir() + QLatin1Char('/') + database + QStringLiteral(".db"));
        return f.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1) : QByteArray();
    }
    void chooseType(int type) { form->cxYwlx->setCurrentIndex(type); }
    // A table as the engine's messages name it: a server folds names to lower case.
    static QString asNamed(const QString &table) { return testkit::onServer() ? table.toLower() : table; }
    // The databases of the installation's server, as its master lists them.
    QStringList databaseNames()
    {
        sqlsrv::SqlConnection c;
        c.setConnectionText(Get_ConnStr(sb->server(), QStringLiteral("master")));
        c.open();
        QStringList names;
        QSqlQuery q = c.exec(QStringLiteral("select name from sysdatabases order by name"));
        while (q.next())
            names << q.value(0).toString();
        return names;
    }
    // A database that is no year database, beside the year databases.
    void otherDatabase(const QString &name)
    {
        sb->makeDatabase(name, {QStringLiteral("create table notes (id integer primary key, body text)")});
    }
    // A database of a year database's name that is not this program's: on a
    // server another role's (one that may create databases, as the
    // program's own login may), made through that role's own login; on the
    // embedded engine another program's file in the data folder.
    QString m_strangerPassword;
    static sqlsrv::ServerAddress testAddress()
    {
        sqlsrv::ServerAddress a;
        a.engine = sqlsrv::Engine::PostgreSql;
        sqlsrv::namesHost(testkit::testServer(), &a.host, &a.port);
        return a;
    }
    static sqlsrv::ServerLogin testLogin()
    {
        return {qEnvironmentVariable("TAXDESK_TEST_PGUSER"), qEnvironmentVariable("TAXDESK_TEST_PGPASSWORD")};
    }
    void strangersDatabase(const QString &name, const QStringList &statements = {})
    {
        if (!testkit::onServer()) {
            sb->makeDatabase(name, statements);
            return;
        }
        if (m_strangerPassword.isEmpty()) {
            m_strangerPassword = QUuid::createUuid().toString(QUuid::Id128);
            sqlsrv::ServerAdmin admin(testAddress(), testLogin());   // the test login is the cluster's superuser
            admin.exec(QStringLiteral("drop role if exists kova_stranger"));
            admin.exec(QStringLiteral("create role kova_stranger login createdb password '%1'").arg(m_strangerPassword));
        }
        const sqlsrv::ServerLogin stranger{QStringLiteral("kova_stranger"), m_strangerPassword};
        sqlsrv::ServerAdmin(testAddress(), stranger).createDatabase(name);
        sb->removeWithSandbox(name);
        if (statements.isEmpty())
            return;
        const QString connName = QStringLiteral("stranger-") + name;
        QSqlError error;
        QVERIFY2(sqlsrv::openServerSession(connName, testAddress(), stranger, name, &error), qPrintable(error.text()));
        {
            QSqlDatabase db = QSqlDatabase::database(connName, false);
            for (const QString &sql : statements) {
                QSqlQuery q(db);
                QVERIFY2(q.exec(sql), qPrintable(q.lastError().text()));
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(connName);
    }
    void dropStranger()
    {
        if (m_strangerPassword.isEmpty())
            return;
        m_strangerPassword.clear();
        sqlsrv::ServerAdmin(testAddress(), testLogin()).exec(QStringLiteral("drop role if exists kova_stranger"));
    }
    // A database login of the office's other than the tests' own (which is
    // the cluster's superuser), named in the settings as the program's
    // login until the test ends: `grants` run on each year database of the
    // sandbox named, with %1 for the role.
    QString m_officeRole;
    void useOfficeLogin(const QMap<QString, QStringList> &grants)
    {
        m_officeRole = QStringLiteral("taxdesk_office_%1").arg(QCoreApplication::applicationPid());
        const QString password = QStringLiteral("Office-%1").arg(QCoreApplication::applicationPid());
        sqlsrv::ServerAdmin admin(testAddress(), testLogin());
        admin.exec(QStringLiteral("drop role if exists %1").arg(m_officeRole));
        admin.exec(QStringLiteral("create role %1 login password '%2'").arg(m_officeRole, password));
        for (auto it = grants.cbegin(); it != grants.cend(); ++it)
            for (const QString &sql : it.value())
                execOn(it.key(), sql.arg(m_officeRole));
        settings::SettingsStore &store = settings::SettingsStore::global();
        const QString key = QStringLiteral("SOFTWARE\\TaxDesk\\Server");
        store.writeString(settings::Root::LocalMachine, key, QStringLiteral("DbUser"), m_officeRole);
        store.writeString(settings::Root::LocalMachine, key, QStringLiteral("DbPassword"), password);
    }
    // What a login that reads and writes the year database is granted.
    static QStringList readAndWrite()
    {
        return {QStringLiteral("grant select, insert, update, delete on all tables in schema public to %1"),
                QStringLiteral("grant usage, select, update on all sequences in schema public to %1")};
    }
    // Ends the office login's sessions (the program keeps one on the list of
    // databases): an administrator does so before removing a login.
    void endOfficeSessions()
    {
        if (m_officeRole.isEmpty())
            return;
        sqlsrv::ServerAdmin admin(testAddress(), testLogin());
        QElapsedTimer gone;
        gone.start();
        for (;;) {
            QSqlQuery q = admin.exec(QStringLiteral("select count(pg_terminate_backend(pid)) from pg_stat_activity where usename = ?"),
                                     {m_officeRole});
            if (!q.next() || q.value(0).toInt() == 0 || gone.elapsed() > 10000)
                break;
            QThread::msleep(50);
        }
    }
    void dropOfficeLogin()
    {
        if (m_officeRole.isEmpty())
            return;
        endOfficeSessions();
        sqlsrv::ServerAdmin(testAddress(), testLogin()).exec(QStringLiteral("drop role if exists %1").arg(m_officeRole));
        m_officeRole.clear();
    }
    // As a person logs in: the dialog shown, the year and the firm chosen, OK pressed.
    bool logIn(const QString &year, const QString &firm)
    {
        showLogin();
        chooseYear(year);
        chooseFirm(firm);
        form->okClicked();
        return GVb_Dlpd;
    }
    void chooseYear(const QString &year) { form->cxNd->setCurrentIndex(form->cxNd->findText(year)); }
    void chooseFirm(const QString &name) { form->cxNsr->setCurrentIndex(form->cxNsr->findText(name)); }

private slots:
    void initTestCase() { TESTKIT_REQUIRE_ENGINE(); }
    void init()
    {
        resetLoginState();
        sb = std::make_unique<testkit::Sandbox>();
        // The installation's server, as an office names its database server.
        settings::SettingsStore::global().writeString(settings::Root::LocalMachine, QStringLiteral("SOFTWARE\\TaxDesk\\Server"),
                                                      QStringLiteral("Data Source"), sb->server());
        clock = std::make_unique<desk::FixedClock>(QDateTime(QDate(2010, 5, 10), QTime(9, 0)));
        for (int year : {2008, 2009, 2010})
            sb->makeYearDb(year);
        addFirm(QStringLiteral("KOVA_ZOVO2009"), 1, QStringLiteral("110000000000001"), QStringLiteral("甲公司"));
        addFirm(QStringLiteral("KOVA_ZOVO2009"), 2, QStringLiteral("110000000000002"), QStringLiteral("乙公司"), 2);
        addFirm(QStringLiteral("KOVA_ZOVO2010"), 1, QStringLiteral("110000000000001"), QStringLiteral("甲公司"));
        addFirm(QStringLiteral("KOVA_ZOVO2010"), 3, QStringLiteral("110000000000003"), QStringLiteral("丙公司"), 2);
        addFirm(QStringLiteral("KOVA_ZOVO"), 1, QStringLiteral("110000000000001"), QStringLiteral("甲公司"));
    }
    void cleanup()
    {
        if (form)
            freeForm(form);
        // Done also when the boxes' check fails (it returns at once), so
        // that a failure stays its test's own and the next starts clean.
        auto rest = qScopeGuard([this] {
            sqlsrv::setWholeFileWait({});
            sqlsrv::setLockWait({});
            sqlsrv::setRunTurn({});
            clock.reset();
            if (!m_officeRole.isEmpty())
                shutdownDataModule();   // its session is the office login's
            endOfficeSessions();
            sb.reset();   // the stranger's databases go with the sandbox, then the roles
            dropStranger();
            dropOfficeLogin();
            resetLoginState();
        });
        TESTKIT_VERIFY_BOXES(*sb);
    }

    void layoutAndControls()
    {
        showLogin();
        QCOMPARE(form->objectName(), QStringLiteral("FrmSdsLogin"));
        QCOMPARE(form->windowTitle(), QStringLiteral("登录"));
        QCOMPARE(form->size(), QSize(570, 370));
        QVERIFY(form->windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(FindAppForm(QStringLiteral("frmsdslogin")), form.data());
        QStringList labels;
        for (QLabel *l : form->findChildren<QLabel *>())
            labels << l->text();
        for (const char *caption : {"业务类型：", "选择年度：", "选择企业：", "所属期间：", "服 务 器："})
            QVERIFY2(labels.contains(QString::fromUtf8(caption)), caption);
        QCOMPARE(form->okButton->text(), QStringLiteral("确定"));
        QCOMPARE(form->cancelButton->text(), QStringLiteral("取消"));
        // The server box starts with the installation's server.
        QCOMPARE(form->cxFwq->text(), sb->server());
        QVERIFY(!form->cxFwq->isVisible());
        QCOMPARE(items(form->cxYwlx), QStringList({QStringLiteral("企业所得税汇算清缴"),
                                                   QStringLiteral("企业所得税季度预缴"),
                                                   QStringLiteral("企业所得税月度预缴")}));
        QVERIFY(form->cxYwlx->hasFocus() || QApplication::focusWidget() == nullptr);
        QCOMPARE(form->okButton->y(), 271);
        chooseType(1);
        QCOMPARE(form->okButton->y(), 293);
        QVERIFY(form->cxSsqj->isVisible());
        chooseType(0);
        QCOMPARE(form->okButton->y(), 271);
        QVERIFY(!form->cxSsqj->isVisible());
    }

    void yearListPerBusinessType_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QStringList>("years");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("database");
        QTest::newRow("annual") << 0 << QStringList{"2010", "2009", "2008"} << "2008" << "KOVA_ZOVO";
        QTest::newRow("annual 2009") << 0 << QStringList{"2010", "2009", "2008"} << "2009" << "KOVA_ZOVO2009";
        QTest::newRow("quarterly") << 1 << QStringList{"2011", "2010", "2009"} << "2009" << "KOVA_ZOVO";
        QTest::newRow("monthly") << 2 << QStringList{"2011", "2010", "2009"} << "2009" << "KOVA_ZOVO";
        QTest::newRow("monthly 2011") << 2 << QStringList{"2011", "2010", "2009"} << "2011" << "KOVA_ZOVO2010";
    }
    void yearListPerBusinessType()
    {
        QFETCH(int, type);
        QFETCH(QStringList, years);
        QFETCH(QString, chosen);
        QFETCH(QString, database);
        // Databases that are no year database stay out of the list.
        otherDatabase(QStringLiteral("KOVA_ZOVO2009_old"));
        otherDatabase(QStringLiteral("KOVAXZOVO2011"));
        showLogin();
        chooseType(type);
        QCOMPARE(items(form->cxNd), years);
        QCOMPARE(form->cxNd->currentIndex(), 0);
        chooseYear(chosen);
        QCOMPARE(DMSds->Conn->databaseName(), database);
        QCOMPARE(TFrmSdsLogin::databaseName(type, chosen), database);
    }

    // A year database left as an empty file (a failed copy) cannot be
    // offered, but its year does not vanish without a word: the login says
    // which file it is, once, and the diagnostic log notes it.
    void anEmptyYearDatabaseIsToldOnce()
    {
        if (testkit::onServer())
            QSKIP("an empty database file is a fault of the embedded engine");
        QFile::remove(desk::diagnosticLogPath());
        QVERIFY(QFile::resize(sb->dataDir() + QStringLiteral("/KOVA_ZOVO2009.db"), 0));
        sb->boxes.expect(QStringLiteral("数据库文件 KOVA_ZOVO2009.db 是空文件（0 字节），不是可用的年度数据库，没有列入年度列表。"));
        showLogin();
        QCOMPARE(items(form->cxNd), QStringList({QStringLiteral("2010"), QStringLiteral("2008")}));
        // Another business type lists the years again: nothing new to tell.
        chooseType(1);
        QCOMPARE(items(form->cxNd), QStringList({QStringLiteral("2011"), QStringLiteral("2009")}));
        TESTKIT_VERIFY_BOXES(*sb);
        QCOMPARE(sb->boxes.texts().size(), 1);
        QFile log(desk::diagnosticLogPath());
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY(QString::fromUtf8(log.readAll()).contains(QStringLiteral("KOVA_ZOVO2009.db is empty")));
    }

    // Databases that another role of the server (or another program, in
    // the data folder) made under names like the year databases': a name
    // without a year, a year's name on an empty database or on another
    // program's. None is listed and none stops the list: the years are
    // this program's, the newest is chosen first, and it opens.
    void strangersDatabasesAreLeftOut_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::newRow("a name without a year") << QStringList{"KOVA_ZOVO_bad"};
        QTest::newRow("a tail that is no number") << QStringList{"KOVA_ZOVO1x00"};
        QTest::newRow("an empty database of a year") << QStringList{"KOVA_ZOVO2012"};
        QTest::newRow("another program's database of a year") << QStringList{"KOVA_ZOVO2011"};
        QTest::newRow("all of them") << QStringList{"KOVA_ZOVO_bad", "KOVA_ZOVO2012", "KOVA_ZOVO2011"};
    }
    void strangersDatabasesAreLeftOut()
    {
        QFETCH(QStringList, names);
        for (const QString &name : names) {
            if (name == QLatin1String("KOVA_ZOVO2011")) {
                // Another program's settings table, with that program's mark.
                const QString mark = testkit::onServer()
                    ? QStringLiteral("insert into ZOVO_DM_XTCX(PName, PValue) values ('ApplicationId', '1179603782')")
                    : QStringLiteral("pragma application_id = 1179603782");
                strangersDatabase(name, {QStringLiteral("create table ZOVO_DM_XTCX(PName text primary key, PValue text)"),
                                         QStringLiteral("insert into ZOVO_DM_XTCX(PName, PValue) values ('DbVersion', '1.0')"),
                                         mark});
            } else {
                strangersDatabase(name);
            }
        }
        QByteArray before;
        if (!testkit::onServer())
            before = fileHash(QStringLiteral("KOVA_ZOVO2011"));
        showLogin();
        QCOMPARE(items(form->cxNd), QStringList({QStringLiteral("2010"), QStringLiteral("2009"), QStringLiteral("2008")}));
        QCOMPARE(form->cxNd->currentText(), QStringLiteral("2010"));
        QCOMPARE(DMSds->Conn->databaseName(), QStringLiteral("KOVA_ZOVO2010"));
        QCOMPARE(items(form->cxNsr), QStringList({QStringLiteral("丙公司"), QStringLiteral("甲公司")}));
        // Prepayment lists the following years of the same databases.
        chooseType(1);
        QCOMPARE(items(form->cxNd), QStringList({QStringLiteral("2011"), QStringLiteral("2010"), QStringLiteral("2009")}));
        chooseType(0);
        chooseFirm(QStringLiteral("丙公司"));
        form->okClicked();
        QVERIFY(GVb_Dlpd);
        QCOMPARE(GISsnd, 2010);
        QCOMPARE(GVs_NsrID, 3);
        QCOMPARE(DMSds->Conn->databaseName(), QStringLiteral("KOVA_ZOVO2010"));
        // Another program's file is never opened, let alone changed.
        if (!before.isEmpty())
            QCOMPARE(fileHash(QStringLiteral("KOVA_ZOVO2011")), before);
    }

    // A database this login may not read: another role's KOVA_ZOVO2011 with
    // another program's mark in a table this login may not read (on the
    // embedded engine another user's file this user may not read), or this
    // program's newest year not granted to the login. It is listed as such,
    // never chosen first and never opened unasked: the newest year the login
    // can open is, with its firms, and the login goes through. Chosen, it
    // tells what keeps it from being opened.
    void aDatabaseThisLoginMayNotReadIsNeverChosenFirst_data()
    {
        QTest::addColumn<QString>("unreadable");
        QTest::addColumn<QStringList>("years");
        QTest::addColumn<QString>("opened");
        QTest::addColumn<QString>("told");
        const QString flag = QStringLiteral("（当前登录无权打开）");
        QTest::newRow("a stranger's newest year")
            << "KOVA_ZOVO2011" << QStringList{"2011" + flag, "2010", "2009", "2008"} << "KOVA_ZOVO2010"
            << (testkit::onServer() ? QStringLiteral("数据库“KOVA_ZOVO2011”不允许当前的数据库登录读取表 zovo_dm_xtcx"
                                                     "（该登录没有读取权限，错误代码 42501）")
                                    : QStringLiteral("无法打开数据库文件"));
        if (testkit::onServer())
            QTest::newRow("this program's newest year not granted")
                << "KOVA_ZOVO2010" << QStringList{"2010" + flag, "2009", "2008"} << "KOVA_ZOVO2009"
                << QStringLiteral("数据库“KOVA_ZOVO2010”不允许当前的数据库登录读取表 zovo_dm_xtcx（该登录没有读取权限，错误代码 42501）");
    }
    void aDatabaseThisLoginMayNotReadIsNeverChosenFirst()
    {
        QFETCH(QString, unreadable);
        QFETCH(QStringList, years);
        QFETCH(QString, opened);
        QFETCH(QString, told);
        QString unreadableFile;
        if (testkit::onServer()) {
            QMap<QString, QStringList> grants;
            for (const QString &db : {QStringLiteral("KOVA_ZOVO"), QStringLiteral("KOVA_ZOVO2009"), QStringLiteral("KOVA_ZOVO2010")})
                if (db != unreadable)
                    grants.insert(db, readAndWrite());
            useOfficeLogin(grants);
            if (unreadable == QLatin1String("KOVA_ZOVO2011"))
                // Made by another role through its own login: its tables are its own.
                strangersDatabase(unreadable,
                                  {QStringLiteral("create table ZOVO_DM_XTCX(PName text primary key, PValue text)"),
                                   QStringLiteral("insert into ZOVO_DM_XTCX(PName, PValue) values ('ApplicationId', '1179603782')")});
        } else {
            // Another user's file, which this user may not read: as an
            // administrator (who reads any file) the test runs again in a
            // namespace of its own, where the file's owner is nobody it knows.
            const QByteArray prepared = qgetenv("TAXDESK_TEST_UNREADABLE_FILE");
            if (::geteuid() == 0 && !testkit::inOwnMountNamespace()) {
                QTemporaryDir outside(QDir::tempPath() + QStringLiteral("/taxdesk-unreadable-XXXXXX"));
                QVERIFY(outside.isValid());
                const QString file = outside.filePath(QStringLiteral("stranger.db"));
                QFile f(file);
                QVERIFY(f.open(QIODevice::WriteOnly));
                f.write(QByteArray("SQLite format 3\0", 16) + QByteArray(4080, '\0'));
                f.close();
                QVERIFY(::chown(QFile::encodeName(file).constData(), 65534, 65534) == 0);
                QVERIFY(::chmod(QFile::encodeName(file).constData(), 0600) == 0);
                qputenv("TAXDESK_TEST_UNREADABLE_FILE", QFile::encodeName(file));
                auto unset = qScopeGuard([] { qunsetenv("TAXDESK_TEST_UNREADABLE_FILE"); });
                return testkit::runInOwnMountNamespace();
            }
            unreadableFile = sb->dataDir() + QLatin1Char('/') + unreadable + QStringLiteral(".db");
            if (!prepared.isEmpty()) {
                QVERIFY(::rename(prepared.constData(), QFile::encodeName(unreadableFile).constData()) == 0);
            } else {
                strangersDatabase(unreadable, {QStringLiteral("create table ZOVO_DM_XTCX(PName text primary key, PValue text)"),
                                               QStringLiteral("pragma application_id = 1179603782")});
                QVERIFY(::chmod(QFile::encodeName(unreadableFile).constData(), 0) == 0);
            }
            QFile probe(unreadableFile);
            QVERIFY2(probe.exists() && !probe.open(QIODevice::ReadOnly), "the stranger's file is readable after all");
        }
        showLogin();
        QCOMPARE(items(form->cxNd), years);
        QCOMPARE(form->cxNd->currentText(), years.at(1));
        QCOMPARE(DMSds->Conn->databaseName(), opened);
        QVERIFY(form->cxNsr->count() > 0);
        QVERIFY(form->okButton->isEnabled());
        TESTKIT_VERIFY_BOXES(*sb);
        QVERIFY(sb->boxes.texts().isEmpty());
        // Chosen by the person, it says what keeps it from being opened,
        // and lists no firm of another year.
        sb->boxes.expect(told);
        form->cxNd->setCurrentIndex(0);
        TESTKIT_VERIFY_BOXES(*sb);
        QCOMPARE(form->cxNsr->count(), 0);
        QCOMPARE(form->cxNd->itemText(0), years.at(0));
        // The year it can open, chosen again, logs in.
        form->cxNd->setCurrentIndex(1);
        QVERIFY(form->cxNsr->count() > 0);
        chooseFirm(QStringLiteral("甲公司"));
        form->okClicked();
        QVERIFY(GVb_Dlpd);
        QCOMPARE(GVs_NsrID, 1);
        QCOMPARE(GISsnd, years.at(1).toInt());
        QCOMPARE(DMSds->Conn->databaseName(), opened);
    }

    // A year database made before its comment carried the mark (an older
    // program's, upgraded or not) is looked at inside, offered and opened;
    // opened, it gets the mark in its comment, beside what the comment
    // said before, so that later logins list it from the server's answer.
    void aYearDatabaseWithoutTheMarkInItsCommentGetsItWhenOpened()
    {
        if (!testkit::onServer())
            QSKIP("the comments of a database server's databases");
        sqlsrv::ServerAdmin admin(testAddress(), testLogin());
        QVERIFY(yeardb::commentCarriesMark(admin.comment(QStringLiteral("KOVA_ZOVO2010"))));
        admin.exec(QStringLiteral("comment on database \"KOVA_ZOVO2010\" is 'TaxDesk test sandbox\n财务部的年度数据库'"));
        QVERIFY(!yeardb::commentCarriesMark(admin.comment(QStringLiteral("KOVA_ZOVO2010"))));
        showLogin();
        QCOMPARE(items(form->cxNd), QStringList({QStringLiteral("2010"), QStringLiteral("2009"), QStringLiteral("2008")}));
        QCOMPARE(DMSds->Conn->databaseName(), QStringLiteral("KOVA_ZOVO2010"));
        QCOMPARE(admin.comment(QStringLiteral("KOVA_ZOVO2010")),
                 QStringLiteral("TaxDesk test sandbox\n财务部的年度数据库\n") + yeardb::commentMarkLine());
    }

    // A year database's file whose header is no database's (damaged, or
    // another kind of file) is not listed either; since it may be a year's
    // lost data, the login says which file it is, once.
    void aYearFileThatIsNoDatabaseIsToldAndLeftOut()
    {
        if (testkit::onServer())
            QSKIP("a damaged file is a fault of the embedded engine");
        {
            QFile f(sb->dataDir() + QStringLiteral("/KOVA_ZOVO2009.db"));
            QVERIFY(f.open(QIODevice::ReadWrite));
            f.write(QByteArray(16384, '\x5a'));
        }
        const QByteArray before = fileHash(QStringLiteral("KOVA_ZOVO2009"));
        sb->boxes.expect(QStringLiteral("数据库文件 KOVA_ZOVO2009.db 无法识别为数据库（文件可能已损坏），不是可用的年度数据库，"
                                        "没有列入年度列表。请从备份恢复该文件，或重新生成该年度的数据库。"));
        showLogin();
        QCOMPARE(items(form->cxNd), QStringList({QStringLiteral("2010"), QStringLiteral("2008")}));
        QCOMPARE(DMSds->Conn->databaseName(), QStringLiteral("KOVA_ZOVO2010"));
        chooseType(1);
        QCOMPARE(items(form->cxNd), QStringList({QStringLiteral("2011"), QStringLiteral("2009")}));
        TESTKIT_VERIFY_BOXES(*sb);
        QCOMPARE(sb->boxes.texts().size(), 1);
        QCOMPARE(fileHash(QStringLiteral("KOVA_ZOVO2009")), before);
    }

    void aDatabaseUnfitForWorkIsToldWhenChosen_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("message");
        // Damaged pages are the embedded engine's file's: a server keeps its own files.
        if (!testkit::onServer())
            QTest::newRow("damaged firm list") << "pages" << "已损坏";
        QTest::newRow("newer schema") << "newer" << "比本程序所能识别的版本";
    }
    void aDatabaseUnfitForWorkIsToldWhenChosen()
    {
        QFETCH(QString, damage);
        QFETCH(QString, message);
        const QString database = QStringLiteral("KOVA_ZOVO2009");
        if (damage == QLatin1String("newer"))
            testkit::onDatabase(*sb, database, {QStringLiteral("pragma user_version = %1").arg(yeardb::kSchemaVersion + 1)});
        else   // the page the dialog reads the firms from
            damageTable(database, QStringLiteral("ZOVO_DJ_NSRXX"));
        const QByteArray before = testkit::databaseState(*sb, database);
        const QStringList databases = databaseNames();
        showLogin();
        sb->boxes.expect(message);
        chooseYear(QStringLiteral("2009"));
        TESTKIT_VERIFY_BOXES(*sb);
        // Told in Chinese only: what the engine found is for the diagnostic log.
        for (const char *engineWords : {"page", "database", "malformed", "tree", "***"})
            QVERIFY2(!sb->boxes.texts().last().contains(QLatin1String(engineWords), Qt::CaseInsensitive),
                     qPrintable(sb->boxes.texts().last()));
        QCOMPARE(form->cxNsr->count(), 0);
        QVERIFY(!DMSds->Conn->isOpen());
        // Refused, never changed, never "upgraded": no copy made of it.
        QCOMPARE(testkit::databaseState(*sb, database), before);
        QCOMPARE(databaseNames(), databases);
        QVERIFY(QDir(sb->dataDir()).entryList({QStringLiteral("KOVA_ZOVO2009.db.*.bak")}).isEmpty());
    }

    // Damage where the dialog does not read is found by the check of the
    // whole file, which the dialog does not wait for: it is told at OK,
    // before the login writes anything, and the login is refused.
    void aDatabaseDamagedElsewhereIsToldBeforeTheLoginWrites_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("year");
        QTest::addColumn<QString>("database");
        QTest::addColumn<bool>("checkedFromStartUp");
        QTest::newRow("annual") << 0 << "2009" << "KOVA_ZOVO2009" << false;
        QTest::newRow("prepayment") << 1 << "2010" << "KOVA_ZOVO2009" << false;
        QTest::newRow("annual, checked from start-up") << 0 << "2010" << "KOVA_ZOVO2010" << true;
    }
    void aDatabaseDamagedElsewhereIsToldBeforeTheLoginWrites()
    {
        if (testkit::onServer())
            QSKIP("the whole-file check is the embedded engine's");
        QFETCH(int, type);
        QFETCH(QString, year);
        QFETCH(QString, database);
        QFETCH(bool, checkedFromStartUp);
        damageTable(database, QStringLiteral("ZOVO_SWZBVALUE"));
        const QByteArray before = fileHash(database);
        if (checkedFromStartUp)
            shell::startFileChecks();
        showLogin();
        chooseType(type);
        chooseYear(year);
        chooseFirm(QStringLiteral("甲公司"));
        QCOMPARE(form->cxNsr->count(), 2);
        sb->boxes.expect(QStringLiteral("数据库“%1”已损坏").arg(database));
        form->okClicked();
        TESTKIT_VERIFY_BOXES(*sb);
        QVERIFY(!GVb_Dlpd);
        QVERIFY(form->isVisible());
        QCOMPARE(form->cxNsr->count(), 0);
        QVERIFY(!DMSds->Conn->isOpen());
        QCOMPARE(fileHash(database), before);
    }

    // Start-up begins the check of the whole database the dialog opens
    // first, the newest year's settlement (not a newer year's name that is
    // no year database of this program's); the dialog takes that check over
    // instead of reading the whole file again, and the login goes on.
    // On a database server nothing of the check runs, at start-up or later.
    void theCheckBegunAtStartUpIsTheLoginsOwn()
    {
        strangersDatabase(QStringLiteral("KOVA_ZOVO2012"));
        const quint64 checks = sqlsrv::wholeFileChecksStarted();
        const quint64 started = testkit::onServer() ? 0 : 1;
        shell::startFileChecks();
        QCOMPARE(sqlsrv::wholeFileChecksStarted(), checks + started);
        showLogin();
        QCOMPARE(form->cxNd->currentText(), QStringLiteral("2010"));
        QCOMPARE(DMSds->Conn->databaseName(), QStringLiteral("KOVA_ZOVO2010"));
        if (!testkit::onServer())
            QCOMPARE(QFileInfo(DMSds->Conn->databaseFilePath()).fileName(), QStringLiteral("KOVA_ZOVO2010.db"));
        QCOMPARE(sqlsrv::wholeFileChecksStarted(), checks + started);
        chooseFirm(QStringLiteral("丙公司"));
        form->okClicked();
        QVERIFY(GVb_Dlpd);
        QCOMPARE(GVs_NsrID, 3);
        QCOMPARE(sqlsrv::wholeFileChecksStarted(), checks + started);
    }

    // A database found sound once is checked again when someone else has
    // written to it since: damage done meanwhile is told when it is chosen
    // again (in what the dialog reads) or at OK (anywhere else).
    void aDatabaseDamagedSinceItsCheckIsToldAgain_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<bool>("whenChosen");
        QTest::newRow("the firm list") << "ZOVO_DJ_NSRXX" << true;
        QTest::newRow("the indicator values") << "ZOVO_SWZBVALUE" << false;
    }
    void aDatabaseDamagedSinceItsCheckIsToldAgain()
    {
        if (testkit::onServer())
            QSKIP("the whole-file check is the embedded engine's");
        QFETCH(QString, table);
        QFETCH(bool, whenChosen);
        showLogin();
        chooseYear(QStringLiteral("2009"));
        QCOMPARE(form->cxNsr->count(), 2);
        chooseYear(QStringLiteral("2010"));
        damageTable(QStringLiteral("KOVA_ZOVO2009"), table);
        const QByteArray before = fileHash(QStringLiteral("KOVA_ZOVO2009"));
        if (whenChosen) {
            sb->boxes.expect(QStringLiteral("已损坏"));
            chooseYear(QStringLiteral("2009"));
        } else {
            chooseYear(QStringLiteral("2009"));
            QCOMPARE(form->cxNsr->count(), 2);
            chooseFirm(QStringLiteral("乙公司"));
            sb->boxes.expect(QStringLiteral("已损坏"));
            form->okClicked();
            QVERIFY(!GVb_Dlpd);
        }
        TESTKIT_VERIFY_BOXES(*sb);
        QCOMPARE(form->cxNsr->count(), 0);
        QVERIFY(!DMSds->Conn->isOpen());
        QCOMPARE(fileHash(QStringLiteral("KOVA_ZOVO2009")), before);
    }

    // A firm logged in before has nothing new to seed or compute: its login
    // writes nothing, so it goes on without the whole-file check's result,
    // even where the check is to find damage in what the login does not
    // read. The damage is told at the first write instead, before anything
    // reaches the file.
    void aLoginThatWritesNothingDoesNotWaitForTheCheck()
    {
        if (testkit::onServer())
            QSKIP("the whole-file check is the embedded engine's");
        const QString database = QStringLiteral("KOVA_ZOVO2009");
        QVERIFY(logIn(QStringLiteral("2009"), QStringLiteral("甲公司")));
        freeForm(form);
        resetLoginState();
        // Damage done by something else afterwards, where no login reads.
        damageTable(database, QStringLiteral("ZOVO_2008NSSBBMX"));
        const QByteArray before = fileHash(database);
        QVERIFY(logIn(QStringLiteral("2009"), QStringLiteral("甲公司")));
        QCOMPARE(GVs_NsrID, 1);
        QCOMPARE(fileHash(database), before);
        // The first write: refused with the damage told, and the file as it was.
        const QString answer = ZovoSetCalParamNstz(1, 2009, 0);
        QVERIFY2(answer.contains(QStringLiteral("数据库“%1”已损坏").arg(database)), qPrintable(answer));
        QCOMPARE(fileHash(database), before);
    }

    // The login's own writes leave a file found sound known sound, so the
    // next showing does not read the whole file again; another program's
    // write does bring the whole check back.
    void onlyAnotherProgramsWriteMakesTheWholeFileBeCheckedAgain()
    {
        if (testkit::onServer())
            QSKIP("the whole-file check is the embedded engine's");
        QVERIFY(logIn(QStringLiteral("2009"), QStringLiteral("甲公司")));
        freeForm(form);
        const quint64 checks = sqlsrv::wholeFileChecksStarted();
        showLogin();
        chooseYear(QStringLiteral("2009"));
        QCOMPARE(sqlsrv::wholeFileChecksStarted(), checks);
        freeForm(form);
        {
            // Another program: not this program's connection.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other-program"));
            db.setDatabaseName(sb->dataDir() + QStringLiteral("/KOVA_ZOVO2009.db"));
            QVERIFY(db.open());
            QVERIFY(QSqlQuery(db).exec(QStringLiteral("update ZOVO_DJ_NSRXX set NSRMC = '甲有限公司' where NSRID = 1")));
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("other-program"));
        showLogin();
        chooseYear(QStringLiteral("2009"));
        QCOMPARE(sqlsrv::wholeFileChecksStarted(), checks + 1);
        QCOMPARE(items(form->cxNsr), QStringList({QStringLiteral("乙公司"), QStringLiteral("甲有限公司")}));
    }

    void anOlderDatabaseIsUpgradedWhenChosen()
    {
        const QString database = QStringLiteral("KOVA_ZOVO2009");
        testkit::onDatabase(*sb, database, {QStringLiteral("drop table ZOVO_YH_CWQSMX"), QStringLiteral("pragma user_version = 0")});
        showLogin();
        chooseYear(QStringLiteral("2009"));
        QCOMPARE(items(form->cxNsr), QStringList({QStringLiteral("乙公司"), QStringLiteral("甲公司")}));
        QVERIFY(DMSds->Conn->dialect().tableExists(*DMSds->Conn, QStringLiteral("ZOVO_YH_CWQSMX")));
        QCOMPARE(yeardb::schemaVersionOf(*DMSds->Conn), yeardb::kSchemaVersion);
        // The firms' rows went through the upgrade.
        QCOMPARE(scalarOn(database, QStringLiteral("select NSRMC from ZOVO_DJ_NSRXX where NSRID = 2")).toString(),
                 QStringLiteral("乙公司"));
        // The file as it was is kept beside it; a server's upgrade is one
        // transaction of its own, and the server's backups keep the database.
        if (!testkit::onServer())
            QCOMPARE(QDir(sb->dataDir()).entryList({QStringLiteral("KOVA_ZOVO2009.db.*.bak")}).size(), 1);
    }

    void bindCsbOffersOnlyTheSettlement()
    {
        Reg_Write(settings::Root::LocalMachine, QStringLiteral("SOFTWARE\\Norvale软件\\Autovel所得税汇算软件"),
                  QStringLiteral("BindCsb"), QStringLiteral("Y"));
        showLogin();
        QCOMPARE(items(form->cxYwlx), QStringList{QStringLiteral("企业所得税汇算清缴")});
        QVERIFY(!form->cxSsqj->isVisible());
    }

    void masterThatCannotOpenDisablesTheCommands()
    {
        // The data folder gone, or a database server nobody answers at.
        if (testkit::onServer())
            settings::SettingsStore::global().writeString(settings::Root::LocalMachine, QStringLiteral("SOFTWARE\\TaxDesk\\Server"),
                                                          QStringLiteral("Data Source"), QStringLiteral("127.0.0.1:1"));
        else
            settings::SettingsStore::global().writeString(settings::Root::LocalMachine, QStringLiteral("SOFTWARE\\TaxDesk\\Server"),
                                                          QStringLiteral("DataFolder"), sb->root() + QStringLiteral("/nowhere"));
        // On a server the box offers to connect again; given up (取消), the
        // dialog leaves only 取消.
        sb->boxes.expect(QString(), 2);
        showLogin();
        TESTKIT_VERIFY_BOXES(*sb);
        QCOMPARE(sb->boxes.shown().value(0).request.buttons,
                 testkit::onServer() ? desk::BoxButtons::OkCancel : desk::BoxButtons::Ok);
        QVERIFY(!form->okButton->isEnabled());
        QVERIFY(!form->addFirmButton->isEnabled());
        QVERIFY(form->cancelButton->isEnabled());
        form->cancelClicked();
        QCOMPARE(form->result(), int(QDialog::Rejected));
        QVERIFY(!GVb_Dlpd);
    }

    void firmsNewestFirstWithPreselection_data()
    {
        QTest::addColumn<int>("selNsrId");
        QTest::addColumn<QString>("selected");
        QTest::newRow("none asked") << 0 << "丙公司";
        QTest::newRow("existing") << 1 << "甲公司";
        QTest::newRow("gone") << 7 << "丙公司";
    }
    void firmsNewestFirstWithPreselection()
    {
        QFETCH(int, selNsrId);
        QFETCH(QString, selected);
        form = new TFrmSdsLogin();
        form->ii_SelNsrId = selNsrId;
        form->show();
        QCOMPARE(items(form->cxNsr), QStringList({QStringLiteral("丙公司"), QStringLiteral("甲公司")}));
        QCOMPARE(form->cxNsr->currentText(), selected);
        QCOMPARE(form->firms().size(), 2);
        QCOMPARE(form->firms().at(0).nsrid, 3);
        QCOMPARE(form->firms().at(1).xh, 1);
    }

    void periodPreselection_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("month");
        QTest::addColumn<int>("position");
        const int quarters[13] = {0, 0, 0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3};
        for (int m = 1; m <= 12; ++m) {
            QTest::addRow("quarterly %d", m) << 1 << m << quarters[m];
            QTest::addRow("monthly %d", m) << 2 << m << m - 2;
        }
    }
    void periodPreselection()
    {
        QFETCH(int, type);
        QFETCH(int, month);
        QFETCH(int, position);
        clock->set(QDateTime(QDate(2010, month, 15), QTime(8, 0)));
        showLogin();
        chooseType(type);
        QCOMPARE(form->cxSsqj->count(), type == 1 ? 4 : 12);
        QCOMPARE(form->cxSsqj->currentIndex(), position);
        QCOMPARE(form->cxSsqj->itemText(type == 1 ? 0 : 11), type == 1 ? QStringLiteral("第一季度") : QStringLiteral("12月"));
    }

    void periodDates_data()
    {
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("quarter");
        QTest::addColumn<int>("month");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");
        QTest::newRow("Q1") << 2010 << 1 << 0 << "2010-01-01" << "2010-03-31";
        QTest::newRow("Q2") << 2010 << 2 << 0 << "2010-04-01" << "2010-06-30";
        QTest::newRow("Q3") << 2010 << 3 << 0 << "2010-07-01" << "2010-09-30";
        QTest::newRow("Q4") << 2010 << 4 << 0 << "2010-10-01" << "2010-12-31";
        QTest::newRow("Feb leap") << 2012 << 0 << 2 << "2012-02-01" << "2012-02-29";
        QTest::newRow("Feb") << 2011 << 0 << 2 << "2011-02-01" << "2011-02-28";
        QTest::newRow("Apr") << 2011 << 0 << 4 << "2011-04-01" << "2011-04-30";
        QTest::newRow("Dec") << 2011 << 0 << 12 << "2011-12-01" << "2011-12-31";
    }
    void periodDates()
    {
        QFETCH(int, year);
        QFETCH(int, quarter);
        QFETCH(int, month);
        QFETCH(QString, first);
        QFETCH(QString, last);
        const auto dates = TFrmSdsLogin::periodDates(year, quarter, month);
        QCOMPARE(dates.first, first);
        QCOMPARE(dates.second, last);
    }

    void refusedCommits_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("spoil");
        QTest::addColumn<QString>("message");
        QTest::newRow("no year") << 0 << "year" << "请选择年度！";
        QTest::newRow("no firm") << 0 << "firm" << "请选择纳税人！";
        QTest::newRow("no quarter") << 1 << "period" << "请选择季度！";
        QTest::newRow("no month") << 2 << "period" << "请选择月份！";
        QTest::newRow("unknown firm") << 0 << "typed" << "选择纳税人错误！";
    }
    void refusedCommits()
    {
        QFETCH(int, type);
        QFETCH(QString, spoil);
        QFETCH(QString, message);
        GISsnd = 1999;
        showLogin();
        chooseType(type);
        if (spoil == QLatin1String("year")) {
            const QSignalBlocker block(form->cxNd);
            form->cxNd->setCurrentIndex(-1);
        } else if (spoil == QLatin1String("firm")) {
            form->cxNsr->setCurrentIndex(-1);
            form->cxNsr->setEditText(QString());
        } else if (spoil == QLatin1String("period")) {
            form->cxSsqj->setCurrentIndex(-1);
        } else {
            form->cxNsr->setEditText(QStringLiteral("丁公司"));
        }
        sb->boxes.expect(message);
        form->okClicked();
        QVERIFY(form->isVisible());
        QVERIFY(!GVb_Dlpd);
        QCOMPARE(GISsnd, 1999);
        QCOMPARE(GVs_NsrID, 0);
    }

    void versionMismatchRefusesUntilUpdated_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("year");
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("message");
        QTest::newRow("2008 settlement") << 0 << "2008" << "KOVA_ZOVO"
                                         << "数据库版本0.9错误,2008年汇算数据库版本应为：1.020090722";
        QTest::newRow("2009 prepayment") << 1 << "2009" << "KOVA_ZOVO"
                                         << "数据库版本0.9错误,2008年汇算数据库版本应为：1.020090722";
        QTest::newRow("later year") << 0 << "2010" << "KOVA_ZOVO2010"
                                    << QStringLiteral("数据库版本0.9错误，应为：") + GCs_version_DB;
    }
    void versionMismatchRefusesUntilUpdated()
    {
        QFETCH(int, type);
        QFETCH(QString, year);
        QFETCH(QString, database);
        QFETCH(QString, message);
        execOn(database, QStringLiteral("update ZOVO_DM_XTCX set PValue='0.9' where PName='DbVersion'"));
        showLogin();
        chooseType(type);
        chooseYear(year);
        chooseFirm(QStringLiteral("甲公司"));
        sb->boxes.expect(message);
        form->okClicked();
        QVERIFY(!GVb_Dlpd);
        QCOMPARE(GISsnd, 0);
        QCOMPARE(scalarOn(database, QStringLiteral("select count(*) from ZOVO_SWZBVALUE")).toInt(), 0);

        execOn(database, QStringLiteral("update ZOVO_DM_XTCX set PValue=? where PName='DbVersion'"), {GCs_version_DB});
        form->okClicked();
        QVERIFY(GVb_Dlpd);
        QCOMPARE(GISsnd, year.toInt());
        QCOMPARE(form->result(), int(QDialog::Accepted));
    }

    void annualCommit()
    {
        GVs_Yj_Jd = 3;
        GVs_Yj_SSQR = QStringLiteral("2009-07-01");
        showLogin();
        chooseYear(QStringLiteral("2009"));
        chooseFirm(QStringLiteral("乙公司"));
        form->okClicked();
        QCOMPARE(form->result(), int(QDialog::Accepted));
        QVERIFY(GVb_Dlpd);
        QCOMPARE(GISsnd, 2009);
        QCOMPARE(GVs_NsrID, 2);
        QCOMPARE(GVs_NsrSbh, QStringLiteral("110000000000002"));
        QCOMPARE(GVs_Sykjzk, 2);
        QCOMPARE(GVs_Isyj, 0);
        QCOMPARE(GVs_Yj_nd, 2009);
        // An annual login leaves the prepayment period as it was.
        QCOMPARE(GVs_Yj_Jd, 3);
        QCOMPARE(GVs_Yj_SSQR, QStringLiteral("2009-07-01"));
        QCOMPARE(Reg_Read(settings::Root::LocalMachine, QStringLiteral("SOFTWARE\\Norvale软件\\Pelmora"),
                          QStringLiteral("BeforeSdsFwq"), QStringLiteral("S"))
                     .toString(),
                 sb->server());
        QCOMPARE(DMSds->ConnCw->connectionText(), QString());
        QVERIFY(!DMSds->ConnCw->isOpen());
        // The settlement figures are current.
        QCOMPARE(ZovoCheckIsCalNstz(2, 2009), 1);

        const QString db = QStringLiteral("KOVA_ZOVO2009");
        const int indicators = scalarOn(db, QStringLiteral("select count(*) from ZOVO_DM_SWZB")).toInt();
        const int facts = scalarOn(db, QStringLiteral("select count(*) from ZOVO_DM_SSZBMX where yxbz=1")).toInt();
        QVERIFY(indicators > 0 && facts > 0);
        QCOMPARE(scalarOn(db, QStringLiteral("select count(*) from ZOVO_SWZBVALUE where nsrid=2")).toInt(), indicators);
        QCOMPARE(scalarOn(db, QStringLiteral("select count(*) from ZOVO_DJ_SSZB where nsrid=2")).toInt(), facts);
        QCOMPARE(scalarOn(db, QStringLiteral("select count(*) from ZOVO_SWZBVALUE where nsrid<>2")).toInt(), 0);
        QCOMPARE(scalarOn(db, QStringLiteral("select count(*) from JDYJ_Dj_Nsrxx")).toInt(), 0);
        freeForm(form);

        // A second login adds nothing twice; a new indicator and a new active fact get their rows.
        execOn(db, QStringLiteral("update ZOVO_SWZBVALUE set zzje=5 where nsrid=2"));
        execOn(db, QStringLiteral("insert into ZOVO_DM_SWZB(id, nd, sm) values (900, 2009, '新指标')"));
        execOn(db, QStringLiteral("insert into ZOVO_DM_SSZBMX(id, mc, VALU, yxbz) values (900, '新事项', '7', 1)"));
        execOn(db, QStringLiteral("insert into ZOVO_DM_SSZBMX(id, mc, VALU, yxbz) values (901, '停用事项', '8', 0)"));
        showLogin();
        chooseYear(QStringLiteral("2009"));
        chooseFirm(QStringLiteral("乙公司"));
        form->okClicked();
        QVERIFY(form->result() == QDialog::Accepted);
        QCOMPARE(scalarOn(db, QStringLiteral("select count(*) from ZOVO_SWZBVALUE where nsrid=2")).toInt(), indicators + 1);
        // The login's calculation rewrites the amounts it computes; every other amount stays.
        const int computed = scalarOn(db, QStringLiteral("select count(distinct swzbid) from ZOVO_DM_CALSTEP where ColName='zzje' and nd=2009")).toInt();
        QCOMPARE(scalarOn(db, QStringLiteral("select count(*) from ZOVO_SWZBVALUE where nsrid=2 and zzje=5 and swzbid not in "
                                             "(select swzbid from ZOVO_DM_CALSTEP where ColName='zzje' and nd=2009)")).toInt(),
                 indicators - computed);
        QCOMPARE(scalarOn(db, QStringLiteral("select Valu from ZOVO_DJ_SSZB where nsrid=2 and id=900")).toString(), QStringLiteral("7"));
        QCOMPARE(scalarOn(db, QStringLiteral("select count(*) from ZOVO_DJ_SSZB where nsrid=2")).toInt(), facts + 1);
    }

    // The login's writes and its calculation are hundreds of statements, on
    // a database server each a round trip: the windows keep painting between
    // two of them, and once the run lasts the progress window says the data
    // is being prepared, gone again when the login closes. A timer of the
    // program (whose handler could run a statement in the middle of the
    // login's transaction) waits until the run is over. Here each step of
    // the year's calculation reads a select over 300,000 generated rows, as
    // slow as a busy server makes a calculation.
    void aLongLoginCalculationKeepsTheWindowsPainting()
    {
        shell::startFileChecks();   // the program's waits, as start-up installs them
        const QString db = QStringLiteral("KOVA_ZOVO2009");
        const int steps = 12;
        for (int k = 0; k < steps; ++k) {
            // Each step its own select: a run reads a select it has answered once only once.
            const QString slow = QStringLiteral("[0,with recursive n(x) as (select 1 union all select x + 1 from n where x < %1) "
                                                "select count(*) as X from n]")
                                     .arg(300000 + k);
            execOn(db, QStringLiteral("insert into ZOVO_DM_SWZB(id, nd, sm) values (?, 2009, '慢指标')"), {950 + k});
            execOn(db, QStringLiteral("insert into ZOVO_DM_CALSTEP(id, nd, xh, sykjzd, swzbid, ColName, Cal, source) "
                                      "values (?, 2009, ?, 0, ?, 'zzje', ?, '慢步骤')"),
                   {99000 + k, 99000 + k, 950 + k, slow});
        }
        showLogin();
        chooseYear(QStringLiteral("2009"));
        chooseFirm(QStringLiteral("乙公司"));

        bool inCommit = false;
        int turns = 0, paints = 0, programDuring = 0, programAfter = 0;
        QString progress;
        // Turns during the program's waits too, as a window's painting does.
        QTimer probe;
        shell::runsDuringWaits(&probe);
        probe.setInterval(5);
        connect(&probe, &QTimer::timeout, this, [&] {
            if (!inCommit)
                return;
            ++turns;
            if (auto *w = qobject_cast<core::ProgressWindow *>(FindAppComponent(QStringLiteral("Frm_Progress"))); w && w->isVisible())
                progress = w->text();
        });
        QTimer program;
        program.setInterval(1);
        connect(&program, &QTimer::timeout, this, [&] { ++(inCommit ? programDuring : programAfter); });
        struct PaintCount : QObject {
            int &count;
            bool &on;
            PaintCount(int &c, bool &o) : count(c), on(o) { qApp->installEventFilter(this); }
            ~PaintCount() override { qApp->removeEventFilter(this); }
            bool eventFilter(QObject *, QEvent *e) override
            {
                if (on && e->type() == QEvent::Paint)
                    ++count;
                return false;
            }
        } paintCount(paints, inCommit);
        probe.start();
        program.start();
        inCommit = true;
        form->okButton->click();
        inCommit = false;

        QVERIFY(GVb_Dlpd);
        QCOMPARE(form->result(), int(QDialog::Accepted));
        QVERIFY2(turns >= 3, qPrintable(QString::number(turns)));
        QVERIFY(paints > 0);
        QCOMPARE(progress, QStringLiteral("正在初始化数据请稍侯。。。。"));
        auto *after = qobject_cast<QWidget *>(FindAppComponent(QStringLiteral("Frm_Progress")));
        QVERIFY(!after || !after->isVisible());
        QCOMPARE(programDuring, 0);
        QTRY_VERIFY(programAfter > 0);
        // Each slow step counts the rows of its select: 300,000 and one more per step.
        QCOMPARE(scalarOn(db, QStringLiteral("select count(*) from ZOVO_SWZBVALUE where nsrid = 2 and swzbid between 950 and 961 "
                                             "and zzje = 300000 + (swzbid - 950)"))
                     .toInt(),
                 steps);
        QCOMPARE(ZovoCheckIsCalNstz(2, 2009), 1);
        TESTKIT_VERIFY_BOXES(*sb);
    }

    // A login writes the firm's rows, its prepayment copy or its calculation
    // in one commit: on a shared folder each commit waits for the disk. The
    // next login of the firm finds all of it there and commits nothing.
    void aLoginCommitsOnce_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("year");
        QTest::addColumn<QString>("firm");
        QTest::addColumn<bool>("again");
        QTest::newRow("annual, first login") << 0 << "2009" << "乙公司" << false;
        QTest::newRow("annual, next login") << 0 << "2009" << "乙公司" << true;
        QTest::newRow("quarterly, first login") << 1 << "2011" << "丙公司" << false;
        QTest::newRow("monthly, next login") << 2 << "2011" << "丙公司" << true;
    }
    void aLoginCommitsOnce()
    {
        QFETCH(int, type);
        QFETCH(QString, year);
        QFETCH(QString, firm);
        QFETCH(bool, again);
        for (int round = 0; round < (again ? 2 : 1); ++round) {
            if (form)
                freeForm(form);
            showLogin();
            chooseType(type);
            chooseYear(year);
            chooseFirm(firm);
            if (type > 0)
                form->cxSsqj->setCurrentIndex(0);
            const quint64 before = DMSds->Conn->commitCount();
            form->okClicked();
            QCOMPARE(form->result(), int(QDialog::Accepted));
            QCOMPARE(DMSds->Conn->commitCount() - before, quint64(round == 0 ? 1 : 0));
        }
    }

    // The login remembers the server it used; a login on the same server as
    // last time changes no setting, so the settings file is not written at all
    // (not even replaced by an equal copy, which a full disk would cut short).
    void aLoginThatChangesNoSettingLeavesTheSettingsFileAlone()
    {
        const auto identity = [this]() {
            struct stat st {};
            const QByteArray path = QFile::encodeName(sb->settingsFile());
            return ::stat(path.constData(), &st) == 0 ? QPair<quint64, qint64>(st.st_ino, st.st_mtim.tv_nsec)
                                                      : QPair<quint64, qint64>(0, 0);
        };
        QByteArray written;
        QPair<quint64, qint64> first;
        for (int round = 0; round < 2; ++round) {
            if (form)
                freeForm(form);
            showLogin();
            chooseYear(QStringLiteral("2009"));
            chooseFirm(QStringLiteral("甲公司"));
            form->okClicked();
            QCOMPARE(form->result(), int(QDialog::Accepted));
            QFile f(sb->settingsFile());
            QVERIFY(f.open(QIODevice::ReadOnly));
            if (round == 0) {
                written = f.readAll();
                first = identity();
                QVERIFY(written.contains("\"BeforeSdsFwq\"=\"" + sb->server().toUtf8() + "\""));
            } else {
                QCOMPARE(f.readAll(), written);
                QCOMPARE(identity(), first);
            }
        }
    }

    // The firm list offers the firms whose name or taxpayer number holds what
    // the user types; choosing one of them chooses that firm.
    void typingFiltersTheFirmList_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("offered");
        QTest::newRow("part of a name") << "乙" << QStringList{QStringLiteral("乙公司")};
        QTest::newRow("part of a taxpayer number") << "0001" << QStringList{QStringLiteral("甲公司")};
        QTest::newRow("common to all") << "公司" << QStringList{QStringLiteral("乙公司"), QStringLiteral("甲公司")};
        QTest::newRow("nothing matches") << "丁" << QStringList{};
    }
    void typingFiltersTheFirmList()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, offered);
        showLogin();
        chooseYear(QStringLiteral("2009"));
        QVERIFY(QTest::qWaitForWindowExposed(form));
        form->cxNsr->lineEdit()->clear();
        form->cxNsr->lineEdit()->setFocus();
        // Typed as an input method hands over Chinese text.
        QInputMethodEvent typing;
        typing.setCommitString(typed);
        QApplication::sendEvent(form->cxNsr->lineEdit(), &typing);
        QCompleter *completer = form->cxNsr->completer();
        QVERIFY(completer);
        QStringList names;
        for (int row = 0; row < completer->completionModel()->rowCount(); ++row)
            names << completer->completionModel()->index(row, 0).data().toString();
        QCOMPARE(names, offered);
        if (offered.isEmpty())
            return;
        QTest::keyClick(completer->popup(), Qt::Key_Down);
        QTest::keyClick(completer->popup(), Qt::Key_Return);
        QCOMPARE(form->cxNsr->currentText(), offered.first());
        form->okClicked();
        QCOMPARE(form->result(), int(QDialog::Accepted));
        QCOMPARE(GVs_NsrID, offered.first() == QStringLiteral("甲公司") ? 1 : 2);
    }

    // The list is read once per year database: another business type of
    // the same database keeps it and the firm chosen in it; only choosing the
    // database again reads it again.
    void theFirmListIsReadOncePerYearDatabase()
    {
        showLogin();
        chooseYear(QStringLiteral("2010"));
        chooseFirm(QStringLiteral("甲公司"));
        addFirm(QStringLiteral("KOVA_ZOVO2010"), 4, QStringLiteral("110000000000004"), QStringLiteral("丁公司"));
        chooseType(1);   // prepayment of 2011 works in the 2010 database
        QCOMPARE(form->cxNd->currentText(), QStringLiteral("2011"));
        QCOMPARE(items(form->cxNsr), (QStringList{QStringLiteral("丙公司"), QStringLiteral("甲公司")}));
        QCOMPARE(form->cxNsr->currentText(), QStringLiteral("甲公司"));
        chooseYear(QStringLiteral("2010"));   // the 2009 database
        chooseYear(QStringLiteral("2011"));
        QCOMPARE(items(form->cxNsr),
                 (QStringList{QStringLiteral("丁公司"), QStringLiteral("丙公司"), QStringLiteral("甲公司")}));
    }

    // On a database server the dialog shown again lists the firms through
    // the session already open on the year database, with what was added
    // since, and the year databases through the session kept for that; a
    // session the server has ended (restarted, cut off) is opened afresh,
    // and the years and firms are listed and a login made as ever.
    void aServerSessionIsKeptAndOneThatEndedOpenedAfresh()
    {
        if (!testkit::onServer())
            QSKIP("the sessions of a database server");
        const auto session = [] {
            QSqlQuery q = DMSds->Conn->exec(QStringLiteral("select pg_backend_pid()"));
            return q.next() ? q.value(0).toInt() : 0;
        };
        // The sessions on the server's maintenance database, where the
        // year databases are listed (the test's own look is on another).
        const auto listing = [this] {
            QStringList pids = scalarOn(QStringLiteral("KOVA_ZOVO2010"),
                                        QStringLiteral("select string_agg(pid::text, ',' order by pid) from pg_stat_activity "
                                                       "where datname = 'postgres'"))
                                   .toString()
                                   .split(QLatin1Char(','), Qt::SkipEmptyParts);
            return pids;
        };
        const QStringList firms{QStringLiteral("丙公司"), QStringLiteral("甲公司")};
        showLogin();
        QCOMPARE(items(form->cxNsr), firms);
        const int first = session();
        QVERIFY(first > 0);
        const QStringList listedThrough = listing();
        QVERIFY(!listedThrough.isEmpty());
        freeForm(form);

        addFirm(QStringLiteral("KOVA_ZOVO2010"), 4, QStringLiteral("110000000000004"), QStringLiteral("丁公司"));
        showLogin();
        QCOMPARE(items(form->cxNsr), QStringList{QStringLiteral("丁公司")} + firms);
        QCOMPARE(session(), first);
        QCOMPARE(listing(), listedThrough);
        freeForm(form);

        // The server ends the sessions, the year database's and the listing's.
        QCOMPARE(scalarOn(QStringLiteral("KOVA_ZOVO2010"), QStringLiteral("select pg_terminate_backend(?)"), {first}).toBool(),
                 true);
        for (const QString &pid : listedThrough)
            scalarOn(QStringLiteral("KOVA_ZOVO2010"), QStringLiteral("select pg_terminate_backend(?)"), {pid.toInt()});
        showLogin();
        QCOMPARE(items(form->cxNd).value(0), QStringLiteral("2010"));
        QCOMPARE(items(form->cxNsr), QStringList{QStringLiteral("丁公司")} + firms);
        QVERIFY(session() != first);
        for (const QString &pid : listing())
            QVERIFY2(!listedThrough.contains(pid), qPrintable(pid));
        chooseFirm(QStringLiteral("丙公司"));
        form->okClicked();
        QVERIFY(GVb_Dlpd);
        QCOMPARE(GVs_NsrID, 3);
    }

    // A seeding statement refused inside the login's transaction takes back
    // only itself (a database server would end the whole transaction): the
    // login goes on, with what the statements before it wrote.
    void seedingErrorIsShownAndTheLoginGoesOn_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<int>("factRows");
        QTest::addColumn<bool>("indicatorsSeeded");
        // The second statement is not run after the first failed.
        QTest::newRow("the first") << "ZOVO_SWZBVALUE" << 0 << false;
        QTest::newRow("the second") << "ZOVO_DJ_SSZB" << -1 << true;
    }
    void seedingErrorIsShownAndTheLoginGoesOn()
    {
        QFETCH(QString, table);
        QFETCH(int, factRows);
        QFETCH(bool, indicatorsSeeded);
        execOn(QStringLiteral("KOVA_ZOVO2010"), QStringLiteral("drop table ") + table);
        showLogin();
        chooseFirm(QStringLiteral("丙公司"));
        sb->boxes.expect(asNamed(table));
        // The box waits for the user: by then the login holds no write lock.
        struct LockWatch final : desk::MessageService {
            desk::MessageService *next = desk::installedMessageService();
            QList<bool> locked;
            int show(const desk::BoxRequest &request) override
            {
                locked << (DMSds && DMSds->Conn && DMSds->Conn->inTransaction());
                return next->show(request);
            }
        } watch;
        desk::installMessageService(&watch);
        form->okClicked();
        desk::installMessageService(watch.next);
        QCOMPARE(watch.locked, QList<bool>{false});
        QVERIFY(GVb_Dlpd);
        QCOMPARE(GVs_NsrID, 3);
        if (factRows >= 0)
            QCOMPARE(scalarOn(QStringLiteral("KOVA_ZOVO2010"), QStringLiteral("select count(*) from ZOVO_DJ_SSZB")).toInt(), factRows);
        if (indicatorsSeeded) {
            const int indicators = scalarOn(QStringLiteral("KOVA_ZOVO2010"), QStringLiteral("select count(*) from ZOVO_DM_SWZB")).toInt();
            QVERIFY(indicators > 0);
            QCOMPARE(scalarOn(QStringLiteral("KOVA_ZOVO2010"), QStringLiteral("select count(*) from ZOVO_SWZBVALUE where nsrid=3")).toInt(),
                     indicators);
            // The settlement calculation ran after it, in the same commit.
            QCOMPARE(ZovoCheckIsCalNstz(3, 2010), 1);
        }
    }

    // A seeding statement that the server refuses with an error of a kind
    // the program has no words for: the box says in Chinese what was being
    // done, what to do and the error's code; the server's words are in the
    // log. The login goes on.
    void aSeedingErrorOfAnotherKindIsToldInChinese()
    {
        if (!testkit::onServer())
            QSKIP("the embedded engine's errors carry no SQLSTATE to tell them by");
        {
            sqlsrv::SqlConnection c;
            c.setConnectionText(Get_ConnStr(sb->server(), QStringLiteral("KOVA_ZOVO2010")));
            c.open();
            testkit::refuseWrites(c, QStringLiteral("typed"), QStringLiteral("insert"), QStringLiteral("ZOVO_SWZBVALUE"),
                                  QString(), QStringLiteral("invalid input syntax for type integer: \"x\""),
                                  QStringLiteral("22P02"));
        }
        QFile::remove(desk::diagnosticLogPath());
        showLogin();
        chooseFirm(QStringLiteral("丙公司"));
        const QString told = QStringLiteral("数据库服务器 %1在保存数据时报告了错误：某个值的格式与数据库要求的类型不符（错误代码 22P02）。"
                                            "数据没有保存。请检查输入的数据；数据无误时，请把错误代码告知技术支持。"
                                            "详细情况已记入程序日志。")
                                 .arg(sb->server());
        sb->boxes.expect(told);
        form->okClicked();
        QVERIFY(GVb_Dlpd);
        QCOMPARE(sb->boxes.texts().value(0), told);
        QFile log(desk::diagnosticLogPath());
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY(QString::fromUtf8(log.readAll()).contains(QStringLiteral("invalid input syntax for type integer")));
    }

    // A database login that may connect but not read the year database's
    // tables is told so when the year is chosen, and that nothing was
    // written is not in question.
    void aLoginThatMayNotReadTheTablesIsToldSo()
    {
        if (!testkit::onServer())
            QSKIP("the embedded engine has no logins");
        const QString role = QStringLiteral("taxdesk_login_%1").arg(QCoreApplication::applicationPid());
        const QString password = QStringLiteral("Login-%1").arg(QCoreApplication::applicationPid());
        execOn(QStringLiteral("KOVA_ZOVO2010"), QStringLiteral("create role %1 login password '%2'").arg(role, password));
        const settings::Root machine = settings::Root::LocalMachine;
        const QString key = QStringLiteral("SOFTWARE\\TaxDesk\\Server");
        settings::SettingsStore &store = settings::SettingsStore::global();
        const QString user = store.readString(machine, key, QStringLiteral("DbUser"));
        const QString secret = store.readString(machine, key, QStringLiteral("DbPassword"));
        store.writeString(machine, key, QStringLiteral("DbUser"), role);
        store.writeString(machine, key, QStringLiteral("DbPassword"), password);
        auto restore = qScopeGuard([&] {
            if (form)
                freeForm(form);
            shutdownDataModule();
            store.writeString(machine, key, QStringLiteral("DbUser"), user);
            store.writeString(machine, key, QStringLiteral("DbPassword"), secret);
            // The program keeps its session on the server's list of databases
            // (as that login, until the next showing): ended first, as an
            // administrator ends a login's sessions before removing it.
            QElapsedTimer gone;
            gone.start();
            while (scalarOn(QStringLiteral("KOVA_ZOVO2010"),
                            QStringLiteral("select count(pg_terminate_backend(pid)) from pg_stat_activity where usename = ?"),
                            {role})
                           .toInt()
                       > 0
                   && gone.elapsed() < 10000)
                QThread::msleep(50);
            execOn(QStringLiteral("KOVA_ZOVO2010"), QStringLiteral("drop role if exists %1").arg(role));
        });
        sb->boxes.expect(QStringLiteral("不允许当前的数据库登录读取"));
        showLogin();
        const QString told = sb->boxes.texts().value(0);
        QVERIFY2(told.startsWith(QStringLiteral("数据库“KOVA_ZOVO2010”不允许当前的数据库登录读取"))
                     && told.contains(QStringLiteral("错误代码 42501")) && !told.contains(QStringLiteral("写入"))
                     && !told.contains(QStringLiteral("没有保存")),
                 qPrintable(told));
        QCOMPARE(form->cxNsr->count(), 0);
    }

    // A year database this login may read but not write: the server keeps
    // it read-only (default_transaction_read_only), or the login was granted
    // only SELECT. The dialog shows without a word; at 确定 the login's own
    // preparing of the firm's rows is refused, and the box says what the
    // person can still do, with the error's code, not that a save was lost.
    // The login goes through: the firm can be looked at.
    void aReadOnlyDatabaseIsToldAsSuchAtTheLogin_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("told");
        QTest::newRow("read-only database")
            << "database"
            << "数据库“KOVA_ZOVO2010”只允许当前的数据库登录只读连接（只读事务 default_transaction_read_only），"
               "只能查看，不能保存修改（错误代码 25006）。需要修改数据时，请数据库服务器的管理员取消该数据库或该登录的只读设置。";
        QTest::newRow("a login granted only SELECT")
            << "select"
            << "数据库“KOVA_ZOVO2010”不允许当前的数据库登录写入表 zovo_swzbvalue（该登录没有写入权限），"
               "只能查看，不能保存修改（错误代码 42501）。";
    }
    void aReadOnlyDatabaseIsToldAsSuchAtTheLogin()
    {
        if (!testkit::onServer())
            QSKIP("a database server's read-only databases and logins");
        QFETCH(QString, how);
        QFETCH(QString, told);
        if (how == QLatin1String("database")) {
            sqlsrv::ServerAdmin(testAddress(), testLogin())
                .exec(QStringLiteral("alter database \"KOVA_ZOVO2010\" set default_transaction_read_only = on"));
        } else {
            QMap<QString, QStringList> grants;
            for (const QString &db : {QStringLiteral("KOVA_ZOVO"), QStringLiteral("KOVA_ZOVO2009"), QStringLiteral("KOVA_ZOVO2010")})
                grants.insert(db, {QStringLiteral("grant select on all tables in schema public to %1")});
            useOfficeLogin(grants);
        }
        const int indicators = scalarOn(QStringLiteral("KOVA_ZOVO2010"), QStringLiteral("select count(*) from ZOVO_SWZBVALUE")).toInt();
        showLogin();
        QCOMPARE(DMSds->Conn->databaseName(), QStringLiteral("KOVA_ZOVO2010"));
        TESTKIT_VERIFY_BOXES(*sb);
        QVERIFY(sb->boxes.texts().isEmpty());
        chooseFirm(QStringLiteral("丙公司"));
        sb->boxes.expect(told);
        form->okClicked();
        TESTKIT_VERIFY_BOXES(*sb);
        QCOMPARE(sb->boxes.texts().size(), 1);
        const QString said = sb->boxes.texts().value(0);
        QVERIFY2(!said.contains(QStringLiteral("没有保存")) && !said.contains(QStringLiteral("未保存")), qPrintable(said));
        QVERIFY(GVb_Dlpd);
        QCOMPARE(GVs_NsrID, 3);
        QCOMPARE(scalarOn(QStringLiteral("KOVA_ZOVO2010"), QStringLiteral("select count(*) from ZOVO_SWZBVALUE")).toInt(),
                 indicators);
    }

    // The maintenance database ("postgres") where the year databases are
    // listed: a login that may not make temporary objects there (a usual
    // hardening step, TEMP revoked from PUBLIC) lists them as any login
    // does: nothing is made there.
    void aLoginWithoutTemporaryObjectsOnTheServerListsTheYears()
    {
        if (!testkit::onServer())
            QSKIP("a database server's rights");
        QMap<QString, QStringList> grants;
        for (const QString &db : {QStringLiteral("KOVA_ZOVO"), QStringLiteral("KOVA_ZOVO2009"), QStringLiteral("KOVA_ZOVO2010")})
            grants.insert(db, readAndWrite());
        useOfficeLogin(grants);
        sqlsrv::ServerAdmin admin(testAddress(), testLogin());
        const QStringList maintenance = sqlsrv::maintenanceDatabases();
        for (const QString &db : maintenance)
            admin.exec(QStringLiteral("revoke temporary on database %1 from public").arg(sqlsrv::ServerAdmin::quoteName(db)));
        auto grantBack = qScopeGuard([&] {
            for (const QString &db : maintenance)
                admin.exec(QStringLiteral("grant temporary on database %1 to public").arg(sqlsrv::ServerAdmin::quoteName(db)));
        });
        showLogin();
        QCOMPARE(items(form->cxNd), QStringList({QStringLiteral("2010"), QStringLiteral("2009"), QStringLiteral("2008")}));
        QCOMPARE(items(form->cxNsr), QStringList({QStringLiteral("丙公司"), QStringLiteral("甲公司")}));
        chooseType(1);
        QCOMPARE(items(form->cxNd), QStringList({QStringLiteral("2011"), QStringLiteral("2010"), QStringLiteral("2009")}));
        chooseType(0);
        chooseFirm(QStringLiteral("丙公司"));
        form->okClicked();
        QVERIFY(GVb_Dlpd);
        QCOMPARE(GVs_NsrID, 3);
        QCOMPARE(scalarOn(QStringLiteral("KOVA_ZOVO2010"), QStringLiteral("select count(*) from ZOVO_SWZBVALUE where nsrid=3")).toInt(),
                 scalarOn(QStringLiteral("KOVA_ZOVO2010"), QStringLiteral("select count(*) from ZOVO_DM_SWZB")).toInt());
    }

    // A statement that outlasts the server's statement_timeout (set by its
    // administrator for the database) is told as such, with its code, not
    // as another workstation holding the database.
    void aStatementTimeoutIsToldAsSuch()
    {
        if (!testkit::onServer())
            QSKIP("a database server's statement timeout");
        execOn(QStringLiteral("KOVA_ZOVO2010"),
               QStringLiteral("create function public.taxdesk_test_slow() returns trigger language plpgsql as"
                              " $$ begin perform pg_sleep(6); return null; end $$"));
        execOn(QStringLiteral("KOVA_ZOVO2010"),
               QStringLiteral("create trigger taxdesk_test_slow before insert on ZOVO_SWZBVALUE"
                              " for each statement execute function public.taxdesk_test_slow()"));
        sqlsrv::ServerAdmin(testAddress(), testLogin())
            .exec(QStringLiteral("alter database \"KOVA_ZOVO2010\" set statement_timeout = 2000"));
        showLogin();
        chooseFirm(QStringLiteral("丙公司"));
        const QString told = QStringLiteral("数据库服务器 %1没有在它允许的时间内完成这项操作（服务器设置的语句超时 statement_timeout），"
                                            "操作已被取消（错误代码 57014）。")
                                 .arg(sb->server());
        sb->boxes.expect(told);
        form->okClicked();
        TESTKIT_VERIFY_BOXES(*sb);
        const QString said = sb->boxes.texts().value(0);
        QVERIFY2(!said.contains(QStringLiteral("另一工作站")) && said.contains(QStringLiteral("statement_timeout")),
                 qPrintable(said));
        QVERIFY(GVb_Dlpd);
        QCOMPARE(scalarOn(QStringLiteral("KOVA_ZOVO2010"), QStringLiteral("select count(*) from ZOVO_SWZBVALUE where nsrid=3")).toInt(),
                 0);
    }

    // The program started while the database server is down (stopped,
    // restarting): the login says it cannot reach it and offers to try
    // again; once the server is back, trying again lists the years and the
    // firms and the login goes through, with no need to start anew.
    void aLoginStartedWhileTheServerIsDownGoesOnOnceItIsBack()
    {
        if (!testkit::onServer())
            QSKIP("a database server that is down");
        testkit::ServerOutage outage;
        QVERIFY2(outage.problem().isEmpty(), qPrintable(outage.problem()));
        settings::SettingsStore::global().writeString(settings::Root::LocalMachine, QStringLiteral("SOFTWARE\\TaxDesk\\Server"),
                                                      QStringLiteral("Data Source"), outage.server());
        // The person answers the first box while the server is still down,
        // and the second once it is back.
        struct Person final : desk::MessageService {
            desk::MessageService *next = desk::installedMessageService();
            testkit::ServerOutage *outage = nullptr;
            QList<desk::BoxButtons> buttons;
            int show(const desk::BoxRequest &request) override
            {
                buttons << request.buttons;
                if (buttons.size() == 2)
                    outage->up();
                return next->show(request);
            }
        } person;
        person.outage = &outage;
        const QString down = QStringLiteral("无法连接数据库服务器 %1：服务器没有响应或拒绝连接。请检查服务器名称、网络，以及服务器是否已启动。"
                                            "\n按“确定”重新连接数据库服务器（例如服务器恢复后），按“取消”放弃。")
                                 .arg(outage.server());
        sb->boxes.expect(down, 1);
        sb->boxes.expect(down, 1);
        desk::installMessageService(&person);
        showLogin();
        desk::installMessageService(person.next);
        TESTKIT_VERIFY_BOXES(*sb);
        QCOMPARE(person.buttons, (QList<desk::BoxButtons>{desk::BoxButtons::OkCancel, desk::BoxButtons::OkCancel}));
        QCOMPARE(items(form->cxNd), QStringList({QStringLiteral("2010"), QStringLiteral("2009"), QStringLiteral("2008")}));
        QCOMPARE(items(form->cxNsr), QStringList({QStringLiteral("丙公司"), QStringLiteral("甲公司")}));
        QVERIFY(form->okButton->isEnabled());
        chooseFirm(QStringLiteral("丙公司"));
        form->okClicked();
        QVERIFY(GVb_Dlpd);
        QCOMPARE(GVs_NsrID, 3);
        QCOMPARE(DMSds->Conn->databaseName(), QStringLiteral("KOVA_ZOVO2010"));
        freeForm(form);
        shutdownDataModule();   // before its way to the server goes
    }

    void quarterlyCommit()
    {
        const QString db = QStringLiteral("KOVA_ZOVO2010");
        execOn(db, QStringLiteral("insert into JDYJ_Dj_Nsrxx(NSRID, NSRSBH, NSRMC) values (1, 'x', '甲公司预缴')"));
        showLogin();
        chooseType(1);
        chooseYear(QStringLiteral("2011"));
        QCOMPARE(form->cxSsqj->currentText(), QStringLiteral("第二季度"));
        chooseFirm(QStringLiteral("丙公司"));
        form->okClicked();
        QVERIFY(GVb_Dlpd);
        QCOMPARE(GVs_Isyj, 1);
        QCOMPARE(GISsnd, 2011);
        QCOMPARE(GVs_Yj_nd, 2011);
        QCOMPARE(GVs_Yj_Jd, 2);
        QCOMPARE(GVs_Yj_SSQR, QStringLiteral("2011-04-01"));
        QCOMPARE(GVs_Yj_SSZR, QStringLiteral("2011-06-30"));
        QCOMPARE(scalarOn(db, QStringLiteral("select NSRMC || '|' || NSRSBH || '|' || SYKJZD_DM from JDYJ_Dj_Nsrxx where NSRID=3")).toString(),
                 QStringLiteral("丙公司|110000000000003|2"));
        // No settlement calculation for a prepayment login.
        QCOMPARE(scalarOn(db, QStringLiteral("select count(*) from ZOVO_DM_CSParam")).toInt(), 0);
        freeForm(form);

        // An existing prepayment firm row stays as it is.
        showLogin();
        chooseType(2);
        chooseYear(QStringLiteral("2011"));
        QCOMPARE(form->cxSsqj->currentText(), QStringLiteral("4月"));
        chooseFirm(QStringLiteral("甲公司"));
        form->okClicked();
        QVERIFY(form->result() == QDialog::Accepted);
        QCOMPARE(GVs_Isyj, 2);
        QCOMPARE(GVs_Yj_Jd, 0);
        QCOMPARE(GVs_Yj_SSQR, QStringLiteral("2011-04-01"));
        QCOMPARE(GVs_Yj_SSZR, QStringLiteral("2011-04-30"));
        QCOMPARE(scalarOn(db, QStringLiteral("select NSRMC from JDYJ_Dj_Nsrxx where NSRID=1")).toString(), QStringLiteral("甲公司预缴"));
    }

    void failedPrepaymentCopyChangesNoLoginState()
    {
        execOn(QStringLiteral("KOVA_ZOVO2010"), QStringLiteral("drop table JDYJ_Dj_Nsrxx"));
        GISsnd = 2009;
        GVs_NsrID = 1;
        showLogin();
        chooseType(1);
        chooseYear(QStringLiteral("2011"));
        chooseFirm(QStringLiteral("丙公司"));
        sb->boxes.expect(asNamed(QStringLiteral("JDYJ_Dj_Nsrxx")));
        form->okClicked();
        QVERIFY(form->isVisible());
        QVERIFY(!GVb_Dlpd);
        QCOMPARE(GISsnd, 2009);
        QCOMPARE(GVs_NsrID, 1);
        QCOMPARE(GVs_Isyj, 0);
        QVERIFY(GVs_Yj_SSQR.isEmpty());
    }

    void cancelRestoresThePreviousConnection()
    {
        Init_DB(Get_ConnStr(sb->server(), QStringLiteral("KOVA_ZOVO2009")));
        QString msg;
        Check_DB_Conn(msg);
        QCOMPARE(msg, QStringLiteral("0"));
        showLogin();
        QCOMPARE(DMSds->Conn->databaseName(), QStringLiteral("KOVA_ZOVO2010"));
        form->cancelClicked();
        QCOMPARE(form->result(), int(QDialog::Rejected));
        QVERIFY(!form->isVisible());
        QCOMPARE(DMSds->Conn->databaseName(), QStringLiteral("KOVA_ZOVO2009"));
        QVERIFY(DMSds->Conn->isOpen());
        QVERIFY(!GVb_Dlpd);
    }

    void cancelThatCannotRestoreStaysOpen()
    {
        if (testkit::onServer())
            QSKIP("a year database removed under the login is a file removed");
        sb->makeYearDb(2011);
        Init_DB(Get_ConnStr(QStringLiteral("."), QStringLiteral("KOVA_ZOVO2011")));
        QString msg;
        Check_DB_Conn(msg);
        showLogin();
        chooseYear(QStringLiteral("2009"));
        QVERIFY(QFile::remove(sb->dataDir() + QStringLiteral("/KOVA_ZOVO2011.db")));
        sb->boxes.expect(QStringLiteral("KOVA_ZOVO2011"));
        form->cancelClicked();
        QVERIFY(form->isVisible());
    }

    void firstLoginCancelLeavesTheChosenDatabase()
    {
        showLogin();
        form->cancelClicked();
        QCOMPARE(form->result(), int(QDialog::Rejected));
        QCOMPARE(DMSds->Conn->databaseName(), QStringLiteral("KOVA_ZOVO2010"));
    }

    void serverToggle()
    {
        showLogin();
        QCOMPARE(form->showFWQ->shortcut(), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_F));
        QVERIFY(form->actions().contains(form->showFWQ));
        form->showFWQ->trigger();
        QVERIFY(form->cxFwq->isVisible());
        QVERIFY(form->serverLabel->isVisible());
        form->showFWQ->trigger();
        QVERIFY(!form->cxFwq->isVisible());
        QVERIFY(!form->serverLabel->isVisible());
    }

    void serverTextTakesEffectAtTheNextYearChange()
    {
        if (testkit::onServer())
            QSKIP("another data folder is the embedded engine's");
        const QString other = sb->root() + QStringLiteral("/other");
        QDir().mkpath(other);
        QVERIFY(QFile::copy(sb->dataDir() + QStringLiteral("/KOVA_ZOVO2009.db"), other + QStringLiteral("/KOVA_ZOVO2009.db")));
        showLogin();
        form->showFWQ->trigger();
        form->cxFwq->setText(other);
        chooseYear(QStringLiteral("2009"));
        QCOMPARE(DMSds->Conn->dataFolder(), QDir(other).absolutePath());
        form->okClicked();
        QCOMPARE(Reg_Read(settings::Root::LocalMachine, QStringLiteral("SOFTWARE\\Norvale软件\\Pelmora"),
                          QStringLiteral("BeforeSdsFwq"), QStringLiteral("S"))
                     .toString(),
                 other);
    }

    void enterMovesOnAndCommitsInTheFirmList()
    {
        showLogin();
        form->activateWindow();
        form->cxYwlx->setFocus();
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(form->cxYwlx, &enter);
        QVERIFY(form->cxNd->hasFocus() || QApplication::focusWidget() == nullptr);
        QVERIFY(!GVb_Dlpd);
        QKeyEvent enterInFirms(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(form->cxNsr->lineEdit(), &enterInFirms);
        QVERIFY(GVb_Dlpd);
        QCOMPARE(GVs_NsrID, 3);
    }

    void addFirmWithoutItsPackageShowsTheLoaderMessage()
    {
        // A package folder without the firm package.
        const QString savedPath = GVs_Bpl_Path;
        GVs_Bpl_Path = sb->root() + QStringLiteral("/nobpl/");
        GISsnd = 2001;
        showLogin();
        sb->boxes.expect(QStringLiteral("装载FirmProfile.bpl失败!"));
        form->addFirmClicked();
        GVs_Bpl_Path = savedPath;
        QVERIFY(form->isVisible());
        QCOMPARE(GISsnd, 2001);
        QCOMPARE(items(form->cxNsr).size(), 2);
        form->okClicked();
        QVERIFY(GVb_Dlpd);
    }

    void addFirmWithoutAYearDatabaseSaysSo()
    {
        // A data folder that holds no year database: the list of years is
        // empty, nothing is open, and a firm has nowhere to be saved.
        const QString empty = sb->root() + QStringLiteral("/noyears");
        QVERIFY(QDir().mkpath(empty));
        settings::SettingsStore::global().writeString(settings::Root::LocalMachine, QStringLiteral("SOFTWARE\\TaxDesk\\Server"),
                                                      QStringLiteral("Data Source"), QStringLiteral("."));
        settings::SettingsStore::global().writeString(settings::Root::LocalMachine, QStringLiteral("SOFTWARE\\TaxDesk\\Server"),
                                                      QStringLiteral("DataFolder"), empty);
        showLogin();
        QVERIFY(items(form->cxNd).isEmpty());
        sb->boxes.expect(QStringLiteral("没有打开年度数据库，不能增加企业。请先选择服务器和年度。"));
        form->addFirmClicked();
        QVERIFY(form->isVisible());
        QVERIFY(items(form->cxNsr).isEmpty());
        form->cancelClicked();
        QVERIFY(!GVb_Dlpd);
    }

    void addFirmPreselectsTheNewFirmWithTheDatabasesYear()
    {
        const QString savedPath = GVs_Bpl_Path;
        GVs_Bpl_Path = qEnvironmentVariable("TAXDESK_PROBE_BPL");
        QVERIFY(!GVs_Bpl_Path.isEmpty());
        GISsnd = 2001;
        GVs_NsrID = 9;
        showLogin();
        chooseType(1);
        chooseYear(QStringLiteral("2011"));   // the prepayment of 2011 lives in the 2010 database
        form->addFirmClicked();
        GVs_Bpl_Path = savedPath;
        QCOMPARE(Check_bpl(QStringLiteral("FirmProfile.bpl")), -1);
        QCOMPARE(form->ii_SelNsrId, 4);
        QCOMPARE(form->cxNsr->currentText(), QStringLiteral("新建公司"));
        QCOMPARE(form->cxNsr->itemText(0), QStringLiteral("新建公司"));
        QVERIFY(form->cxNsr->hasFocus() || QApplication::focusWidget() == nullptr);
        QCOMPARE(scalarOn(QStringLiteral("KOVA_ZOVO2010"),
                          QStringLiteral("select nd from ZOVO_DM_USERPARAM where nsrid=4 and PName='start'")).toInt(),
                 2010);
        // Nobody has logged in to the new firm yet.
        QCOMPARE(GISsnd, 2001);
        QCOMPARE(GVs_NsrID, 9);
        QVERIFY(!GVb_Dlpd);
        form->okClicked();
        QVERIFY(GVb_Dlpd);
        QCOMPARE(GVs_NsrID, 4);
        QCOMPARE(GISsnd, 2011);
    }
};

QTEST_MAIN(TestLogin)
#include "tst_login.moc"
