#include "queries.h"

#include "baseform.h"
#include "clock.h"
#include "loader.h"
#include "msgbox.h"

namespace core {

Connection &mainConnection()
{
    if (!DMSds || !DMSds->Conn)
        throw DbError(QStringLiteral("尚未连接数据库"));
    return *DMSds->Conn;
}

namespace {

QString lookupSql(const QString &select, const QString &table, const QString &condition)
{
    QString sql = select + QStringLiteral(" from ") + table;
    if (!condition.isEmpty())
        sql += QStringLiteral(" where ") + condition;
    return sql;
}

// The first row's first value, or an invalid QVariant when there is no row.
QVariant firstValue(const QString &sql, const QVariantList &params)
{
    Dataset q;
    ADO_Open(q, sql, params);
    if (q.isEmpty() || q.fieldCount() == 0)
        return QVariant();
    return q.value(0, 0);
}
} // namespace

void ADO_Open(Dataset &query, const QString &sql)
{
    ADO_Open(query, sql, QVariantList());
}

void ADO_Open(Dataset &query, const QString &sql, const QVariantList &params)
{
    query.close();
    query.setConnection(&mainConnection());
    query.setSql(sql);
    query.setParameters(params);
    query.open();
}

void ADO_Exec(Dataset &query, const QString &sql)
{
    ADO_Exec(query, sql, QVariantList());
}

void ADO_Exec(Dataset &query, const QString &sql, const QVariantList &params)
{
    query.close();
    query.setConnection(&mainConnection());
    query.setSql(sql);
    query.setParameters(params);
    query.execute();
}

void ADO_Open_P(Dataset &query, const QString &sql, const QStringList &params, int n)
{
    QVariantList values;
    for (int i = 0; i < n && i < params.size(); ++i)
        values << params[i];
    ADO_Open(query, sql, values);
}

QString Get_Str_Value(Connection *, const QString &table, const QString &column, const QString &condition,
                      const QVariantList &params)
{
    const QVariant v = firstValue(lookupSql(QStringLiteral("select ") + column, table, condition), params);
    if (!v.isValid() || v.isNull())
        return QString();
    if (v.typeId() == QMetaType::Double)
        return QString::number(v.toDouble(), 'g', 15);
    return v.toString();
}

double Get_Dou_Value(Connection *, const QString &table, const QString &column, const QString &condition,
                     const QVariantList &params)
{
    const QVariant v = firstValue(lookupSql(QStringLiteral("select ") + column, table, condition), params);
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok ? d : 0.0;
}

int DB_Check_Exitsts(Connection *, const QString &table, const QString &condition, const QVariantList &params)
{
    const QVariant v = firstValue(lookupSql(QStringLiteral("select count(1) as cou"), table, condition), params);
    return v.isValid() ? v.toInt() : 0;
}

int DB_Get_maxvalue(Connection *, const QString &table, const QString &column, const QString &condition,
                    const QVariantList &params)
{
    const QVariant v = firstValue(
        lookupSql(QStringLiteral("select coalesce(max(") + column + QStringLiteral("),0) as max_value"), table, condition),
        params);
    return (v.isValid() ? v.toInt() : 0) + 1;
}

QDateTime DB_Get_Sysdate()
{
    return desk::clock().now();
}

bool ADO_Trans(Connection *conn, const QList<Dataset *> &queries, const QString &successMessage, bool showErrors,
               int n, QString &errorMessage, const QString &failureText)
{
    bool begun = false;
    try {
        if (!conn)
            throw DbError(QStringLiteral("没有连接"));
        conn->beginTrans();
        begun = true;
        const int count = qMin(n, int(queries.size()));
        for (int i = 0; i < count; ++i) {
            Dataset *q = queries[i];
            if (!q)
                continue;
            if (q->connection() != conn)
                throw DbError(QStringLiteral("数据集不在该连接上"));
            q->applyUpdates();
        }
        conn->commitTrans();
        begun = false;
        for (int i = 0; i < count; ++i)
            if (queries[i])
                queries[i]->commitUpdates();
    } catch (const std::exception &e) {
        const QString text = QString::fromUtf8(e.what());   // our errors carry UTF-8 text
        if (begun) {
            try {
                conn->rollbackTrans();
            } catch (const std::exception &) {
                // The transaction is gone either way; the first error is the one to report.
            }
        }
        errorMessage = text;
        if (showErrors)
            ShowMessageOK(failureText + QLatin1Char('\n') + text);
        return false;
    }
    if (!successMessage.isEmpty())
        ShowMessageOK(successMessage);
    return true;
}

void Transfer_Mk(const QString &packageFile, const QString &formName, int mode, QString &message)
{
    try {
        if (mode != 0) {
            message = QStringLiteral("0");
            return;
        }
        TFrm_Sds_Base *form = Load_bpl_form(packageFile, formName, message);
        if (message != QLatin1String("0"))
            return;
        try {
            form->exec();
        } catch (...) {
            freeForm(form);
            throw;
        }
        freeForm(form);
        message = QStringLiteral("0");
    } catch (const std::exception &e) {
        message = QString::fromUtf8(e.what());
    }
}

void GetTranParam(const QString &text, QVector<QString> &fields)
{
    const QStringList parts = text.split(QLatin1Char(';'));
    for (int i = 0; i < parts.size() && i < fields.size(); ++i)
        fields[i] = parts[i];
}

} // namespace core
