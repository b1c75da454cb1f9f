#pragma once
// The filing values the annual e-filing's writers share (the firm's taxpayer
// number and name, the period picked, the fill date, the client's declaration
// number of the current transfer) and the substitution of the placeholders
// the catalogue's queries, statements and messages carry.

#include <QDate>
#include <QString>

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

} // namespace efiling
