// The access layer to the e-filing client's database.
#include "filingdb.h"

#include "clock.h"
#include "filingdialect.h"
#include "msgbox.h"
#include "settingsstore.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QPair>
#include "sqlconnection.h"

#include <QSqlError>

namespace filingdb {

namespace {

// The state of the layer in this package. It has internal linkage, so every
// package the layer is compiled into keeps a copy of its own.
struct State {
    bool ready = false;
    bool callerTransaction = false;
};

State &state()
{
    static State s;
    return s;
}

QString connectionName()
{
    return QStringLiteral("filingdb-%1").arg(reinterpret_cast<quintptr>(&state()), 0, 16);
}

QString setting(const QString &name)
{
    return settings::SettingsStore::global().readString(settings::Root::LocalMachine, kConnectionKey, name);
}

// A driver message never carries the login, but a data source named after it
// could echo it back: the password is blanked out of every text we pass on.
QString scrub(QString text)
{
    const QString secret = setting(kPasswordValue);
    if (!secret.isEmpty())
        text.replace(secret, QStringLiteral("***"));
    return text.trimmed();
}

QString errorText(const QSqlError &error)
{
    // A cause a person can act on (a full disk, a read-only or locked file, a
    // damaged database) in Chinese; the driver's words go to the diagnostic log.
    if (sqlsrv::classifyError(error, false) != sqlsrv::DbProblem::Other) {
        QSqlError clean(scrub(error.driverText()), scrub(error.databaseText()), error.type(), error.nativeErrorCode());
        return sqlsrv::describeError(clean, QString(), false);
    }
    QString text = error.databaseText().trimmed();
    const QString driver = error.driverText().trimmed();
    if (!driver.isEmpty() && !text.contains(driver))
        text = text.isEmpty() ? driver : text + QLatin1Char(' ') + driver;
    return scrub(text);
}

QSqlDatabase connection()
{
    if (!state().ready)
        throw FilingError{QStringLiteral("电子申报数据库连接未初始化")};
    QSqlDatabase db = QSqlDatabase::database(connectionName(), false);
    if (!db.isOpen()) {
        if (db.databaseName().trimmed().isEmpty())
            throw FilingError{QStringLiteral("未设置电子申报数据源")};
        if (!db.open())
            throw FilingError{errorText(db.lastError())};
    }
    return db;
}

QSqlQuery run(const QString &sql, const QVariantList &params = {})
{
    QSqlQuery q(connection());
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        throw FilingError{errorText(q.lastError())};
    for (int i = 0; i < params.size(); ++i)
        q.bindValue(i, params[i]);
    if (!q.exec())
        throw FilingError{errorText(q.lastError())};
    return q;
}

// A transaction of one writer; inside the caller's transaction it joins that one.
class Transaction {
public:
    Transaction()
        : m_db(connection()), m_own(!state().callerTransaction)
    {
        if (m_own && !m_db.transaction())
            throw FilingError{errorText(m_db.lastError())};
    }
    ~Transaction()
    {
        if (m_own && !m_done)
            m_db.rollback();
    }
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;
    void commit()
    {
        if (m_own && !m_db.commit())
            throw FilingError{errorText(m_db.lastError())};
        m_done = true;
    }

private:
    QSqlDatabase m_db;
    bool m_own;
    bool m_done = false;
};

// The client's codes and kinds of the declarations written here. Like every
// other value they go into the statements as bound parameters: the ODBC
// drivers pass a bound text through unchanged, while Chinese written inside
// the statement text can arrive as one byte per character.
const QString kPrepayKind = QStringLiteral("51");
const QString kRelatedKind = QStringLiteral("GL");
const int kPrepayReport = 51001;
const int kPrepayReportKind = 510;
const int kRelatedReportKind = 6;

const QString kVersionFailed = QStringLiteral("获取电子申报版本信息失败：");
const QString kTaxpayerFailed = QStringLiteral("获取电子申报纳税人信息失败：");
const QString kNumberFailed = QStringLiteral("获取申报表号失败：");
const QString kCheckFailed = QStringLiteral("检查是否录入出现错误：");
const QString kWriteFailed = QStringLiteral("生成电子申报失败：");

// The next free declaration number: above the largest of the table, numbers
// below 100000 raised by 100000.
int nextNumber()
{
    QSqlQuery q = run(QStringLiteral("select max(sbbh) as msbbh from zs_sbbh "));
    int number = 1;
    if (q.next() && !q.value(0).isNull())
        number = q.value(0).toInt() + 1;
    if (number < 100000)
        number += 100000;
    return number;
}

// Finds the declaration number of a period of kind `sz`, or allocates and
// commits one. Dates as "yyyy-MM-dd".
int periodNumber(const QString &sz, const QString &taxpayer, const QString &fill, const QString &start,
                 const QString &end)
{
    const QString digits = QStringLiteral("yyyyMMdd");
    QSqlQuery q = run(QStringLiteral("select sbbh from zs_sbbh  where sz=?   and ") + dialect::dateDigits(QStringLiteral("ssqr"))
                          + QStringLiteral(" = ?   and ") + dialect::dateDigits(QStringLiteral("sszr")) + QStringLiteral(" = ?"),
                      {sz, desk::parseDate(start).toString(digits), desk::parseDate(end).toString(digits)});
    if (q.next())
        return q.value(0).toInt();
    q.finish();
    const int number = nextNumber();
    Transaction t;
    const QString date = dialect::dateTimeParameter();
    run(QStringLiteral("insert into zs_sbbh (sbbh,nsrsbh,lbrq,sz,ssqr,sszr) values(?,?,") + date + QStringLiteral(",?,")
            + date + QLatin1Char(',') + date + QLatin1Char(')'),
        {number, taxpayer, fill, sz, start, end});
    t.commit();
    return number;
}

// A text as the client stores it: quoted in the statement, so never NULL.
QString notNull(const QString &value)
{
    return value.isNull() ? QStringLiteral("") : value;
}

QString text(const QStringList &list, int index)
{
    return notNull(index < list.size() ? list[index] : QString());
}

QString column(const QVector<QStringList> &columns, int col, int index)
{
    return col < columns.size() ? text(columns[col], index) : QString();
}

} // namespace

// ------------------------------------------------------------------ connection

QSqlDatabase addClientConnection(const QString &name)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), name);
    db.setDatabaseName(setting(kDataSourceValue).trimmed());
    db.setUserName(setting(kUserValue));
    db.setPassword(setting(kPasswordValue));
    db.setConnectOptions(QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=10"));
    return db;
}

QString clientErrorText(const QSqlError &error)
{
    return errorText(error);
}

QString FInit_Conn()
{
    try {
        if (state().ready)
            FFree_Conn();
        if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QODBC")))
            throw FilingError{QStringLiteral("未安装ODBC数据库驱动")};
        addClientConnection(connectionName());
        state().ready = true;
        state().callerTransaction = false;
        return kOk;
    } catch (const FilingError &e) {
        return QStringLiteral("初始化电子申报数据库连接失败：") + e.text;
    } catch (const std::exception &e) {
        return QStringLiteral("初始化电子申报数据库连接失败：") + scrub(QString::fromLocal8Bit(e.what()));
    }
}

void FFree_Conn()
{
    if (!state().ready)
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(connectionName(), false);
        if (db.isOpen()) {
            if (state().callerTransaction)
                db.rollback();
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(connectionName());
    state().ready = false;
    state().callerTransaction = false;
}

bool isReady()
{
    return state().ready;
}

QString FGet_dzsb_path()
{
    try {
        return core::Reg_Read(settings::Root::LocalMachine, kClientKey, kWorkPathValue, QStringLiteral("S")).toString();
    } catch (const std::exception &) {
        // A settings file that cannot be written back still answers what it holds.
        return settings::SettingsStore::global().readString(settings::Root::LocalMachine, kClientKey, kWorkPathValue);
    }
}

QString rememberedFileFolder()
{
    return settings::SettingsStore::global().readString(settings::Root::CurrentUser, kConnectionKey, kFileFolderValue);
}

void rememberFileFolder(const QString &folder)
{
    try {
        settings::SettingsStore::global().writeString(settings::Root::CurrentUser, kConnectionKey, kFileFolderValue,
                                                      folder.trimmed());
    } catch (const settings::SettingsError &) {
        // Only a convenience for the next filing: the files are written all the same.
    }
}

QSqlQuery ADO_Open(const QString &sql, const QVariantList &params)
{
    return run(sql, params);
}

void ADO_exe(const QString &sql, const QVariantList &params)
{
    run(sql, params).finish();
}

QString FBeginTrans()
{
    try {
        if (state().callerTransaction)
            throw FilingError{QStringLiteral("电子申报数据库事务已开始")};
        QSqlDatabase db = connection();
        if (!db.transaction())
            throw FilingError{errorText(db.lastError())};
        state().callerTransaction = true;
        return kOk;
    } catch (const FilingError &e) {
        return kWriteFailed + e.text;
    }
}

QString FCommitTrans()
{
    try {
        if (!state().callerTransaction)
            throw FilingError{QStringLiteral("没有开始的电子申报数据库事务")};
        state().callerTransaction = false;
        QSqlDatabase db = connection();
        if (!db.commit()) {
            const QString why = errorText(db.lastError());
            db.rollback();
            throw FilingError{why};
        }
        return kOk;
    } catch (const FilingError &e) {
        return kWriteFailed + e.text;
    }
}

void FRollbackTrans()
{
    if (!state().callerTransaction)
        return;
    state().callerTransaction = false;
    QSqlDatabase db = QSqlDatabase::database(connectionName(), false);
    if (db.isOpen())
        db.rollback();
}

// ------------------------------------------------------------------ lookups

QString FGet_dzsbversionS(QString &version)
{
    try {
        QSqlQuery q = run(QStringLiteral("select value from sys_param where param = ?"),
                          {QStringLiteral("database_version")});
        int rows = 0;
        QString value;
        while (q.next()) {
            if (rows == 0)
                value = q.value(0).toString();
            ++rows;
        }
        if (rows != 1)
            return kVersionFailed + QString::number(rows);
        version = value;
        return kOk;
    } catch (const FilingError &e) {
        return kVersionFailed + e.text;
    }
}

QString FGet_dzsbversion(QString &version)
{
    return FGet_dzsbversionS(version);
}

QString FGet_Nsrxx(QString &nsrbh, QString &nsrmc)
{
    try {
        QSqlQuery q = run(QStringLiteral("select nsrbh,nsrmc from qyxx"));
        int rows = 0;
        QString number, name;
        while (q.next()) {
            if (rows == 0) {
                number = q.value(0).toString();
                name = q.value(1).toString();
            }
            ++rows;
        }
        if (rows != 1)
            return kTaxpayerFailed + QString::number(rows);
        nsrbh = number;
        nsrmc = name;
        return kOk;
    } catch (const FilingError &e) {
        return kTaxpayerFailed + e.text;
    }
}

QString FGet_Nsrqtxx(QStringList &values)
{
    try {
        QSqlQuery q = run(QStringLiteral("select nsrbh,jjlx,nsrmc,sshy,frdb,jjxz,yydz,zcdz,yb,dhhm,yhzh,khyh,zzsnslx,"
                                         "zgswjg,sbfs,zzsnslxdm from qyxx"));
        QList<QVariantList> rows;
        while (q.next()) {
            QVariantList row;
            for (int i = 0; i < 16; ++i)
                row << q.value(i);
            rows << row;
        }
        if (rows.size() != 1)
            return kTaxpayerFailed + QString::number(rows.size());
        const QVariantList &r = rows.first();
        // Positions of the record; 2 and 5 take the names of the economic type
        // and of the industry; zzsnslx (12) goes nowhere.
        QStringList out(17);
        const int from[] = {0, 1, -1, 2, 3, -1, 4, 5, 6, 7, 8, 9, 10, 11, 15, 13, 14};
        for (int i = 0; i < 17; ++i)
            if (from[i] >= 0)
                out[i] = r[from[i]].toString();
        QSqlQuery name = run(QStringLiteral("select dmmc from dm_mx where lxdm=? and dmbh=?"), {QStringLiteral("02"), out[1]});
        if (name.next())
            out[2] = name.value(0).toString();
        name = run(QStringLiteral("select dmmc from dm_mx where lxdm=? and dmbh=?"), {QStringLiteral("01"), out[4]});
        if (name.next())
            out[5] = name.value(0).toString();
        values = out;
        return kOk;
    } catch (const FilingError &e) {
        return QStringLiteral("获取电子申报纳税人其他信息失败：") + e.text;
    }
}

bool versionBelow(const QString &version, const QString &minimum)
{
    return version < minimum;
}

QString taxpayerMismatch(const QString &own, const QString &client)
{
    return QStringLiteral("Autovel纳税人识别号") + own + QStringLiteral(" 与电子申报系统纳税人识别号") + client
        + QStringLiteral(" 不一致！");
}

// ------------------------------------------------------------------ prepayment return

const QVector<PrepayLine> &prepaymentLines()
{
    static const QVector<PrepayLine> lines = {
        {QStringLiteral("一、据实预缴"), {}},
        {QStringLiteral("营业收入"), {}},
        {QStringLiteral("营业成本"), {}},
        {QStringLiteral("实际利润额"), {}},
        {QStringLiteral("税率（25%）"), {}},
        {QStringLiteral("应纳所得税额（4行×5行）"), {}},
        {QStringLiteral("减免所得税额"), {}},
        {QStringLiteral("实际已缴所得税额"), {}},
        {QStringLiteral("应补（退）的所得税额（6行-7行-8行）\t"), {}},
        {QStringLiteral("二、按上一纳税年度应纳税所得额平均额预缴"), {}},
        {QStringLiteral("上一纳税年度应纳税所得额\t"), {}},
        {QStringLiteral("本月（季）应纳税所得额（11行÷4或11行÷12）"), {}},
        {QStringLiteral("税率（25%）"), {}},
        {QStringLiteral("本月（季）应纳所得税额（12行×13行）"), {}},
        {QStringLiteral("三、按照税务机关确定的其他方法预缴"), {}},
        {QStringLiteral("本月（季）确定预缴的所得税额"), {}},
        {QStringLiteral("总分机构纳税人"), {}},
        {QStringLiteral("总机构"), QStringLiteral("总机构应分摊的所得税额(9行或14行或16行×25%)")},
        {{}, QStringLiteral("中央财政集中分配税款的所得税额(9行或14行或16行×25%)")},
        {{}, QStringLiteral("分支机构分摊的所得税额(9行或14行或16行×50%)")},
        {QStringLiteral("分支机构"), QStringLiteral("分配比例")},
        {{}, QStringLiteral("分配的所得税额(20行×21行)")},
    };
    return lines;
}

QString FGet_getsbbh(const QDate &fill, const QDate &start, const QDate &end, int &number)
{
    number = 0;
    QString nsrbh, nsrmc;
    const QString found = FGet_Nsrxx(nsrbh, nsrmc);
    if (found != kOk)
        return found;
    try {
        number = periodNumber(kPrepayKind, nsrbh, desk::dateText(fill), desk::dateText(start),
                              desk::dateText(end));
        return kOk;
    } catch (const FilingError &e) {
        return kNumberFailed + e.text;
    }
}

QString FCheckssb(const QDate &fill, const QDate &start, const QDate &end)
{
    int number = 0;
    const QString got = FGet_getsbbh(fill, start, end, number);
    if (got != kOk)
        return got;
    const QString sql = QStringLiteral("select count(1) as cou from zs_bb where sbbh = ? and bbid = ?");
    try {
        QSqlQuery q = run(sql, {number, kPrepayReport});
        return q.next() && q.value(0).toInt() != 0 ? QStringLiteral("1") : QStringLiteral("0");
    } catch (const FilingError &e) {
        return kCheckFailed + e.text + sql;
    }
}

QString FDeleteSbxx(const QDate &fill, const QDate &start, const QDate &end)
{
    int number = 0;
    const QString got = FGet_getsbbh(fill, start, end, number);
    if (got != kOk)
        return got;
    QString sql;
    try {
        Transaction t;
        const QList<QPair<QString, QVariantList>> statements{
            {QStringLiteral("delete  from zs_bbmx where sbbh=? and bbid=?"), {number, kPrepayReport}},
            {QStringLiteral("delete  from zs_bb where sbbh=? and bbid=?"), {number, kPrepayReport}},
            {QStringLiteral("delete  from zs_jb where sbbh=?"), {number}}};
        for (const auto &[statement, values] : statements) {
            sql = statement;
            run(sql, values);
        }
        t.commit();
        return kOk;
    } catch (const FilingError &e) {
        return QStringLiteral("删除申报信息出现错误：") + e.text + sql;
    }
}

QString FGenSbxxsMain(const QDate &fill, const QDate &start, const QDate &end, const QStringList &current,
                      const QStringList &cumulative)
{
    QString version;
    const QString got = FGet_dzsbversionS(version);
    if (got != kOk)
        return got;
    if (versionBelow(version, QStringLiteral("4.6")))
        return QStringLiteral("电子申报数据库版本过低，请使用4.6或4.6以上版本！");
    const int lineCount = prepaymentLines().size();
    if (current.size() < lineCount || cumulative.size() < lineCount)
        return kWriteFailed + QStringLiteral("申报表数据应有%1行").arg(lineCount);
    if (FCheckssb(fill, start, end) == QLatin1String("1")
        && core::ShowMessageYESNO(QStringLiteral("所得税季度预缴申报表已录入，是否覆盖？"), 2) != 1)
        return kDeclined;
    int number = 0;
    QString message = FGet_getsbbh(fill, start, end, number);
    if (message != kOk)
        return message;
    QString nsrbh, nsrmc;
    message = FGet_Nsrxx(nsrbh, nsrmc);
    if (message != kOk)
        return message;
    try {
        Transaction t;
        run(QStringLiteral("delete  from zs_jb where sbbh=? and nsrsbh=?"), {number, nsrbh});
        run(QStringLiteral("insert into zs_jb (sbbh,nsrsbh,ssqr,sszr,sz,ybse,sbzt,lbrq,tsbzt,cjfs) "
                           "values(?,?,?,?,?,?,?,?,?,?)"),
            {number, nsrbh, desk::dateText(start), desk::dateText(end), kPrepayKind, 0, 4, desk::dateText(fill), 4, 1});
        run(QStringLiteral("delete  from zs_bb where sbbh=? and bbid=?"), {number, kPrepayReport});
        run(QStringLiteral("insert into zs_bb (sbbh,bbid,bblx,v1,v2,v3) values(?,?,?,?,?,?)"),
            {number, kPrepayReport, kPrepayReportKind, QStringLiteral(""), QStringLiteral("非总分机构"),
             QStringLiteral("据实预缴")});
        run(QStringLiteral("delete  from zs_bbmx where sbbh=? and bbid=?"), {number, kPrepayReport});
        const QString insert = QStringLiteral("insert into zs_bbmx (sbbh,bbid,xh,v1,v2,v3,v4,v5) values(?,?,?,?,?,?,?,?)");
        for (int i = 0; i < lineCount; ++i) {
            const PrepayLine &line = prepaymentLines()[i];
            run(insert, {number, kPrepayReport, i + 10, i + 1, notNull(line.item), notNull(line.detail),
                         notNull(current[i]), notNull(cumulative[i])});
        }
        t.commit();
        return kOk;
    } catch (const FilingError &e) {
        return kWriteFailed + e.text;
    }
}

// ------------------------------------------------------------------ related-party report

namespace {

// A period text "yyyymmdd" as the date "yyyy-MM-dd"; empty when it is not a date.
QString dashed(const QString &digits)
{
    return desk::dateText(QDate::fromString(digits, QStringLiteral("yyyyMMdd")));
}

} // namespace

void FGetGlywsbbh(const QString &fill, const QString &start, const QString &end, QString &message, int &number)
{
    number = 0;
    QString nsrbh, nsrmc;
    message = FGet_Nsrxx(nsrbh, nsrmc);
    if (message != kOk)
        return;
    try {
        const QString from = dashed(start), to = dashed(end);
        if (from.isEmpty() || to.isEmpty())
            throw FilingError{QStringLiteral("申报期间无效：") + start + QLatin1Char('-') + end};
        number = periodNumber(kRelatedKind, nsrbh, fill, from, to);
        message = kOk;
    } catch (const FilingError &e) {
        number = 0;
        message = kNumberFailed + e.text;
    }
}

void FCheckglywbb(const QString &start, const QString &end, QString &answer)
{
    QString version;
    answer = FGet_dzsbversionS(version);
    if (answer != kOk)
        return;
    if (versionBelow(version, QStringLiteral("4.7"))) {
        answer = QStringLiteral("电子申报数据库版本过低，请使用4.7或4.7以上版本！");
        return;
    }
    const QString sql = QStringLiteral("select count(1) as cou from zs_bb where  bblx = ? and v4=? and v5=?");
    try {
        QSqlQuery q = run(sql, {kRelatedReportKind, start, end});
        answer = q.next() && q.value(0).toInt() != 0 ? QStringLiteral("1") : QStringLiteral("0");
    } catch (const FilingError &e) {
        answer = kCheckFailed + e.text + sql;
    }
}

bool DelGlywSb(const QString &start, const QString &end)
{
    try {
        Transaction t;
        run(QStringLiteral("delete  from zs_bbmx where sbbh in(select  sbbh from zs_bb where bblx = ? and v4=? and v5=?)"),
            {kRelatedReportKind, start, end});
        run(QStringLiteral("delete  from zs_bb where bblx = ? and v4=? and v5=?"), {kRelatedReportKind, start, end});
        t.commit();
        return true;
    } catch (const FilingError &) {
        return false;
    }
}

void FMakeGlywSb(const QString &start, const QString &end, int tableId, const QVector<QStringList> &headers,
                 const QVector<QStringList> &lines, QString &result)
{
    result.clear();
    int number = 0;
    QString message;
    FGetGlywsbbh(desk::dateText(desk::clock().today()), start, end, message, number);
    if (message != kOk) {
        result = message;
        return;
    }
    try {
        Transaction t;
        QStringList names;
        QString marks;
        for (int c = 1; c <= 20; ++c) {
            names << QStringLiteral("v%1").arg(c);
            marks += QStringLiteral(",?");
        }
        const QString headerInsert = QStringLiteral("insert into zs_bb (sbbh,bbid,bblx,") + names.join(QLatin1Char(','))
            + QStringLiteral(") values(?,?,?") + marks + QLatin1Char(')');
        for (int i = 0; i < 100 && !column(headers, 0, i).isEmpty(); ++i) {
            QVariantList values{number, tableId, kRelatedReportKind};
            for (int c = 0; c < 20; ++c) {
                if (c == 6)
                    values << QStringLiteral("1");
                else if (c == 10 && tableId == 601)
                    values << QVariant(QMetaType(QMetaType::QString));
                else
                    values << column(headers, c, i);
            }
            run(headerInsert, values);
        }
        QString lineMarks;
        for (int c = 0; c < 19; ++c)
            lineMarks += QStringLiteral(",?");
        const QString lineInsert = QStringLiteral(" insert into zs_bbmx (sbbh,bbid,xh,v1,v2,v3,v4,v5,v6,v7,v8,v9,v10,v11,"
                                                  "v12,v13,v14,v15,v28,v29,v30) values(?,?")
            + lineMarks + QLatin1Char(')');
        for (int i = 0; i < 1000 && !column(lines, 0, i).isEmpty(); ++i) {
            QVariantList values{number, tableId};
            for (int c = 0; c < 19; ++c)
                values << column(lines, c, i);
            run(lineInsert, values);
        }
        t.commit();
        result = kOk;
    } catch (const FilingError &e) {
        result = kWriteFailed + e.text;
    }
}

} // namespace filingdb
