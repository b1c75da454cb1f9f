#pragma once
// A ledger-like report over the example template, filled in its fetch event,
// with the tick rule and the negative-amount formatting the ledger uses.

#include "report.h"

#include <QDate>
#include <QFile>
#include <QtTest>

namespace fixture {

inline QString exampleTemplate()
{
    // From the source tree the test run names, not from the path the
    // compiler saw (a compiler cache may have made that relative).
    return qEnvironmentVariable("TAXDESK_SOURCE_DIR") + QStringLiteral("/platform/report/tests/example_ledger.grf");
}

struct Line {
    int pzid;
    QString zy;
    double jffse;
};

inline QList<Line> sampleLines(int count)
{
    QList<Line> lines;
    for (int i = 0; i < count; ++i)
        lines.append(Line{i % 4, i % 5 == 4 ? QStringLiteral("本月合计") : QStringLiteral("购入原材料%1").arg(i),
                          (i % 3 - 1) * 1234.5 * (i + 1)});
    return lines;
}

// Loads the example and wires the events; the records come at requery().
inline bool setUp(reporting::Report &report, const QList<Line> &lines)
{
    if (!report.loadFromFile(exampleTemplate()))
        return false;
    report.setFetchHandler([lines](reporting::Report &r) {
        reporting::RecordSet &rs = r.records();
        for (int i = 0; i < lines.size(); ++i) {
            rs.append();
            rs.setValue(QStringLiteral("pzid"), lines[i].pzid);
            rs.setValue(QStringLiteral("rq"), QDate(2008, 1, 1).addDays(i));
            rs.setValue(QStringLiteral("zy"), lines[i].zy);
            rs.setValue(QStringLiteral("jffse"), lines[i].jffse);
            rs.setValue(QStringLiteral("ye"), 100.0 * i);
            rs.post();
        }
    });
    report.setBeforePostHandler([](reporting::RecordSet &rs) {
        if (rs.isNull(QStringLiteral("Checked")))
            rs.setValue(QStringLiteral("Checked"), -4);
        if (rs.asInteger(QStringLiteral("pzid")) <= 0)
            rs.setValue(QStringLiteral("Checked"), 0);
    });
    report.setRowFormatHandler([](reporting::RowFormat &f) {
        if (reporting::CellStyle *c = f.box(QStringLiteral("FieldBox_jffse")))
            c->textColour = f.value(QStringLiteral("jffse")).toDouble() < 0 ? QColor(Qt::red) : QColor(Qt::black);
        if (f.value(QStringLiteral("zy")).toString() == QStringLiteral("本月合计")) {
            reporting::CellStyle *z = f.box(QStringLiteral("FieldBox_zy"));
            z->alignment = Qt::AlignCenter;
            z->textColour = Qt::red;
        }
    });
    reporting::Report *r = &report;
    report.setDisplayTextHandler([r](int row, const QString &field, QString &text) {
        if (field == QStringLiteral("jffse") && r->records().valueAt(row, field).toDouble() < 0)
            text.remove(0, 1);
    });
    return true;
}

} // namespace fixture
