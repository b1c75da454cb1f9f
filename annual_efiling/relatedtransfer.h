#pragma once
// The related-party report written into the e-filing client's database
// through the filing layer: the client's folder, taxpayer and version are
// checked, a report of the period already entered is replaced only when the
// user agrees, and the ten tables are written as column-wise batches, all in
// one transaction, so a failure leaves the client's database as it was.

#include <QString>
#include <QStringList>
#include <QVector>

namespace efiling {

class RelatedPartyTransfer {
public:
    RelatedPartyTransfer(int nsrid, int year) : m_nsrid(nsrid), m_year(year) {}

    // "0" after all ten tables were written; filingdb::kDeclined when the
    // user declined to replace a report already entered (nothing written,
    // the client keeps that report; the filing may still go on to the
    // client); "1" after any failure (its message shown). The layer's
    // connection is closed again on every path.
    QString MakeGlywDzsb();

    // The batches of one table: the header columns v1..v20 (20 lists) and the
    // line columns xh, v1..v15, v28, v29, v30 (19 lists) as text, null as the
    // empty text; false with the message when the table holds more than the
    // batch takes (100 headers, 1000 lines).
    bool SaveglywtoArray(int table, QVector<QStringList> &headers, QString *message) const;
    bool SaveglywmxtoArray(int table, QVector<QStringList> &lines, QString *message) const;

private:
    int m_nsrid;
    int m_year;
};

} // namespace efiling
