#pragma once
// Where the installation keeps what the filing work needs of the e-filing
// client, in the settings store (the registry on Windows).

#include <QString>

namespace filingdb {

// The client's ODBC data source and its login: settings of the installation,
// never shown, logged or written anywhere else.
inline const QString kConnectionKey = QStringLiteral("SOFTWARE\\TaxDesk\\EFiling");
inline const QString kDataSourceValue = QStringLiteral("DataSource");
inline const QString kUserValue = QStringLiteral("User");
inline const QString kPasswordValue = QStringLiteral("Password");
// The folder of the last filing as files: the user's own (HKEY_CURRENT_USER).
inline const QString kFileFolderValue = QStringLiteral("FileFolder");

// The client's install folder, written by the client's installer.
inline const QString kClientKey = QStringLiteral("SOFTWARE\\Candorsoft\\qfl");
inline const QString kWorkPathValue = QStringLiteral("WORK_PATH");

// The values handed to the client when it is started (see handoff.h).
inline const QString kHandoffKey = QStringLiteral("SOFTWARE\\Norvale软件\\Pelmora");

// The client's single-instance name (its lock and the caption of its window).
inline const QString kClientInstanceName = QStringLiteral("电子申报纳税系统-主界面(汇算清缴)");

} // namespace filingdb

#include "apppaths.h"

#include <QCryptographicHash>
#include <QDir>

namespace filingdb {

// The local socket the running client answers on, named after its
// single-instance name (socket names are short on some systems). It lies in
// the user's own runtime folder: another person's client on the same machine
// is not this user's client.
inline QString clientServerName()
{
    const QString name = QStringLiteral("taxdesk-efile-")
        + QString::fromLatin1(QCryptographicHash::hash(kClientInstanceName.toUtf8(), QCryptographicHash::Sha1).toHex().left(16));
#ifdef Q_OS_WIN
    return name;
#else
    const QString folder = desk::runtimeFolder();
    return folder.isEmpty() ? QString() : QDir(folder).filePath(name);
#endif
}

} // namespace filingdb
