#pragma once
// A client database of the stand-in reached through its ODBC data source, in a
// sandbox with its own settings store.

#include "clientdb.h"
#include "filingdb.h"
#include "testkit.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>
#include <memory>

class ClientFixture {
public:
    explicit ClientFixture(const efileclient::ClientContents &contents = efileclient::ClientContents())
    {
        file = sandbox.root() + QStringLiteral("/client.db");
        efileclient::createDatabase(file, contents);
        source = std::make_unique<efileclient::OdbcSource>(file);
    }
    ~ClientFixture()
    {
        filingdb::FFree_Conn();
        if (!m_name.isEmpty()) {
            QSqlDatabase::database(m_name, false).close();
            QSqlDatabase::removeDatabase(m_name);
        }
    }

    // A direct connection to the client's file (not through ODBC), to look at or arrange rows.
    QSqlDatabase direct()
    {
        if (m_name.isEmpty()) {
            m_name = QUuid::createUuid().toString(QUuid::Id128);
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
            db.setDatabaseName(file);
            db.open();
        }
        return QSqlDatabase::database(m_name);
    }
    void exec(const QString &sql)
    {
        QSqlQuery q(direct());
        if (!q.exec(sql))
            qFatal("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
    }
    QVariant scalar(const QString &sql)
    {
        QSqlQuery q(direct());
        if (!q.exec(sql))
            qFatal("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
        return q.next() ? q.value(0) : QVariant();
    }
    QStringList rows(const QString &sql)
    {
        QSqlQuery q(direct());
        if (!q.exec(sql))
            qFatal("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
        QStringList out;
        while (q.next()) {
            QStringList cells;
            for (int i = 0; i < q.record().count(); ++i)
                cells << (q.value(i).isNull() ? QStringLiteral("NULL") : q.value(i).toString());
            out << cells.join(QLatin1Char('|'));
        }
        return out;
    }

    testkit::Sandbox sandbox;
    QString file;
    std::unique_ptr<efileclient::OdbcSource> source;

private:
    QString m_name;
};
