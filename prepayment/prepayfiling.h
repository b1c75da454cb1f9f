#pragma once
// The filing of a stored prepayment return: as a taxML file into a folder, or
// into the e-filing client's database followed by the hand-off to the client.

#include "prepaydata.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace prepay {

// The taxML document of a return and its file name; false with a message
// (a value GBK cannot hold names its field).
bool buildTaxml(const StoredReturn &r, QByteArray *bytes, QString *fileName, QString *error);

// Writes the return's taxML file into the folder; every outcome is shown.
// True when the file was written.
bool SavetoXml(const StoredReturn &r, const QString &folder);

// The two amount lists handed to the client, in the order of its 22 lines.
void clientAmounts(const StoredReturn &r, QStringList &current, QStringList &cumulative);

// Files the period's return into the client's database and hands it over to
// the client; every outcome is shown, the run's lines go to `log`, which is
// saved as Yjsb.log. True when the return was written.
bool MakeDzsb(sqlsrv::SqlConnection &conn, const Period &p, QStringList &log);

// The fill date of a return: the stored one, else today.
QString fillDate(const StoredReturn &r);

} // namespace prepay
