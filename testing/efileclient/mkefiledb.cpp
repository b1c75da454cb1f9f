// Builds a database of the e-filing client stand-in for a person to try:
//   mkefiledb --file <client.db> [--dsn TaxDeskEfile] [--version 4.7]
// and prints the odbc.ini section that makes it an ODBC data source.
#include "clientdb.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QTextStream>
#include <exception>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("Builds a database of the e-filing client stand-in."));
    p.addHelpOption();
    p.addOption({QStringLiteral("file"), QStringLiteral("The database file to write."), QStringLiteral("file")});
    p.addOption({QStringLiteral("dsn"), QStringLiteral("The ODBC data source name to print."), QStringLiteral("name"),
                 QStringLiteral("TaxDeskEfile")});
    p.addOption({QStringLiteral("version"), QStringLiteral("The client database's version."), QStringLiteral("version"),
                 QStringLiteral("4.7")});
    p.addOption({QStringLiteral("nsrsbh"), QStringLiteral("The client's taxpayer number."), QStringLiteral("number")});
    p.process(app);
    QTextStream out(stdout);
    QTextStream err(stderr);
    if (!p.isSet(QStringLiteral("file"))) {
        err << "mkefiledb: --file <client.db> is required\n";
        return 2;
    }
    efileclient::ClientContents contents;
    contents.version = p.value(QStringLiteral("version"));
    if (p.isSet(QStringLiteral("nsrsbh")))
        contents.taxpayerNumber = p.value(QStringLiteral("nsrsbh"));
    const QString file = QFileInfo(p.value(QStringLiteral("file"))).absoluteFilePath();
    try {
        efileclient::createDatabase(file, contents);
    } catch (const std::exception &e) {
        err << "mkefiledb: " << QString::fromUtf8(e.what()) << '\n';
        return 1;
    }
    out << "# Add to ~/.odbc.ini (or the file ODBCINI names), then set the data source in TaxDesk's settings:\n"
        << efileclient::odbcIniText(p.value(QStringLiteral("dsn")), file);
    return 0;
}
