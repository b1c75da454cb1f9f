#pragma once
// The code cells of the related-party report (country or region, currency,
// share type). The editor offers them as drop-down lists of the catalogue's
// code lists and stores the chosen entry as its code, one blank and its name
// ("344 中国香港"). Before the report is filed, as a file or into the
// e-filing client's database, every code cell of a line that is filed must
// hold a code of its list; the first that does not is named (table, part,
// row and column) and nothing is filed.

#include <QHash>
#include <QString>

namespace efiling {

class RelatedCodes {
public:
    // The code lists of ZOVO_DM_MX.
    enum List { Country = 18, Currency = 19, ShareType = 20 };

    // Reads the three lists from the year database (throws DbError).
    RelatedCodes();

    // The code of a cell: its text up to the first blank (the whole text
    // when it has none); empty when that is not a code of the list.
    QString code(List list, const QString &cell) const;
    // The list's name of a cell's code (empty for an invalid cell).
    QString name(List list, const QString &cell) const;

    // "" when every code cell of the firm's report for the year that would
    // be filed holds a valid code; else the message naming the first that does not.
    QString check(int nsrid, int year) const;

private:
    QHash<int, QHash<QString, QString>> m_lists;
};

} // namespace efiling
