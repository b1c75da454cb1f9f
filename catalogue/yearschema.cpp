// The year database's names and its schema on both engines: the name and
// version of each year's database, the catalogue folder, the schema files cut
// into statements and put as each engine takes them (a server's types, keys
// and row order), and the schema run on a new embedded database. The rows
// the catalogue puts into the tables are read in yearrows.cpp; building,
// upgrading and offering whole year databases are the other year*.cpp files.
#include "yeardb.h"
#include "yeardb_p.h"

#include "formsource.h"

#include "apppaths.h"

#include <QDir>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <functional>
#include <sqlite3.h>

namespace yeardb {

// Maps years to year-database names and back, finds the catalogue folder, and turns the
// catalogue's schema scripts into statements each engine can run. Each .sql file in the schema
// folder is cut into statements by splitStatements. For a server, serverSchemaStatement rewrites
// each one, applying its rules through outsideQuotes so quoted text and comments are never
// changed. Views are held back until every other statement of every file is listed.
// schemaStatementsFrom feeds schemaStatements, which keeps only the text, and applySchema, which
// runs the embedded form on an open database and stops at the first failure.
QString databaseNameForYear(int year)
{
    // 2008 takes the bare prefix and every other year has its number appended, so 2015 gives
    // KOVA_ZOVO2015.
    return year == 2008 ? QStringLiteral("KOVA_ZOVO") : QStringLiteral("KOVA_ZOVO") + QString::number(year);
}

int yearForDatabaseName(const QString &name)
{
    // The bare name, in any letter case, is 2008, matching databaseNameForYear.
    if (name.compare(QLatin1String("KOVA_ZOVO"), Qt::CaseInsensitive) == 0)
        return 2008;
    // Nine prefix characters plus four more make 13, so KOVA_ZOVO2015 passes the length check and
    // KOVA_ZOVO20155 does not.
    if (name.size() != 13 || !name.startsWith(QLatin1String("KOVA_ZOVO"), Qt::CaseInsensitive))
        return 0;
    // Four digits and nothing else ("KOVA_ZOVO 201", "KOVA_ZOVO+201" are no year).
    int year = 0;
    for (const QChar c : QStringView(name).mid(9)) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return 0;
        // Digits build up from left to right: 2, 20, 201, 2015. KOVA_ZOVO0000 yields 0, the same
        // value as a refusal.
        year = year * 10 + (c.unicode() - '0');
    }
    return year;
}

QString databaseVersionForYear(int)
{
    // One catalogue for every year database, so one version.
    return QStringLiteral("1.020090722");
}

QString defaultCatalogueDir()
{
    const QString env = qEnvironmentVariable("TAXDESK_CATALOGUE_DIR");
    // A non-empty environment setting wins; an unset or empty one falls back to the catalogue
    // folder beside the program.
    return env.isEmpty() ? desk::programFile(QStringLiteral("catalogue")) : env;
}

QStringList splitStatements(const QString &script)
{
    QStringList out;
    QString current;
    // Lines pile up until sqlite3_complete reports that the text ends a whole statement, so a
    // semicolon inside a quoted text or a trigger body does not cut it; a line that ends no
    // statement stays in the buffer for the next one.
    for (const QString &line : script.split(QLatin1Char('\n'))) {
        current += line + QLatin1Char('\n');
        const QByteArray utf8 = current.toUtf8();
        if (sqlite3_complete(utf8.constData())) {
            const QString stmt = current.trimmed();
            // A statement made only of comments is not worth running.
            bool onlyComments = true;
            for (const QString &l : stmt.split(QLatin1Char('\n')))
                if (!l.trimmed().isEmpty() && !l.trimmed().startsWith(QLatin1String("--")))
                    onlyComments = false;
            if (!onlyComments)
                out << stmt;
            current.clear();
        }
    }
    // Text left without a closing semicolon is still kept unless it is only comments, so a script
    // whose last statement lacks ';' loses nothing.
    if (!current.trimmed().isEmpty()) {
        bool onlyComments = true;
        for (const QString &l : current.split(QLatin1Char('\n')))
            if (!l.trimmed().isEmpty() && !l.trimmed().startsWith(QLatin1String("--")))
                onlyComments = false;
        if (!onlyComments)
            out << current.trimmed();
    }
    return out;
}

const QStringList &tablesReadInWrittenOrder()
{
    // serverSchemaStatement compares these names case-insensitively and gives each matching table
    // an identity column on the server.
    static const QStringList tables{QStringLiteral("ZOVO_DM_USERPARAM"), QStringLiteral("JDYJ_DM_USERPARAM"),
                                    QStringLiteral("Zovo_2008glywbb"), QStringLiteral("Zovo_2008glywbbmx")};
    return tables;
}

namespace {

// Applies `rule` to the parts of a statement outside its quoted texts and
// names and its comments.
QString outsideQuotes(const QString &sql, const std::function<QString(const QString &)> &rule)
{
    // plain holds the text outside quotes and comments. It is passed through rule before each
    // quoted or comment run, so rule never sees part of a literal.
    QString out, plain;
    for (int i = 0; i < sql.size();) {
        const QChar c = sql[i];
        // Only '--' is taken as a comment here; a block comment reaches rule as plain text.
        const bool comment = c == QLatin1Char('-') && i + 1 < sql.size() && sql[i + 1] == QLatin1Char('-');
        if (!comment && c != QLatin1Char('\'') && c != QLatin1Char('"')) {
            plain += c;
            ++i;
            continue;
        }
        out += rule(plain);
        plain.clear();
        if (comment) {
            int end = sql.indexOf(QLatin1Char('\n'), i);
            end = end < 0 ? sql.size() : end;
            out += sql.mid(i, end - i);
            i = end;
            continue;
        }
        int end = i + 1;
        for (;;) {
            end = sql.indexOf(c, end);
            if (end < 0) {
                end = sql.size();
                break;
            }
            // A doubled quote character is an escaped quote and does not end the run, so 'it''s'
            // stays one literal; an unclosed quote runs to the end of the statement.
            if (end + 1 < sql.size() && sql[end + 1] == c) {
                end += 2;
                continue;
            }
            ++end;
            break;
        }
        out += sql.mid(i, end - i);
        i = end;
    }
    return out + rule(plain);
}

bool isViewStatement(const QString &statement)
{
    static const QRegularExpression view(QStringLiteral(R"(^create\s+(temp\s+|temporary\s+)?view\b)"));
    // statementHead drops comment lines and lowers the case, so the anchored pattern sees the
    // statement's real first word.
    return view.match(statementHead(statement)).hasMatch();
}

} // namespace

// Only whole lines starting with '--' are dropped; a comment that trails code on the same line
// stays.
QString withoutCommentLines(const QString &statement)
{
    QStringList lines;
    for (const QString &l : statement.split(QLatin1Char('\n')))
        if (!l.trimmed().startsWith(QLatin1String("--")))
            lines << l;
    return lines.join(QLatin1Char('\n')).trimmed();
}

QString statementHead(const QString &statement)
{
    return withoutCommentLines(statement).toLower();
}

QString serverSchemaStatement(const QString &statement)
{
    const auto rules = [](const QString &plain) {
        QString t = plain;
        static const QRegularExpression withoutRowid(QStringLiteral(R"(\)\s*without\s+rowid\b)"),
                                               QRegularExpression::CaseInsensitiveOption);
        // The rules run in this order. The null-column rule comes before the general computed
        // rule, because the latter would make it stored without the cast: x text generated always
        // as (null) virtual becomes x text generated always as (cast(null as text)) stored.
        t.replace(withoutRowid, QStringLiteral(")"));
        // A column always empty: the server wants its null typed.
        static const QRegularExpression nullColumn(
            QStringLiteral(R"(\b([a-z_][a-z0-9_]*)\s+([a-z]+)\s+generated\s+always\s+as\s*\(\s*null\s*\)\s*virtual\b)"),
            QRegularExpression::CaseInsensitiveOption);
        t.replace(nullColumn, QStringLiteral("\\1 \\2 generated always as (cast(null as \\2)) stored"));
        static const QRegularExpression computed(
            QStringLiteral(R"((\bgenerated\s+always\s+as\s*\([^()]*(?:\([^()]*\)[^()]*)*\)\s*)virtual\b)"),
            QRegularExpression::CaseInsensitiveOption);
        t.replace(computed, QStringLiteral("\\1stored"));
        static const QRegularExpression floating(QStringLiteral(R"(\b(real|numeric|decimal)\b(\s*\(\s*\d+\s*(,\s*\d+\s*)?\))?)"),
                                                 QRegularExpression::CaseInsensitiveOption);
        // real, numeric and decimal, with or without a precision such as decimal(12,2), all become
        // double precision.
        t.replace(floating, QStringLiteral("double precision"));
        return t;
    };
    QString sql = outsideQuotes(statement, rules);
    // The row order of a keyless table, kept by the server in a column of its own.
    static const QRegularExpression table(QStringLiteral(R"(^\s*create\s+table\s+(?:if\s+not\s+exists\s+)?([A-Za-z_][A-Za-z0-9_]*)\s*\()"),
                                          QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = table.match(statementHead(sql));
    if (m.hasMatch() && tablesReadInWrittenOrder().contains(m.captured(1), Qt::CaseInsensitive)) {
        // The identity column goes before the statement's last ')', so it follows the final column
        // or constraint.
        const int close = sql.lastIndexOf(QLatin1Char(')'));
        if (close > 0)
            sql.insert(close, QStringLiteral(",\n  rowid bigint generated always as identity\n"));
    }
    return sql;
}

bool schemaStatementsFrom(const QString &catalogueDir, const sqlsrv::Dialect &dialect,
                          QList<QPair<QString, QString>> *statements, QString *error)
{
    const QDir dir(catalogueDir + QStringLiteral("/schema"));
    if (!dir.exists()) {
        if (error)
            *error = QStringLiteral("no schema folder in %1").arg(catalogueDir);
        return false;
    }
    QList<QPair<QString, QString>> views;
    // Files run in name order, so file names set the order in which the schema is built.
    for (const QString &name : dir.entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name)) {
        QString script;
        // On a failed read the statements already appended stay in the caller's list.
        if (!readCatalogueFile(dir.filePath(name), &script, error))
            return false;
        for (const QString &stmt : splitStatements(script)) {
            if (!dialect.onServer())
                statements->append({name, stmt});
            else if (isViewStatement(stmt))
                views.append({name, serverSchemaStatement(stmt)});
            else
                statements->append({name, serverSchemaStatement(stmt)});
        }
    }
    // Views come after every other statement, so a view over a table declared in a later file
    // still finds that table.
    statements->append(views);
    return true;
}

bool schemaStatements(const QString &catalogueDir, const sqlsrv::Dialect &dialect, QStringList *statements,
                      QString *error)
{
    QList<QPair<QString, QString>> from;
    if (!schemaStatementsFrom(catalogueDir, dialect, &from, error))
        return false;
    for (const auto &s : std::as_const(from))
        statements->append(s.second);
    return true;
}

bool applySchema(QSqlDatabase &db, const QString &catalogueDir, QString *error)
{
    QList<QPair<QString, QString>> statements;
    // The embedded dialect is always used here, so statements run exactly as the scripts write
    // them.
    if (!schemaStatementsFrom(catalogueDir, sqlsrv::Dialect::embedded(), &statements, error))
        return false;
    for (const auto &[name, stmt] : std::as_const(statements)) {
        QSqlQuery q(db);
        if (!q.exec(stmt)) {
            if (error)
                *error = QStringLiteral("%1: %2\n%3").arg(name, sqlsrv::SqlConnection::errorText(q.lastError()), stmt);
            return false;
        }
    }
    return true;
}

} // namespace yeardb
