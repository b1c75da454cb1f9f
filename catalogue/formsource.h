#pragma once
// The readable sources of the forms (catalogue/forms/*.txt): one file per form
// of the return, from which the indicators, the workbench's menu groups, tabs,
// pages, items, locked cells and save-time formulas, and the settlement
// calculation's steps are generated when a year database is built. The format
// is described in catalogue/README.md.

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace yeardb {

// The nine value columns of an indicator's row, in storage order.
const QStringList &valueColumns();

// A UTF-8 text file of the catalogue (a leading byte-order mark dropped);
// false with "<file name>: <reason>".
bool readCatalogueFile(const QString &path, QString *text, QString *error);

// One generated catalogue row: its table and its (column, value) pairs.
struct CatalogueRow {
    QString table;
    QList<QPair<QString, QVariant>> values;
    QVariant value(const QString &column) const
    {
        for (const auto &v : values)
            if (v.first.compare(column, Qt::CaseInsensitive) == 0)
                return v.second;
        return {};
    }
};

// One source file: its name (for messages) and its text.
struct FormSource {
    QString name;
    QString text;
};

// The settlement years these forms served (2008 to 2013; later years were
// filed on forms of their own). A year database is built only for them.
int firstFormYear();
int lastFormYear();

// The rows of every source, for the database of `year`. False with a message
// naming the file and line on the first mistake (unknown record or field, an id
// defined twice, a formula outside a page, a reference to a missing page or
// indicator, a value column that does not exist, two formulas of a target for
// one year), or for a year the forms do not serve. A formula or step with
// years is generated only into the databases of those years.
bool generateFormRows(const QList<FormSource> &sources, int year, QList<CatalogueRow> *rows, QString *error);

// The spreadsheet template of the annual return the sources describe (the
// file the reports' TEMPLATENAME names). False with a message like
// generateFormRows.
bool generateReturnTemplate(const QList<FormSource> &sources, QString *text, QString *error);

// Reads `catalogueDir`/forms/*.txt in name order.
bool readFormSources(const QString &catalogueDir, QList<FormSource> *sources, QString *error);

} // namespace yeardb
