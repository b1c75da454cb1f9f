#pragma once
// What both tax-service windows share: the page of an item made from the
// settings table's HTML template, the welcome page, the portal address, the
// printing of a page with its header and footer, and the state the windows
// of one process share.

#include "servicekit.h"
#include "sqlconnection.h"

#include <QHash>
#include <QString>
#include <QUrl>

class QPrinter;
class QTextDocument;
class QWidget;

namespace taxservice {

// The note under practice notes and answers (laws have none).
extern const QString kReferenceNote;
// Print header and footer in the page-setup codes of the page printer.
extern const QString kHeaderCodes;   // "&w&b页码，&p/&P"
extern const QString kFooterCodes;   // "&u&b&d"

// Kind, title and document number of a node: "SW", "WD", "FG" or "ERROR".
struct ItemInfo {
    QString kind = QStringLiteral("ERROR");
    QString title;
    QString number;
    bool found = false;
};

// Reads node `id`. Without a row the kind is "ERROR" and title and number are
// those of `previous` (they stay as they were). Throws sqlsrv::DbError.
ItemInfo readItem(sqlsrv::SqlConnection &conn, int id, const ItemInfo &previous = ItemInfo());

// Where the cross-references of a page lead: a note's 见"<tree name>" to the
// item of that name, a citation 《title》（number） (the sources line, or in the
// text, where the brackets may go on after the number: "（…号，自2008年1月1日
// 起执行）") to the law of that document number. The first (lowest id) wins a
// shared name.
struct LinkTargets {
    QHash<QString, int> itemsByName;
    QHash<QString, int> lawsByNumber;
};
// The active items and laws of the tree as link targets. Throws sqlsrv::DbError.
LinkTargets readLinkTargets(sqlsrv::SqlConnection &conn);
// The address of a link to item `id`, and the item a link leads to (0 for
// any other address).
QUrl itemLink(int id);
int linkedItem(const QUrl &url);

// One content line as page text: HTML's own characters escaped first, then
// every blank "&nbsp;" and every carriage return "<br>". A cross-reference
// that `targets` resolves becomes a link around the same words, so the page
// shows the line exactly as it is stored.
QString contentLine(const QString &line, const LinkTargets &targets = LinkTargets());
// The content of item `id`: its lines in order, each made page text with its
// links, joined with line breaks; empty for an item without lines.
QString readContent(sqlsrv::SqlConnection &conn, int id);
// The page template (the 'SSFWHTML' setting); `found` false when the row is missing.
QString readTemplate(sqlsrv::SqlConnection &conn, bool *found = nullptr);
// Fills the template, each step over the whole text in this order:
// "[%title%]", "[%nr%]", "####" -> " ", then "[%fgzh%]" and "[%height%]"
// (the number and "10" for the kind "FG", nothing and "0" otherwise). The
// title and the number go in with HTML's own characters escaped; the content
// is page text already (contentLine).
QString fillTemplate(const QString &pageTemplate, const ItemInfo &item, const QString &content);

// The page of item `id` as the windows show it: its content in the template
// (a plain page with a message when the template row is missing); the shared
// state takes the item's kind, title and number.
QString renderPage(sqlsrv::SqlConnection &conn, int id);

// IsMx of node `id`; `found` false when there is no such node.
bool isContentItem(sqlsrv::SqlConnection &conn, int id, bool *found = nullptr);

// The page shown for nodes without content: Template/welcome.htm of the
// program folder (empty when the file is missing); `address` gets its URL.
QString welcomePage(QString *address = nullptr);

// The portal page for the firm: the address set in url.ini (section
// "xtzcurl", key "ssfwgo"; a built-in https address when none is set) with
// nsrsbh, flag and nsrmc percent-encoded in that order. Empty with a message
// in `error` when the setting is not an http or https address.
QString portalAddress(const QString &nsrsbh, int flag, const QString &nsrmc, QString *error);

// The texts of a print band: "&w" title, "&u" address, "&p" page, "&P" page
// count, "&d" short date, "&D" long date, "&&" an ampersand; "&b" moves on to
// the next part (left, then right; with two of them left, centre, right).
struct PrintBand {
    QString left;
    QString centre;
    QString right;
};
PrintBand expandPrintCodes(const QString &codes, const QString &title, const QString &address, int page,
                           int pages);

// Sets a window's printer up for pages: A4 with the paper's margins.
void preparePrinter(QPrinter &printer);
// Prints the document through the one print path (desk::printPdfWhole: the
// paper's Simplified-Chinese faces, a PDF file put in place whole) on a
// printer already set up, within the paper's margins, each page under the
// header and over the footer; the page count, or -1 with *error.
int printDocument(const QTextDocument &document, QPrinter &printer, const QString &title, const QString &address,
                  QString *error = nullptr);
// Asks the print dialog (through the dialog seam) and prints; false when
// cancelled or failed (a failure is shown in a box).
bool printPage(QWidget *parent, QPrinter &printer, const QTextDocument &document, const QString &title,
               const QString &address);

// State shared by the tax-service windows of the process.
struct SharedState {
    ItemInfo current;      // the item last read
    int clickMode = 1;     // 1 browsing, 2 search results
    bool busy = false;     // a tree click is running
    int presetItem = 0;    // the item the detail window shows (set by the browser)
    bool askFlag = false;  // the detail window opens in ask mode
};
SharedState &shared();

} // namespace taxservice
