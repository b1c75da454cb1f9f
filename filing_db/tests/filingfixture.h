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
#include <clocale>
#include <memory>

// The process's C locale for as long as it lives, as on a machine whose
// locale is not UTF-8: the ODBC driver manager converts statement texts by
// the locale's character set, so Chinese written inside a statement's text
// does not survive there, while bound values do. The tests of what reaches
// the client run under it whatever locale the test runner has.
class PlainLocale {
public:
    PlainLocale() : m_saved(std::setlocale(LC_ALL, nullptr)) { std::setlocale(LC_ALL, "C"); }
    ~PlainLocale() { std::setlocale(LC_ALL, m_saved.constData()); }
    PlainLocale(const PlainLocale &) = delete;
    PlainLocale &operator=(const PlainLocale &) = delete;

private:
    QByteArray m_saved;
};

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

    // Rows read back through the client's ODBC data source (the way the
    // client reads them), cells joined by "|", NULL as "NULL".
    QStringList odbcRows(const QString &sql)
    {
        const QString name = QStringLiteral("odbc-") + QUuid::createUuid().toString(QUuid::Id128);
        QStringList out;
        {
            QSqlDatabase db = filingdb::addClientConnection(name);
            if (!db.open())
                qFatal("ODBC: %s", qPrintable(db.lastError().text()));
            {
                QSqlQuery q(db);
                if (!q.exec(sql))
                    qFatal("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
                while (q.next()) {
                    QStringList cells;
                    for (int i = 0; i < q.record().count(); ++i)
                        cells << (q.value(i).isNull() ? QStringLiteral("NULL") : q.value(i).toString());
                    out << cells.join(QLatin1Char('|'));
                }
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
        return out;
    }

    testkit::Sandbox sandbox;
    QString file;
    std::unique_ptr<efileclient::OdbcSource> source;

private:
    QString m_name;
};
