#pragma once
// The export of a firm's assets as four GBK XML files for the outside asset
// software: additions, changes, workloads and depreciation. Every file is
// written under a temporary name first; only when all of them are complete
// are they renamed, so a failed export leaves the folder as it was.

#include "dmsds.h"

#include <QDate>
#include <QString>
#include <QStringList>

namespace assets {

class AssetExport {
public:
    AssetExport(core::Connection &conn, int nsrid, const QString &nsrsbh, const QString &nsrmc, const QDate &today);

    // Writes the files that have rows into `folder`. True with one report line
    // per file written; false with a message for the user (a missing or
    // read-only folder, a character GBK cannot hold, named with its asset and
    // field) and nothing changed in the folder. Database errors are thrown.
    bool run(const QString &folder, QStringList *report, QString *message);

    // The number form of the files: up to 15 significant digits, no exponent,
    // no trailing zeros.
    static QString numberText(double value);

private:
    core::Connection &m_conn;
    int m_nsrid;
    QString m_nsrsbh, m_nsrmc;
    QDate m_today;
};

} // namespace assets
