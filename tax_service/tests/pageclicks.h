#pragma once
// A person's clicks in the tax-service windows, for the tests: a node of the
// browser's tree, and a link on a page.

#include "frm_ssfwpopu.h"

#include <QStandardItemModel>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QTreeView>
#include <QtTest>

namespace pageclicks {

// Clicks the node with `id` in the browser's tree, its branch opened first.
// False when the tree does not hold it.
inline bool clickTreeNode(TFrm_SsfwPopu *form, int id)
{
    const QModelIndexList hits = form->treeModel->match(form->treeModel->index(0, 0), Qt::UserRole + 1, id, 1,
                                                        Qt::MatchExactly | Qt::MatchRecursive);
    if (hits.isEmpty())
        return false;
    form->dxDBTree->scrollTo(hits.first());
    const QRect at = form->dxDBTree->visualRect(hits.first());
    if (!at.isValid())
        return false;
    QTest::mouseClick(form->dxDBTree->viewport(), Qt::LeftButton, {}, at.center());
    return true;
}

// The link of the character at `position` of the page ("" for none).
inline QString linkAt(const QTextDocument *document, int position)
{
    if (position < 0 || position >= document->characterCount())
        return QString();
    QTextCursor c(const_cast<QTextDocument *>(document));
    c.setPosition(position + 1);   // the format of the character before the cursor
    return c.charFormat().anchorHref();
}

// The link whose words are exactly `words` (the first on the page), or ""
// when no link has those words.
inline QString linkOf(const QTextBrowser *page, const QString &words, QTextCursor *where = nullptr)
{
    const QTextDocument *document = page->document();
    for (QTextCursor found = document->find(words); !found.isNull(); found = document->find(words, found)) {
        const int from = found.selectionStart();
        const int to = found.selectionEnd();
        const QString href = linkAt(document, from);
        bool whole = !href.isEmpty() && linkAt(document, from - 1) != href && linkAt(document, to) != href;
        for (int p = from; whole && p < to; ++p)
            whole = linkAt(document, p) == href;
        if (whole) {
            if (where)
                *where = found;
            return href;
        }
    }
    return QString();
}

// Clicks the link whose words are `words`, in the middle of the words, as a
// person would. False when the page has no such link.
inline bool clickLink(QTextBrowser *page, const QString &words)
{
    QTextCursor found;
    if (linkOf(page, words, &found).isEmpty())
        return false;
    QTextCursor middle(page->document());
    middle.setPosition((found.selectionStart() + found.selectionEnd()) / 2);
    page->setTextCursor(middle);
    page->ensureCursorVisible();
    const QPoint at = page->cursorRect(middle).center();
    if (page->anchorAt(at).isEmpty())
        return false;
    QTest::mouseClick(page->viewport(), Qt::LeftButton, {}, at);
    return true;
}

} // namespace pageclicks
