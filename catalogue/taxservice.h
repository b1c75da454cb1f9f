#pragma once
// The law list of a tax-service node: the active laws filed anywhere below it.

#include "sqlconnection.h"

#include <QString>
#include <vector>

namespace yeardb {

struct ServiceLaw {
    int id = 0;
    QString Bt;     // title
    QString zh;     // document number
    QString FWRQ;   // issue date, yyyy-MM-dd
    QString FWDW;   // issuing authority
};

// The active law items (lx 3, IsMx 1, YXBZ 1) in the subtree of node `id`
// (the node itself included), newest issue date first, then by id. Runs on
// the caller's connection; throws sqlsrv::DbError.
std::vector<ServiceLaw> get_ssfw(sqlsrv::SqlConnection &conn, int id);

} // namespace yeardb

#include "formsource.h"

namespace yeardb {

// The tax-service content is kept as readable sources, `catalogueDir`/service/
// *.txt (read in file-name order), from which the rows of ZOVO_SSFW and
// ZOVO_SSFWMX are generated. A line is a record or a content line:
//
//   # a comment (at the start of the line)
//   root <id> | kind <1|2|3> | name <text>          a root of the tree
//   group <id> | in <parent> | name <text>          a category below a node
//   item <id> | in <parent> | name <text> [| title <text>] [| sources <law id>, ...]
//   law <id> | in <parent> | name <text> | number <文号> | by <发文单位>
//          | date <yyyy-MM-dd> or year <yyyy> [| title <text>] [| authority <1|2|3>]
//     content line (a line that starts with a blank belongs to the item or
//     law above; two leading blanks are dropped, further blanks are kept;
//     an empty line between content lines is an empty line of the page;
//     each generated line ends with a carriage return, where the page
//     breaks the line)
//
// Every record may set `order` (its place among its siblings; by default
// the next in source order). A node takes the kind of its parent; a law's
// year is that of its date (a law whose exact date is not known gives only
// its year and shows no date); a law's authority defaults to 3 (both tax
// administrations). `sources` names the laws an item rests on: a last line
// "依据：" listing them by title and number is added to its content, so a
// note can only cite a law that the law list holds. A content line refers to
// another item or law as 见"<its tree name>" (the page makes it a link), so
// the name must be that of exactly one item or law.
//
// False with "<file>, line <n>: <reason>" for a malformed record, an unknown
// field, a duplicate id, an id the law-year view reserves (2007 to 2009), a
// parent not declared above, a content line without an item above it, a
// source that is not a law, a cross-reference that names no item or law (or
// more than one), or an item without content.
bool readServiceSources(const QString &catalogueDir, QList<CatalogueRow> *rows, QString *error);

} // namespace yeardb
