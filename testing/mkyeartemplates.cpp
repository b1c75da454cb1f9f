// Fills the year databases of a test run on the test server (the cluster
// every test program's server is copied from; see
// testkit::fillRunYearTemplate()), one per year the forms serve, each by a
// process of its own, side by side: a fill waits on the server far more than
// it computes. Run by CTest's yeartemplates@postgresql through
// scripts/with-postgresql.sh --fill-template, before any server variant.
//
//     mkyeartemplates [--year <year>]

#include "formsource.h"
#include "testkit.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStringList>

#include <cstdio>
#include <memory>
#include <vector>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() == 2 && args[0] == QLatin1String("--year")) {
        bool ok = false;
        const int year = args[1].toInt(&ok);
        QElapsedTimer took;
        took.start();
        QString error;
        if (!ok || !testkit::fillRunYearTemplate(year, &error)) {
            std::fprintf(stderr, "mkyeartemplates: %s: %s\n", qPrintable(args[1]),
                         qPrintable(ok ? error : QStringLiteral("not a year")));
            return 1;
        }
        std::printf("mkyeartemplates: %d filled in %.1f s\n", year, double(took.elapsed()) / 1000);
        return 0;
    }
    if (!args.isEmpty()) {
        std::fprintf(stderr, "usage: mkyeartemplates [--year <year>]\n");
        return 2;
    }
    if (!testkit::onServer() || !testkit::engineUnavailable().isEmpty()) {
        std::fprintf(stderr, "mkyeartemplates: no test server: %s\n",
                     qPrintable(testkit::onServer() ? testkit::engineUnavailable()
                                                    : QStringLiteral("TAXDESK_TEST_ENGINE is not postgresql")));
        return 1;
    }
    std::vector<std::unique_ptr<QProcess>> fills;
    for (int year = yeardb::firstFormYear(); year <= yeardb::lastFormYear(); ++year) {
        auto fill = std::make_unique<QProcess>();
        fill->setProcessChannelMode(QProcess::ForwardedChannels);
        fill->start(QCoreApplication::applicationFilePath(), {QStringLiteral("--year"), QString::number(year)});
        fills.push_back(std::move(fill));
    }
    int failed = 0;
    for (const auto &fill : fills) {
        // No deadline of its own: CTest's limit on the whole fill ends it.
        fill->waitForFinished(-1);
        if (fill->error() != QProcess::UnknownError || fill->exitStatus() != QProcess::NormalExit
            || fill->exitCode() != 0) {
            if (fill->error() == QProcess::FailedToStart)
                std::fprintf(stderr, "mkyeartemplates: %s\n", qPrintable(fill->errorString()));
            ++failed;
        }
    }
    return failed == 0 ? 0 : 1;
}
