#include "rulestransfer.h"

#include "clock.h"
#include "dberror.h"
#include "dmsds.h"
#include "filingdb.h"
#include "filingsettings.h"
#include "msgbox.h"
#include "settingsio.h"

#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>
#include <QVariant>
#include <climits>

namespace efiling {

namespace {

// A step that ends the transfer with a message the caller shows.
struct Stop {
    QString message;
};

const QString kRuleError = QStringLiteral("网上申报规则设置错误!");

QString text(const QSqlRecord &r, const char *column)
{
    const QVariant v = r.value(QString::fromLatin1(column));
    return v.isNull() ? QString() : v.toString();
}

int number(const QSqlRecord &r, const char *column, int ifNull)
{
    const QVariant v = r.value(QString::fromLatin1(column));
    return v.isNull() || v.toString().trimmed().isEmpty() ? ifNull : v.toInt();
}

QList<QSqlRecord> records(QSqlQuery q)
{
    QList<QSqlRecord> out;
    while (q.next())
        out.append(q.record());
    return out;
}

// The target database: a connection of its own, removed again however the
// transfer ends. Its errors are told as the filing layer tells them, without
// any login the driver's text may repeat.
class Target {
public:
    Target() : m_name(QStringLiteral("efiling-rules-") + QUuid::createUuid().toString(QUuid::Id128)) {}
    ~Target()
    {
        {
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            if (db.isValid()) {
                if (m_inTransaction)
                    db.rollback();
                db.close();
            }
        }
        QSqlDatabase::removeDatabase(m_name);
    }
    bool open(const QString &connectionText, const QString &user, const QString &password)
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), m_name);
        // A text that only names a data source connects by that name.
        static const QRegularExpression dsnOnly(QStringLiteral("^\\s*DSN\\s*=([^;]*);?\\s*$"),
                                                QRegularExpression::CaseInsensitiveOption);
        const auto m = dsnOnly.match(connectionText);
        db.setDatabaseName(m.hasMatch() ? m.captured(1).trimmed() : connectionText);
        db.setConnectOptions(QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=10"));
        return db.open(user, password);
    }
    QSqlDatabase db() const { return QSqlDatabase::database(m_name, false); }
    // Every value goes to the client bound, never inside the statement's text.
    QSqlQuery exec(const QString &sql, const QVariantList &values = {}) const
    {
        QSqlQuery q(db());
        q.setForwardOnly(true);
        if (!q.prepare(sql))
            throw sqlsrv::DbError(filingdb::clientErrorText(q.lastError()));
        for (int i = 0; i < values.size(); ++i)
            q.bindValue(i, values.at(i));
        if (!q.exec())
            throw sqlsrv::DbError(filingdb::clientErrorText(q.lastError()));
        return q;
    }
    QSqlQuery exec(const BoundStatement &statement) const { return exec(statement.sql, statement.values); }
    void begin()
    {
        if (!db().transaction())
            throw sqlsrv::DbError(filingdb::clientErrorText(db().lastError()));
        m_inTransaction = true;
    }
    void commit()
    {
        if (!db().commit())
            throw sqlsrv::DbError(filingdb::clientErrorText(db().lastError()));
        m_inTransaction = false;
    }
    void rollback()
    {
        if (m_inTransaction)
            db().rollback();
        m_inTransaction = false;
    }

private:
    QString m_name;
    bool m_inTransaction = false;
};

// The items of a connection text that carry a login.
bool isLoginItem(const QString &item)
{
    static const QRegularExpression login(QStringLiteral("^\\s*(pwd|password|uid|user id|user)\\s*$"),
                                          QRegularExpression::CaseInsensitiveOption);
    return login.match(item.section(QLatin1Char('='), 0, 0)).hasMatch();
}

} // namespace

RulesTransfer::RulesTransfer(int nsrid, int year, const QString &kind, DzsbBase &base, QStringList &log)
    : m_nsrid(nsrid), m_year(year), m_kind(kind), m_base(base), m_log(log)
{
}

void RulesTransfer::show(const QString &text) const
{
    if (m_display)
        m_display(text);
}

bool RulesTransfer::bound(const QString &value, const QString &dtype, QVariant *out)
{
    const bool blank = value.trimmed().isEmpty();
    if (dtype == QLatin1String("int") || dtype == QLatin1String("numeric")) {
        if (blank) {
            *out = 0;
            return true;
        }
        // The number as the statement's text used to give it to the
        // database: a whole number stays whole, anything else is a double.
        const QString number = value.trimmed();
        bool ok = false;
        const qlonglong whole = number.toLongLong(&ok);
        if (ok) {
            *out = whole >= INT_MIN && whole <= INT_MAX ? QVariant(int(whole)) : QVariant(whole);
            return true;
        }
        const double real = number.toDouble(&ok);
        if (!ok)
            return false;
        *out = real;
        return true;
    }
    if (dtype == QLatin1String("varchar")) {
        *out = blank ? QStringLiteral("") : value;
        return true;
    }
    if (dtype == QLatin1String("datetime")) {
        *out = blank ? QVariant(QMetaType(QMetaType::QString)) : QVariant(value);
        return true;
    }
    return false;
}

bool RulesTransfer::quoted(const QString &value, const QString &dtype, QString *out)
{
    // The log shows the value the client is given, as a literal.
    QVariant v;
    if (!bound(value, dtype, &v))
        return false;
    if (v.isNull()) {
        *out = QStringLiteral("Null");
    } else if (v.typeId() == QMetaType::QString) {
        QString doubled = v.toString();
        doubled.replace(QLatin1Char('\''), QLatin1String("''"));
        *out = QLatin1Char('\'') + doubled + QLatin1Char('\'');
    } else {
        *out = value.trimmed().isEmpty() ? QStringLiteral("0") : value.trimmed();
    }
    return true;
}

QString RulesTransfer::withoutCredentials(const QString &connectionText)
{
    QStringList kept;
    for (const QString &item : connectionText.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        kept << (isLoginItem(item) ? item.section(QLatin1Char('='), 0, 0) + QLatin1Char('=') : item);
    return kept.join(QLatin1Char(';'));
}

QString RulesTransfer::MakeWsSb()
{
    QString result = QStringLiteral("1");
    Target target;
    core::Connection *conn = core::DMSds->Conn;
    QSqlRecord parameters;
    QString dataTarget;
    // Parameters and the client's installation.
    try {
        show(QStringLiteral("获取网上申报参数..."));
        const QString sql = QStringLiteral("select * from ZOVO_DM_DZSB where BbLx = '%1' and ssnd = %2")
                                .arg(QString(m_kind).replace(QLatin1Char('\''), QLatin1String("''")))
                                .arg(m_year);
        m_log << sql;
        QSqlQuery q = conn->exec(sql);
        if (!q.next())
            throw Stop{QStringLiteral("未设置网上申报参数!")};
        parameters = q.record();
        show(QStringLiteral("网上申报参数检查..."));
        dataTarget = text(parameters, "DataTarget");
        if (dataTarget.trimmed().isEmpty())
            throw Stop{QStringLiteral("未设置网上申报目标数据源!")};
        const QString exeFile = text(parameters, "ExeFile");
        QString program;
        if (!exeFile.isEmpty()) {
            const int pathType = number(parameters, "ExePathType", -1);
            if (pathType != 0 && pathType != 1)
                throw Stop{QStringLiteral("未设置网上申报可执行文件路径类型或网上申报可执行文件路径类型设置错误!")};
            QString folder;
            if (pathType == 0) {
                folder = text(parameters, "ExePath");
                if (folder.isEmpty())
                    throw Stop{QStringLiteral("未设置网上申报可执行文件路径!")};
            } else {
                const QString section = text(parameters, "SectionName");
                const QString key = text(parameters, "KeyName");
                const QString item = text(parameters, "ItemName");
                const QString kindOfItem = text(parameters, "ItemType");
                if (section.isEmpty())
                    throw Stop{QStringLiteral("未设置网上申报SectonName!")};
                if (key.isEmpty())
                    throw Stop{QStringLiteral("未设置网上申报KeyName!")};
                if (item.isEmpty())
                    throw Stop{QStringLiteral("未设置网上申报ItemName!")};
                if (kindOfItem.isEmpty())
                    throw Stop{QStringLiteral("未设置网上申报ItemType!")};
                static const QHash<QString, settings::Root> roots{
                    {QStringLiteral("HKEY_LOCAL_MACHINE"), settings::Root::LocalMachine},
                    {QStringLiteral("HKEY_CLASSES_ROOT"), settings::Root::ClassesRoot},
                    {QStringLiteral("HKEY_CURRENT_USER"), settings::Root::CurrentUser},
                    {QStringLiteral("HKEY_USERS"), settings::Root::Users}};
                // The settings store has no current-configuration root: a row
                // naming it cannot be read and is reported as set wrongly.
                if (!roots.contains(section))
                    throw Stop{QStringLiteral("网上申报SectionName设置错误!")};
                folder = core::Reg_Read(roots.value(section), key, item, kindOfItem).toString();
            }
            m_log << QStringLiteral("Dzsb.ExePath = ") + folder;
            if (folder.isEmpty())
                throw Stop{QStringLiteral("网上申报可执行文件路径设置错误!")};
            if (!folder.endsWith(QLatin1Char('\\')) && !folder.endsWith(QLatin1Char('/')))
                folder += QLatin1Char('/');
            program = folder + exeFile;
            if (!QFileInfo(program).isFile()) {
                m_log << QStringLiteral("Dzsb.ExeFullName = ") + program;
                throw Stop{QStringLiteral("您没有安装电子申报系统!!")};
            }
        }
        m_log << QStringLiteral("Dzsb.ExeFullName = ") + program;
    } catch (const Stop &s) {
        core::ShowMessageOK(QStringLiteral("网上申报错误, 错误信息：") + s.message);
        return result;
    } catch (const sqlsrv::DbError &e) {
        core::ShowMessageOK(QStringLiteral("网上申报错误, 错误信息：") + e.message());
        return result;
    }

    // The target, with the login of the installation's data source.
    show(QStringLiteral("创建网上申报数据库连接..."));
    const QString shown = withoutCredentials(dataTarget);
    m_log << QStringLiteral("Dzsb.DataTarget = ") + shown;
    {
        auto setting = [](const QString &name) {
            return core::Reg_Read(settings::Root::LocalMachine, filingdb::kConnectionKey, name, QStringLiteral("S")).toString();
        };
        // The catalogue's text never carries a login; a data source left
        // empty ("DSN=") is the installation's data source of the client.
        QStringList items;
        for (const QString &item : dataTarget.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            if (isLoginItem(item))
                continue;
            if (item.section(QLatin1Char('='), 0, 0).trimmed().compare(QLatin1String("DSN"), Qt::CaseInsensitive) == 0
                && item.section(QLatin1Char('='), 1).trimmed().isEmpty())
                items << QStringLiteral("DSN=") + setting(filingdb::kDataSourceValue).trimmed();
            else
                items << item;
        }
        if (!target.open(items.join(QLatin1Char(';')), setting(filingdb::kUserValue), setting(filingdb::kPasswordValue))) {
            core::ShowMessageOK(QStringLiteral("网上申报错误，错误信息：网上申报目标数据源设置错误！"));
            return result;
        }
    }

    // The data checks.
    try {
        show(QStringLiteral("获取网上申报基本数据..."));
        GenBase(m_base, m_nsrid, desk::clock().today());
        show(QStringLiteral("网上申报数据检查..."));
        const QString sql = QStringLiteral("select * from ZOVO_DM_DZSB_JC where Bblx = '%1' and SsNd = %2 and yxbz = 1  order by xh")
                                .arg(QString(m_kind).replace(QLatin1Char('\''), QLatin1String("''")))
                                .arg(m_year);
        m_log << QStringLiteral("电子申报检查Sql = ") + sql;
        for (const QSqlRecord &check : records(conn->exec(sql))) {
            const QString query = text(check, "JCQUERY");
            if (query.trimmed().isEmpty())
                continue;
            m_log << QStringLiteral("DzSbJc.JcQuery = ") + query;
            QSqlQuery q = number(check, "JcLx", -1) == 1
                ? conn->exec(Replace_Sql(query, m_base, m_nsrid, m_year, true))
                : target.exec(boundStatement(query, m_base, m_nsrid, m_year));
            if (!q.next())
                continue;
            const int value = q.value(0).isNull() ? 0 : q.value(0).toInt();
            if (value == number(check, "TsValue", 0))
                continue;
            QString message = Replace_Sql(text(check, "TSXX"), m_base, m_nsrid, m_year, false);
            // A message may name the taxpayer the client holds, so that a
            // mismatch says which number the client has.
            const QString clientNumber = QStringLiteral("!dzsbnsrsbh!");
            if (message.contains(clientNumber, Qt::CaseInsensitive)) {
                QStringList numbers;
                QSqlQuery held = target.exec(QStringLiteral("select nsrbh from qyxx"));
                while (held.next())
                    numbers << held.value(0).toString();
                message.replace(clientNumber, numbers.join(QStringLiteral("、")), Qt::CaseInsensitive);
            }
            switch (number(check, "TsXxLx", -1)) {
            case 1:
                if (!message.isEmpty())
                    core::ShowMessageOK(message);
                return result;
            case 2:
                if (!message.isEmpty() && core::ShowMessageYESNO(message, 2) != 1)
                    return result;
                break;
            case 3:
                if (!message.isEmpty() && core::ShowMessageOKCANCEL(message, 2) != 1)
                    return result;
                break;
            default:
                break;
            }
        }
    } catch (const sqlsrv::DbError &e) {
        core::ShowMessageOK(QStringLiteral("检查是否可以网上申报时出现错误，错误信息：") + e.message());
        return result;
    }

    // Everything from here on is one transaction on the target.
    try {
        target.begin();
        show(QStringLiteral("获取申报表编号..."));
        QSqlQuery q = target.exec(QStringLiteral("select Max(Sbbh) As Sbbh from zs_sbbh"));
        m_base.sbbh = q.next() && !q.value(0).isNull() ? q.value(0).toInt() + 1 : 1;
        m_log << QStringLiteral("Sbbh = %1").arg(m_base.sbbh);
    } catch (const sqlsrv::DbError &) {
        target.rollback();
        core::ShowMessageOK(QStringLiteral("获取电子申报数据库申报编号错误！"));
        return result;
    }

    try {
        show(QStringLiteral("正在进行网上申报..."));
        const QString kindText = QString(m_kind).replace(QLatin1Char('\''), QLatin1String("''"));
        const QString sql = QStringLiteral("select * from ZOVO_DM_DZSB_FORMLAR where Bblx = '%1' and SsNd = %2 order by xh")
                                .arg(kindText)
                                .arg(m_year);
        m_log << QStringLiteral("FORMLARSql = ") + sql;
        for (const QSqlRecord &rule : records(conn->exec(sql))) {
            const QString source = text(rule, "QTABLENAME");
            const QString how = text(rule, "QUERY");
            m_log << QStringLiteral("DzsbGz.QuerySql =") + source;
            if (source.trimmed().isEmpty() || how.trimmed().isEmpty())
                throw Stop{kRuleError};
            show(QStringLiteral("正在执行..."));
            if (how == QLatin1String("D")) {
                // The log shows the statement with its values; the client
                // gets them bound.
                m_log << Replace_Sql(source, m_base, m_nsrid, m_year, true);
                target.exec(boundStatement(source, m_base, m_nsrid, m_year));
                continue;
            }
            const int lx = number(rule, "Lx", 1);
            m_log << QStringLiteral("DzsbGz.Lx =%1").arg(lx);
            const QString tableName = text(rule, "TABLENAME");
            const int fixRec = number(rule, "FIXREC", 0);
            const int startRec = number(rule, "StartRec", 0);
            const int ruleXh = number(rule, "Xh", 1);
            if (lx == 1 && (fixRec == 0 || startRec == 0))
                throw Stop{kRuleError};
            const QString dataSql = Replace_Sql(source, m_base, m_nsrid, m_year, true);
            const QString columnsSql = QStringLiteral("select * from zovo_dm_dzsb_formlarmx where bblx = '%1' and Ssnd = %2 and Xh = %3 order by mxxh")
                                           .arg(kindText)
                                           .arg(m_year)
                                           .arg(ruleXh);
            if (lx == 1)
                m_log << QStringLiteral("ADOQ_DATA.CLOSE") << QStringLiteral("ADOQ_DATA.SQL.Clear")
                      << QStringLiteral("DataSql = ") + dataSql << QStringLiteral("ADOQ_DATA.SQL.ADD")
                      << QStringLiteral("ADOQ_DATA.OPEN") << QStringLiteral("FormlarmxSql = ") + columnsSql;
            else
                m_log << QStringLiteral("DataSql = ") + dataSql << QStringLiteral("formlarmxSql = ") + columnsSql;
            const QList<QSqlRecord> data = records(conn->exec(dataSql));
            const QList<QSqlRecord> columns = records(conn->exec(columnsSql));

            auto insert = [&](const QList<QSqlRecord> &cols, const QSqlRecord *record, int row, int recordNo) {
                QStringList names, values, marks;
                QVariantList bindings;
                for (const QSqlRecord &c : cols) {
                    const QString name = text(c, "COLNAME");
                    if (name.trimmed().isEmpty())
                        throw Stop{kRuleError};
                    QString value;
                    switch (number(c, "ColType", -1)) {
                    case 0: {
                        const QString from = text(c, "QCOLNMAE");
                        const int at = record && !from.isEmpty() ? record->indexOf(from) : -1;
                        if (at < 0)
                            throw Stop{kRuleError};
                        value = record->value(at).isNull() ? QString() : record->value(at).toString();
                        break;
                    }
                    case 1: value = Replace_Sql(text(c, "CONSTVALUE"), m_base, m_nsrid, m_year, false); break;
                    case 2: value = QString::number(m_base.sbbh); break;
                    case 3: value = QString::number(row); break;
                    case 4: value = QString::number(recordNo); break;
                    default: throw Stop{kRuleError};
                    }
                    QString written;
                    QVariant binding;
                    if (!quoted(value, text(c, "DTYPE"), &written) || !bound(value, text(c, "DTYPE"), &binding))
                        throw Stop{kRuleError};
                    names << name;
                    values << written;
                    marks << QStringLiteral("?");
                    bindings << binding;
                }
                if (names.isEmpty())
                    return;
                // The log keeps the statement with its values written in; the
                // client gets the values bound.
                const QString columnList = names.join(QLatin1Char(','));
                m_log << QStringLiteral("insert into %1(%2) values (%3)").arg(tableName, columnList, values.join(QLatin1Char(',')));
                target.exec(QStringLiteral("insert into %1(%2) values (%3)").arg(tableName, columnList, marks.join(QLatin1Char(','))),
                            bindings);
            };

            int recordNo = 0;
            if (lx == 1) {
                const QString fillerSql = QStringLiteral("select * from zovo_dm_dzsb_formlarmx_bc where bblx = '%1' and Ssnd = %2 and Xh = %3 order by mxxh")
                                              .arg(kindText)
                                              .arg(m_year)
                                              .arg(ruleXh);
                const QList<QSqlRecord> filler = records(conn->exec(fillerSql));
                int row = startRec - 1;
                for (const QSqlRecord &record : data) {
                    m_log << QStringLiteral("DZSB.XH = %1").arg(recordNo);
                    ++recordNo;
                    ++row;
                    m_log << QStringLiteral("Dzsb.CellRow = %1").arg(row);
                    insert(columns, &record, row, recordNo);
                }
                m_log << QStringLiteral("Xh=%1").arg(recordNo) << QStringLiteral("FixRec=%1").arg(fixRec);
                for (int k = recordNo + 1; k <= fixRec; ++k) {
                    ++row;
                    m_log << QStringLiteral("CellRow=%1").arg(row);
                    insert(filler, nullptr, row, k);
                }
            } else {
                int row = startRec;
                for (const QSqlRecord &record : data) {
                    ++recordNo;
                    ++row;
                    insert(columns, &record, row, recordNo);
                }
            }
        }
        target.commit();
        return QStringLiteral("0");
    } catch (const Stop &s) {
        result = s.message;
    } catch (const sqlsrv::DbError &e) {
        result = e.message();
    }
    target.rollback();
    core::ShowMessageOK(QStringLiteral("网上申报错误,错误信息：") + result);
    return result;
}

} // namespace efiling
