#pragma once
// The rule every writer of the asset register obeys before it changes an
// asset: once the depreciation run has written months of an asset, that asset
// may no longer be edited, changed, disposed of or deleted, and once it has
// written any month of the firm, no asset may be added; an asset with a change
// record after a date may not be changed or disposed of at that date.

#include "dmsds.h"

#include <QDate>
#include <QString>
#include <exception>

namespace assets {

// Thrown by a writer of the register when the guard, asked again inside the
// writer's own transaction, refuses: another workstation depreciated or
// changed the asset after the form asked. The transaction is rolled back;
// the message is the guard's, for the user.
struct GuardRefused : std::exception {
    explicit GuardRefused(QString text) : message(std::move(text)) {}
    const char *what() const noexcept override { return "asset guard refused"; }
    QString message;
};

// The date the asset list passes when no operation date applies yet.
QDate guardNoDate();

// True when the operation of `kind` ("update", "biandong", "ql", "del", "add")
// may go ahead on asset `id` (for "add": the firm id) at `date`; on False the
// reason has been shown. Database errors are thrown to the caller.
bool check_cz(core::Connection *conn, int id, const QString &kind, const QDate &date);

// The same test without a message box: the guard's message, or an empty text
// when the operation may go ahead. A depreciated asset's refusal says how to
// go on (cancelDepreciationFirst); a change or disposal dated before the
// asset's entry names the entry date.
QString guardRefusal(core::Connection *conn, int id, const QString &kind, const QDate &date);

// The way out of a refusal for a depreciated asset, for `action` (what the
// user wanted to do): cancel the run, act, run again.
QString cancelDepreciationFirst(const QString &action);

// Asks the guard on the caller's open transaction and throws GuardRefused
// when it refuses.
void recheckInTransaction(core::Connection *conn, int id, const QString &kind, const QDate &date);

} // namespace assets
