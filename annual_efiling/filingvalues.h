#pragma once
// The filing values the annual e-filing's writers share (the firm's taxpayer
// number and name, the period picked, the fill date, the client's declaration
// number of the current transfer) and the substitution of the placeholders
// the catalogue's queries, statements and messages carry.

#include <QDate>
#include <QString>
#include <QVariantList>

namespace efiling {

struct DzsbBase {
    int sbbh = 0;
    QString nsrsbh;
    QString nsrmc;
    QString ssqr;
    QString sszr;
    QString lbrq;
};

// Loads the firm's taxpayer number and name from its record and sets the fill
// date ("yyyy-MM-dd"). Throws sqlsrv::DbError.
void GenBase(DzsbBase &base, int nsrid, const QDate &today);

// The text with "!nsrid!", "!ssnd!", "!nsrsbh!", "!nsrmc!", "!ssqr!",
// "!sszr!" and "!lbrq!" replaced, in one pass from left to right: what a
// placeholder is replaced by is never searched again, so a firm named
// "甲!ssqr!" keeps its name. With `sql` the text is an SQL statement and every
// single quote of a value is doubled; messages and constants take the values
// unchanged.
QString Replace_Sql(const QString &text, const DzsbBase &base, int nsrid, int year, bool sql);

// A catalogue statement for the e-filing client's database with its values
// bound instead of written into the text: every string literal of the text
// becomes a parameter "?" whose value is the literal's text (its doubled
// quotes single again, the placeholders inside it substituted), and a
// placeholder outside a literal becomes a parameter of its own ("!nsrid!" and
// "!ssnd!" as numbers, the others as texts). Identifiers in double quotes or
// brackets and "--" comments are left as they are. The client's ODBC driver
// passes bound texts through unchanged, where Chinese written inside the
// statement can arrive as one byte per character.
struct BoundStatement {
    QString sql;
    QVariantList values;
};
BoundStatement boundStatement(const QString &text, const DzsbBase &base, int nsrid, int year);

} // namespace efiling
