// Tests of what a window shows at its size: a test program run under a
// screen of an office's or a laptop's size instead of the offscreen
// platform's (execOnOfficeScreen, execOnScreen), and what a shown window
// keeps out of view (whatTheWindowHides). What the program prints or
// exports is read back in documents.cpp.
#include "testkit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QScreen>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

namespace testkit {

int execOnOfficeScreen(QObject *test, int argc, char **argv)
{
    return execOnScreen(test, argc, argv, QSize(1280, 800));
}

int execOnScreen(QObject *test, int argc, char **argv, const QSize &screen)
{
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("screens.json"));
    QFile f(config);
    const QByteArray screens = QString::fromLatin1(R"({"screens": [{"name": "office", "x": 0, "y": 0, "width": %1, "height": %2,
                       "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
                                   .arg(screen.width())
                                   .arg(screen.height())
                                   .toUtf8();
    if (!f.open(QIODevice::WriteOnly) || f.write(screens) < 0)
        return 1;
    f.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.toUtf8());
    QApplication app(argc, argv);
    return QTest::qExec(test, argc, argv);
}

QString whatTheWindowHides(QWidget *window)
{
    QApplication::processEvents();
    QStringList hidden;
    const QSize screen = window->screen()->availableGeometry().size();
    const QString size = QStringLiteral("%1 x %2").arg(window->width()).arg(window->height());
    if (window->width() > screen.width() || window->height() > screen.height())
        hidden << QStringLiteral("the window (%1) is larger than its screen").arg(size);
    const QSize wanted = window->sizeHint().boundedTo(screen);
    if (window->width() < wanted.width() || window->height() < wanted.height())
        hidden << QStringLiteral("the window (%1) is smaller than its layout asks (%2 x %3)")
                      .arg(size)
                      .arg(wanted.width())
                      .arg(wanted.height());
    for (QAbstractButton *b : window->findChildren<QAbstractButton *>()) {
        if (!b->isVisible() || b->text().isEmpty())
            continue;
        const QRect at(b->mapTo(window, QPoint(0, 0)), b->size());
        if (!window->rect().contains(at) || b->width() < b->minimumSizeHint().width())
            hidden << QStringLiteral("the command %1 is not wholly in the window").arg(b->text());
    }
    for (QTableView *grid : window->findChildren<QTableView *>()) {
        if (!grid->isVisible())
            continue;
        int columns = 0;
        for (int c = 0; c < grid->horizontalHeader()->count(); ++c)
            if (!grid->isColumnHidden(c))
                columns += grid->columnWidth(c);
        if (grid->horizontalScrollBar()->maximum() > 0 || grid->viewport()->width() < columns)
            hidden << QStringLiteral("the grid %1 shows %2 of its %3 pixels of columns")
                          .arg(grid->objectName())
                          .arg(grid->viewport()->width())
                          .arg(columns);
    }
    return hidden.join(QLatin1Char('\n'));
}

} // namespace testkit
