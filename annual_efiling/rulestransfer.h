#pragma once
// The annual return written straight into the e-filing client's database by
// the catalogue's rule tables: a parameter row names the target and the
// client's program, check rows test the data (and may stop or ask), rule rows
// with their column rows turn query results of the year database into insert
// statements on the target, all in one transaction under a new declaration
// number. The target's login comes from the installation's settings of the
// client's data source, never from the catalogue.

#include "filingvalues.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>

namespace efiling {

class RulesTransfer {
public:
    using Display = std::function<void(const QString &)>;

    // `log` receives the status lines of the run (the form's status memo).
    RulesTransfer(int nsrid, int year, const QString &kind, DzsbBase &base, QStringList &log);

    void setDisplay(Display display) { m_display = std::move(display); }

    // The transfer: "0" on success; "1" when a parameter, connection, check
    // or numbering step stopped it (its message already shown); any other
    // text is the message of the error that rolled the transaction back.
    QString MakeWsSb();

    // A value as its DTYPE binds it into the client's row: a blank "int" or
    // "numeric" is 0, a blank "varchar" the empty text, a blank "datetime"
    // NULL; a number that is none is refused. False for a type that is not
    // one of "int", "varchar", "datetime", "numeric".
    static bool bound(const QString &value, const QString &dtype, QVariant *out);
    // The same value as it reads in the statement text of the log.
    static bool quoted(const QString &value, const QString &dtype, QString *out);
    // The connection text with the values of its password and user items
    // removed (what the log may show).
    static QString withoutCredentials(const QString &connectionText);

private:
    void show(const QString &text) const;

    int m_nsrid;
    int m_year;
    QString m_kind;
    DzsbBase &m_base;
    QStringList &m_log;
    Display m_display;
};

} // namespace efiling
