#pragma once
// The start of the accounting-data form tests: a sandbox with the 2008 year
// database, firm 7 under the new standard, and the small test set of that
// standard imported for it.
#include "accountset.h"
#include "bookimport.h"
#include "corekit.h"
#include "testkit.h"

#include <QtTest>
#include <memory>

namespace bookfixture {

inline std::unique_ptr<testkit::Sandbox> importedSmallSet()
{
    core::resetLoginState();
    auto box = std::make_unique<testkit::Sandbox>();
    box->openYearDb(2008);
    core::GISsnd = 2008;
    core::GVs_NsrID = 7;
    core::GVs_Sykjzk = 2;
    const QString folder = box->root() + QStringLiteral("/books");
    const accountset::SetContents contents = accountset::small(2, 2008);
    accountset::write(folder, contents);
    if (books::importAccounts(folder, contents.name, [] { return true; }) != books::ImportResult::Imported)
        qFatal("the test set was not imported");
    return box;
}

// Ends the sandbox and answers what went wrong with the boxes (empty when nothing).
inline QString finish(std::unique_ptr<testkit::Sandbox> &box)
{
    const QString problems = box->boxes.problems();
    box.reset();
    core::resetLoginState();
    return problems;
}

} // namespace bookfixture
