#pragma once
// A database error carrying the text the user is shown, and what went wrong
// as far as a person (or the form that tells them) can act on it.

#include <QString>
#include <stdexcept>

namespace sqlsrv {

// What went wrong with a database, as far as a person can act on it.
enum class DbProblem {
    Other,           // anything else (a refused value, a statement of the program's own)
    Busy,            // locked by another workstation
    Full,            // the disk is full
    ReadOnly,        // the file or its folder may not be written (on a server: the login may not write)
    Damaged,         // the file is damaged
    NotADatabase,    // the file is not a database
    CannotOpen,      // the file cannot be opened, the server not reached or the login refused
    MissingObject,   // a table or column the program needs is missing
    DiskIo,          // the disk failed to read or write
    Duplicate,       // a row with the same key (or unique value) is there already
    NoReadAccess     // on a server: the login may not read what the statement reads
};

class DbError : public std::runtime_error {
public:
    explicit DbError(const QString &message, DbProblem problem = DbProblem::Other, const QString &key = QString())
        : std::runtime_error(message.toStdString()), m_message(message), m_problem(problem), m_key(key) {}
    QString message() const { return m_message; }
    // The cause, where the engine told one (Other when unknown).
    DbProblem problem() const { return m_problem; }
    // For a Duplicate: the columns of the refused key as the engine names
    // them ("NSRSBH", "nsrid, swzbid"); compare without regard to case.
    QString key() const { return m_key; }

private:
    QString m_message;
    DbProblem m_problem;
    QString m_key;
};

// A table of the year database that lacks a column the program reads: the
// database does not match the program, which no entry of the person's can
// mend. Names the table and what to do (MissingObject); a form that meets it
// as it opens refuses to open.
inline DbError unfitTable(const QString &table, const QString &column)
{
    return DbError(QStringLiteral("年度数据库的表 %1 与本程序不符：缺少字段“%2”，这个窗口不能使用。"
                                  "请从备份恢复该年度的数据库，或请技术支持（使用数据库服务器时请服务器的管理员）"
                                  "按本程序补回该字段后再打开。")
                       .arg(table.toUpper(), column.toUpper()),
                   DbProblem::MissingObject);
}

// The write was refused because the whole-file check found the database
// file damaged; nothing was written to it.
class DamagedFile : public DbError {
public:
    explicit DamagedFile(const QString &message) : DbError(message, DbProblem::Damaged) {}
};

} // namespace sqlsrv
