#pragma once
// The e-filing client's database as our stand-in keeps it: an SQLite file with
// the client's tables, reached by the system through the SQLite ODBC driver
// under an ODBC data source. Used by the mkefiledb tool (a database a person
// can try), by the tests and by the benchmarks.

#include <QString>
#include <QStringList>

namespace efileclient {

// What a new client database holds besides its empty declaration tables.
struct ClientContents {
    QString version = QStringLiteral("4.7");           // sys_param 'database_version'; empty: no row
    QString taxpayerNumber = QStringLiteral("110108000000001");
    QString taxpayerName = QStringLiteral("北京示例科技有限公司");
    QString economicType = QStringLiteral("159");       // jjlx, named in list "02" of dm_mx
    QString industry = QStringLiteral("6510");          // sshy, named in list "01" of dm_mx
    int taxpayers = 1;                                  // rows of qyxx (the same taxpayer repeated)
    QString user = QStringLiteral("admin");              // tqyh YHM; empty: no user row
    QString password = QStringLiteral("client-pass");    // tqyh KL; a null text stores NULL
};

// The tables of the client's database, one statement each.
QStringList schemaStatements();

// Writes a new client database file (an existing file is replaced). Throws
// std::runtime_error with a readable text.
void createDatabase(const QString &file, const ClientContents &contents = ClientContents());

// The text of an odbc.ini that names the file as the data source `dsn` of the
// SQLite ODBC driver.
QString odbcIniText(const QString &dsn, const QString &file);

// The ODBC data source of a client database for this process, while it lives:
// it writes a private odbc.ini (ODBCINI points at it) naming the file, and
// stores the data source, user and password as the installation's filing
// settings in the settings store. The ini's path stays the same for the whole
// process (the ODBC manager remembers it); each source rewrites its content.
class OdbcSource {
public:
    explicit OdbcSource(const QString &databaseFile, const QString &dsn = QStringLiteral("TaxDeskEfileTest"),
                        const QString &user = QStringLiteral("efile"),
                        const QString &password = QStringLiteral("odbc-secret"));
    ~OdbcSource();
    OdbcSource(const OdbcSource &) = delete;
    OdbcSource &operator=(const OdbcSource &) = delete;

    QString dsn() const { return m_dsn; }
    QString iniPath() const { return m_ini; }
    QString password() const { return m_password; }

private:
    QString m_dsn;
    QString m_ini;
    QString m_password;
};

} // namespace efileclient
