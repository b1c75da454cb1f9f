// Builds sample account sets of the accounting package into a data folder:
//   mkaccountset --data <folder> [--year 2008] [--standard 1|2|both]
// Each set is one database file, listed in the folder's KOVA_Admin.
#include "accountset.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>
#include <exception>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("Builds sample account sets of the accounting package."));
    p.addHelpOption();
    p.addOption({QStringLiteral("data"), QStringLiteral("Data folder of the accounting server."), QStringLiteral("folder")});
    p.addOption({QStringLiteral("year"), QStringLiteral("Year of the vouchers."), QStringLiteral("year"),
                 QStringLiteral("2008")});
    p.addOption({QStringLiteral("standard"), QStringLiteral("1, 2 or both."), QStringLiteral("standard"),
                 QStringLiteral("both")});
    p.process(app);
    QTextStream err(stderr);
    if (!p.isSet(QStringLiteral("data"))) {
        err << "mkaccountset: --data <folder> is required\n";
        return 2;
    }
    bool ok = false;
    const int year = p.value(QStringLiteral("year")).toInt(&ok);
    if (!ok || year < 2000 || year > 2100) {
        err << "mkaccountset: --year must be a year\n";
        return 2;
    }
    const QString which = p.value(QStringLiteral("standard"));
    QList<int> standards;
    if (which == QLatin1String("1") || which == QLatin1String("both"))
        standards << 1;
    if (which == QLatin1String("2") || which == QLatin1String("both"))
        standards << 2;
    if (standards.isEmpty()) {
        err << "mkaccountset: --standard must be 1, 2 or both\n";
        return 2;
    }
    try {
        for (int s : standards) {
            const accountset::SetContents contents = accountset::sample(s, year);
            accountset::write(p.value(QStringLiteral("data")), contents);
            QTextStream(stdout) << contents.database << ": " << contents.name << "\n";
        }
    } catch (const std::exception &e) {
        err << "mkaccountset: " << QString::fromUtf8(e.what()) << "\n";
        return 1;
    }
    return 0;
}
