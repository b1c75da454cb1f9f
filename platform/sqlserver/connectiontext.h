#pragma once
// Connection texts of the form "Name=value;Name=value": the text every
// connection of the system is configured with. Names are found without regard
// to letter case; a value holding ";" is written in double quotes.

#include <QList>
#include <QPair>
#include <QString>

namespace sqlsrv {

class ConnectionText {
public:
    static ConnectionText parse(const QString &text);

    // The value of the first part of that name (empty when absent).
    QString value(const QString &name) const;
    bool contains(const QString &name) const;

    QString provider() const { return value(QStringLiteral("Provider")); }
    QString server() const { return value(QStringLiteral("Data Source")); }
    QString database() const { return value(QStringLiteral("Initial Catalog")); }
    QString user() const { return value(QStringLiteral("User ID")); }
    // The login's password: the last "Password" part (the texts the system
    // builds carry an empty one before the user and the real one after it).
    QString password() const;

private:
    QList<QPair<QString, QString>> m_parts;
};

// A value as it must be written into a connection text.
QString quoteConnectionValue(const QString &value);

} // namespace sqlsrv
