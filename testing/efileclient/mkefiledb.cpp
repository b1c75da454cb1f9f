// Builds a database of the e-filing client stand-in for a person to try:
//   mkefiledb --file <client.db> [--dsn TaxDeskEfile] [--version 4.7] [--nsrsbh <number>]
// prints the odbc.ini section that makes it an ODBC data source. With
//   mkefiledb --install <client folder> --nsrsbh <number> [--name <firm name>]
// it sets the whole client up for TaxDesk in one go: the database in that
// folder, the client program as bin/dzsb, the data source in the user's
// odbc.ini and the filing settings (data source, login, client folder) in
// TaxDesk's settings file.
#include "clientdb.h"
#include "filingsettings.h"
#include "settingsstore.h"
#include "wholefile.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextStream>
#include <exception>
#include <stdexcept>

namespace {

// The odbc.ini the ODBC manager reads for this user: ODBCINI, else ~/.odbc.ini.
QString userOdbcIni()
{
    const QString named = qEnvironmentVariable("ODBCINI");
    return named.isEmpty() ? QDir::home().filePath(QStringLiteral(".odbc.ini")) : named;
}

// Puts `section` (a whole "[dsn]" block) into the ini file in place of any
// block of the same name; the other sources in the file stay as they are.
void replaceIniSection(const QString &path, const QString &dsn, const QString &section)
{
    QString text;
    QFile in(path);
    if (in.exists()) {
        if (!in.open(QIODevice::ReadOnly))
            throw std::runtime_error(("cannot read " + path).toStdString());
        text = QString::fromUtf8(in.readAll());
        in.close();
    }
    QStringList kept;
    bool skipping = false;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        const QString t = line.trimmed();
        if (t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']')))
            skipping = t.mid(1, t.size() - 2).trimmed().compare(dsn, Qt::CaseInsensitive) == 0;
        if (!skipping)
            kept << line;
    }
    while (!kept.isEmpty() && kept.last().trimmed().isEmpty())
        kept.removeLast();
    QString out = kept.join(QLatin1Char('\n'));
    if (!out.isEmpty())
        out += QStringLiteral("\n\n");
    out += section;
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Whole or not at all: the user's other data sources must survive a full disk.
    QString why;
    if (!desk::writeWholeFile(path, out.toUtf8(), &why, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw std::runtime_error(("cannot write " + path + ": " + why).toStdString());
}

void installClientProgram(const QString &folder)
{
    const QString source = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("efileclient"));
    if (!QFileInfo(source).isExecutable())
        throw std::runtime_error(("the client program is missing beside mkefiledb: " + source).toStdString());
    const QString bin = QDir(folder).filePath(QStringLiteral("bin"));
    if (!QDir().mkpath(bin))
        throw std::runtime_error(("cannot make " + bin).toStdString());
    const QString target = QDir(bin).filePath(QStringLiteral("dzsb"));
    QFile::remove(target);
    if (!QFile::copy(source, target))
        throw std::runtime_error(("cannot copy the client program to " + target).toStdString());
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                      | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("Builds a database of the e-filing client stand-in, or sets up the "
                                               "whole client for TaxDesk (--install)."));
    p.addHelpOption();
    p.addOption({QStringLiteral("file"), QStringLiteral("The database file to write."), QStringLiteral("file")});
    p.addOption({QStringLiteral("install"),
                 QStringLiteral("Set up the client in this folder: its database, bin/dzsb, the ODBC data source in "
                                "the user's odbc.ini and TaxDesk's filing settings."),
                 QStringLiteral("folder")});
    p.addOption({QStringLiteral("dsn"), QStringLiteral("The ODBC data source name."), QStringLiteral("name"),
                 QStringLiteral("TaxDeskEfile")});
    p.addOption({QStringLiteral("version"), QStringLiteral("The client database's version."), QStringLiteral("version"),
                 QStringLiteral("4.7")});
    p.addOption({QStringLiteral("nsrsbh"),
                 QStringLiteral("The client's taxpayer number: the firm's 纳税人识别号 as entered in TaxDesk "
                                "(default 110108000000001)."),
                 QStringLiteral("number")});
    p.addOption({QStringLiteral("name"), QStringLiteral("The client's taxpayer name."), QStringLiteral("name")});
    p.process(app);
    QTextStream out(stdout);
    QTextStream err(stderr);
    const bool install = p.isSet(QStringLiteral("install"));
    if (!p.isSet(QStringLiteral("file")) && !install) {
        err << "mkefiledb: --file <client.db> or --install <client folder> is required\n";
        return 2;
    }
    efileclient::ClientContents contents;
    contents.version = p.value(QStringLiteral("version"));
    if (p.isSet(QStringLiteral("nsrsbh"))) {
        contents.taxpayerNumber = p.value(QStringLiteral("nsrsbh")).trimmed();
        // TaxDesk keeps a firm's number as letters and digits only.
        if (!QRegularExpression(QStringLiteral("^[0-9A-Za-z]{1,20}$")).match(contents.taxpayerNumber).hasMatch()) {
            err << "mkefiledb: --nsrsbh takes the taxpayer number as letters and digits (at most 20)\n";
            return 2;
        }
    } else if (install) {
        err << "mkefiledb: --install needs --nsrsbh <the firm's taxpayer number>: the client accepts filings for "
               "that number only\n";
        return 2;
    }
    if (p.isSet(QStringLiteral("name")))
        contents.taxpayerName = p.value(QStringLiteral("name"));
    const QString dsn = p.value(QStringLiteral("dsn"));
    const QString folder = install ? QFileInfo(p.value(QStringLiteral("install"))).absoluteFilePath() : QString();
    const QString file = p.isSet(QStringLiteral("file"))
        ? QFileInfo(p.value(QStringLiteral("file"))).absoluteFilePath()
        : QDir(folder).filePath(QStringLiteral("client.db"));
    try {
        if (install && !QDir().mkpath(folder))
            throw std::runtime_error(("cannot make " + folder).toStdString());
        efileclient::createDatabase(file, contents);
        if (!install) {
            out << "# Add to ~/.odbc.ini (or the file ODBCINI names), then set the data source in TaxDesk's settings:\n"
                << efileclient::odbcIniText(dsn, file);
            return 0;
        }
        installClientProgram(folder);
        const QString ini = userOdbcIni();
        replaceIniSection(ini, dsn, efileclient::odbcIniText(dsn, file));
        auto &store = settings::SettingsStore::global();
        if (!store.problem().isEmpty())
            throw std::runtime_error(store.problemNotice().toStdString());
        // The SQLite driver takes no login, so User and Password stay empty;
        // the client's own user is read from its database at the hand-off.
        store.writeString(settings::Root::LocalMachine, filingdb::kConnectionKey, filingdb::kDataSourceValue, dsn);
        store.writeString(settings::Root::LocalMachine, filingdb::kConnectionKey, filingdb::kUserValue, QString());
        store.writeString(settings::Root::LocalMachine, filingdb::kConnectionKey, filingdb::kPasswordValue, QString());
        store.writeString(settings::Root::LocalMachine, filingdb::kClientKey, filingdb::kWorkPathValue, folder);
        out << "e-filing client set up for taxpayer " << contents.taxpayerNumber << ":\n"
            << "  client folder   " << folder << " (program bin/dzsb, database client.db)\n"
            << "  ODBC source     [" << dsn << "] in " << ini << '\n'
            << "  settings file   " << store.filePath() << '\n';
    } catch (const std::exception &e) {
        err << "mkefiledb: " << QString::fromUtf8(e.what()) << '\n';
        return 1;
    }
    return 0;
}
