// Builds year databases from the catalogue into a data folder or on a
// PostgreSQL server.

#include "connectiontext.h"
#include "datafolder.h"
#include "dmsds.h"
#include "serveraddress.h"
#include "formsource.h"
#include "returnlayout.h"
#include "sqlconnection.h"
#include "yeardb.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <cstdio>

namespace {

// The year databases on a server: the same as in a data folder, with the
// database login of the settings (never printed).
int buildOnServer(const QString &serverName, const QString &catalogue, const QList<int> &years, bool replace,
                  bool ifMissing)
{
    sqlsrv::ServerAddress server;
    QString error;
    if (!sqlsrv::resolveAddress(serverName, &server, &error) || !server.onServer()) {
        std::fprintf(stderr, "mkyeardb: %s\n",
                     qPrintable(error.isEmpty() ? QStringLiteral("“%1”不是数据库服务器的名称").arg(serverName) : error));
        return 2;
    }
    const core::DbLogin dbLogin = core::databaseLogin();
    const sqlsrv::ServerLogin login{dbLogin.user, dbLogin.password};
    int failures = 0;
    for (int year : years) {
        const QString name = yeardb::databaseNameForYear(year);
        if (ifMissing) {
            QString existing;
            try {
                existing = sqlsrv::ServerAdmin(server, login).findDatabase(name);
                if (!existing.isEmpty()) {
                    // Kept, but brought to this catalogue's schema when built by an older one.
                    sqlsrv::SqlConnection conn;
                    conn.setConnectionText(core::Get_ConnCwStr(server.text(), existing, login.user, login.password));
                    conn.open();
                    if (yeardb::upgradeYearDatabase(conn, catalogue) == yeardb::SchemaCheck::Upgraded)
                        std::printf("%s: exists on %s, upgraded\n", qPrintable(existing), qPrintable(server.text()));
                    else
                        std::printf("%s: exists on %s, kept\n", qPrintable(existing), qPrintable(server.text()));
                    continue;
                }
            } catch (const sqlsrv::DbError &e) {
                std::fprintf(stderr, "mkyeardb: %s: %s\n", qPrintable(name), qPrintable(e.message()));
                ++failures;
                continue;
            }
        }
        yeardb::BuildReport report;
        if (yeardb::buildServerYearDatabase(catalogue, server, login, year, replace, &error, &report)) {
            std::printf("%s: built on %s\n", qPrintable(name), qPrintable(server.text()));
            if (!report.backup.isEmpty())
                std::printf("%s: the old one kept on the server as %s\n", qPrintable(name), qPrintable(report.backup));
        } else {
            std::fprintf(stderr, "mkyeardb: %s: %s\n", qPrintable(name), qPrintable(error));
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("mkyeardb"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Builds a year database from the catalogue."));
    parser.addHelpOption();
    const QCommandLineOption dataOpt(QStringLiteral("data"), QStringLiteral("Data folder (default: the server's default data folder)."), QStringLiteral("folder"));
    const QCommandLineOption yearOpt(QStringLiteral("year"), QStringLiteral("Settlement year, 2008 to 2013; may repeat (default 2008)."), QStringLiteral("year"));
    const QCommandLineOption catOpt(QStringLiteral("catalogue"), QStringLiteral("Catalogue folder."), QStringLiteral("folder"));
    const QCommandLineOption replaceOpt(QStringLiteral("replace"), QStringLiteral("Replace an existing database."));
    const QCommandLineOption missingOpt(QStringLiteral("if-missing"), QStringLiteral("Build only databases that do not exist yet."));
    const QCommandLineOption templateOpt(QStringLiteral("template"),
                                         QStringLiteral("Write the annual return's spreadsheet template into this folder and stop."),
                                         QStringLiteral("folder"));
    const QCommandLineOption serverOpt(
        QStringLiteral("server"),
        QStringLiteral("A PostgreSQL server (host or host:port) to build on instead of a data folder; the database "
                       "login is the settings' DbUser and DbPassword."),
        QStringLiteral("host"));
    parser.addOptions({dataOpt, yearOpt, catOpt, replaceOpt, missingOpt, templateOpt, serverOpt});
    parser.process(app);

    const QString data = parser.isSet(dataOpt) ? parser.value(dataOpt) : sqlsrv::defaultDataFolder();
    const QString catalogue = parser.isSet(catOpt) ? parser.value(catOpt) : yeardb::defaultCatalogueDir();
    if (parser.isSet(templateOpt)) {
        // The template comes from the same form sources as the catalogue rows
        // that point into it, so the two cannot drift apart.
        QList<yeardb::FormSource> sources;
        QString error, text;
        if (!yeardb::readFormSources(catalogue, &sources, &error) || !yeardb::generateReturnTemplate(sources, &text, &error)) {
            std::fprintf(stderr, "mkyeardb: %s\n", qPrintable(error));
            return 1;
        }
        QDir().mkpath(parser.value(templateOpt));
        QSaveFile out(parser.value(templateOpt) + QLatin1Char('/') + yeardb::returnTemplateName());
        if (!out.open(QIODevice::WriteOnly) || out.write(text.toUtf8()) < 0 || !out.commit()) {
            std::fprintf(stderr, "mkyeardb: %s: %s\n", qPrintable(out.fileName()), qPrintable(out.errorString()));
            return 1;
        }
        return 0;
    }
    QList<int> years;
    for (const QString &y : parser.values(yearOpt)) {
        bool ok = false;
        const int year = y.toInt(&ok);
        if (!ok) {
            std::fprintf(stderr, "mkyeardb: not a year: %s\n", qPrintable(y));
            return 2;
        }
        years << year;
    }
    if (years.isEmpty())
        years << 2008;

    if (parser.isSet(serverOpt)) {
        if (parser.isSet(dataOpt)) {
            std::fprintf(stderr, "mkyeardb: --server and --data name two places; give one\n");
            return 2;
        }
        return buildOnServer(parser.value(serverOpt), catalogue, years, parser.isSet(replaceOpt),
                             parser.isSet(missingOpt));
    }

    int failures = 0;
    for (int year : years) {
        const QString name = yeardb::databaseNameForYear(year);
        const QFileInfo existing(sqlsrv::newDatabaseFile(data, name));
        if (parser.isSet(missingOpt) && existing.exists() && existing.size() > 0) {
            // Kept, but brought to this catalogue's schema when built by an older one.
            try {
                sqlsrv::SqlConnection conn;
                conn.setConnectionText(QStringLiteral("Initial Catalog=%1;Data Source=%2")
                                           .arg(sqlsrv::quoteConnectionValue(name),
                                                sqlsrv::quoteConnectionValue(QFileInfo(data).absoluteFilePath())));
                conn.open();
                QString backup;
                if (yeardb::upgradeYearDatabase(conn, catalogue, &backup) == yeardb::SchemaCheck::Upgraded)
                    std::printf("%s: exists, upgraded (the old one kept as %s)\n", qPrintable(name), qPrintable(backup));
                else
                    std::printf("%s: exists, kept\n", qPrintable(name));
            } catch (const sqlsrv::DbError &e) {
                std::fprintf(stderr, "mkyeardb: %s: %s\n", qPrintable(name), qPrintable(e.message()));
                ++failures;
            }
            continue;
        }
        QString error;
        yeardb::BuildReport report;
        if (yeardb::buildYearDatabase(catalogue, data, year, parser.isSet(replaceOpt), &error, &report)) {
            std::printf("%s: built in %s\n", qPrintable(name), qPrintable(data));
            if (!report.backup.isEmpty())
                std::printf("%s: the old one kept as %s\n", qPrintable(name), qPrintable(report.backup));
            for (const QString &f : std::as_const(report.removedCompanions))
                std::printf("%s: moved away %s\n", qPrintable(name), qPrintable(f));
        } else {
            std::fprintf(stderr, "mkyeardb: %s: %s\n", qPrintable(name), qPrintable(error));
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
