#include "returnxml.h"

#include "dberror.h"
#include "dmsds.h"
#include "queries.h"
#include "taxml.h"
#include "wholefile.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QVariant>
#include <QXmlStreamReader>

namespace efiling {

namespace {

const QString kNoTemplate = QStringLiteral("未设置软盘申报模板，不能电子申报！");
const QString kNoData = QStringLiteral("年度申报表数据不存在，不能电子申报！");

// A failure of the export with the message the user is shown.
struct Failure {
    QString message;
};

QString field(const QSqlRecord &r, const char *column)
{
    const QVariant v = r.value(QString::fromLatin1(column));
    return v.isNull() ? QString() : v.toString();
}

int number(const QSqlRecord &r, const char *column, int ifNull)
{
    const QVariant v = r.value(QString::fromLatin1(column));
    return v.isNull() ? ifNull : v.toInt();
}

QList<QSqlRecord> records(QSqlQuery q)
{
    QList<QSqlRecord> out;
    while (q.next())
        out.append(q.record());
    return out;
}

// A template line as the walk uses it.
struct Line {
    int when = 0;        // XrLx
    int curRow = 0;      // CurRow
    bool literal = false;   // SjLx 1: ColName is the line's text
    QString indent;
    QString column;
    QString before;      // Qz
    QString after;       // Hz
    int at = -1;         // the data column the line carries, -1 for none or a name the data lacks
};

QString escaped(const QString &value)
{
    QString out;
    out.reserve(value.size());
    for (const QChar c : value) {
        switch (c.unicode()) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '"': out += QLatin1String("&quot;"); break;
        case '\'': out += QLatin1String("&apos;"); break;
        default: out += c;
        }
    }
    return out;
}

} // namespace

ReturnXml::ReturnXml(int nsrid, int year, const QString &kind, DzsbBase &base)
    : m_nsrid(nsrid), m_year(year), m_kind(kind), m_base(base)
{
}

void ReturnXml::show(const QString &text) const
{
    if (m_display)
        m_display(text);
}

QString ReturnXml::GetXmlFileName() const
{
    core::Connection *conn = core::DMSds->Conn;
    const QString nsrsbh = core::Get_Str_Value(conn, QStringLiteral("zovo_dj_nsrxx"), QStringLiteral("nsrsbh"),
                                               QStringLiteral("nsrid = ?"), {m_nsrid});
    const QString pattern = core::Get_Str_Value(conn, QStringLiteral("zovo_dm_bblx"), QStringLiteral("xmlfilename"),
                                                QStringLiteral("lxdm = ?"), {m_kind});
    if (pattern.isEmpty())
        return {};
    // The period of the stored return, as eight digits.
    QString start = QString::number(m_year) + QStringLiteral("0101");
    QString end = QString::number(m_year) + QStringLiteral("1231");
    QSqlQuery q = conn->exec(QStringLiteral("select replace(substr(SsQr, 1, 10), '-', '') as Qr, "
                                            "replace(substr(SsZr, 1, 10), '-', '') as Zr from ZOVO_2008NSSBB "
                                            "where NsrId = ? and SSND = ? and BBLX = ? limit 1"),
                             {m_nsrid, m_year, m_kind});
    if (q.next()) {
        if (!q.value(0).isNull())
            start = q.value(0).toString();
        if (!q.value(1).isNull())
            end = q.value(1).toString();
    }
    QString name = pattern;
    // Parts taken from data never lead the file out of the folder.
    name.replace(QStringLiteral("!nsrsbh!"), taxml::fileNamePart(nsrsbh));
    name.replace(QStringLiteral("!ssqr!"), taxml::fileNamePart(start));
    name.replace(QStringLiteral("!sszr!"), taxml::fileNamePart(end));
    name.replace(QStringLiteral("!xh!"), QStringLiteral("1"));
    return name;
}

void ReturnXml::build()
{
    core::Connection *conn = core::DMSds->Conn;
    show(QStringLiteral("读入Xml模板文件..."));
    const QList<QSqlRecord> blocks =
        records(conn->exec(QStringLiteral("select * from ZOVO_DM_NSSB_XML where BBLX = ? order by xh"), {m_kind}));
    if (blocks.isEmpty())
        throw Failure{kNoTemplate};
    for (const QSqlRecord &block : blocks) {
        const QString bbid = field(block, "BBID");
        const QString xh = field(block, "XH");
        show(QStringLiteral("写入Xml文件：") + bbid + QStringLiteral("  ") + xh);
        const bool required = number(block, "ZFBBZ", 2) == 1;
        const QString dataQuery = field(block, "QQuery");
        if (required && dataQuery.trimmed().isEmpty())
            throw Failure{kNoTemplate};
        int count = 1;
        const QString check = field(block, "JCYJ");
        if (!check.trimmed().isEmpty()) {
            QSqlQuery q = conn->exec(Replace_Sql(check, m_base, m_nsrid, m_year, true));
            count = q.next() && !q.value(0).isNull() ? q.value(0).toInt() : 0;
        }
        if (count == 0) {
            if (required)
                throw Failure{kNoData};
            continue;
        }
        const QList<QSqlRecord> lines = records(
            conn->exec(QStringLiteral("select * from ZOVO_DM_NSSB_XMLMX where BBLX = ? and BbId = ? and Xh = ? order by MxXh"),
                       {field(block, "BBLX"), block.value(QStringLiteral("BBID")), block.value(QStringLiteral("XH"))}));
        if (lines.isEmpty())
            throw Failure{kNoTemplate};
        QSqlQuery data = conn->exec(Replace_Sql(dataQuery, m_base, m_nsrid, m_year, true));
        // Each line's columns, and the data column it carries, are looked up
        // by name once per block, not once per record.
        const QSqlRecord dataColumns = data.record();
        QList<Line> walk;
        walk.reserve(lines.size());
        for (const QSqlRecord &line : lines) {
            Line l;
            l.when = number(line, "XrLx", 0);
            l.curRow = number(line, "CurRow", 0);
            l.literal = number(line, "SjLx", 0) == 1;
            l.indent = QString(2 * qMax(0, number(line, "Jc", 0)), QLatin1Char(' '));
            l.column = field(line, "ColName");
            l.before = field(line, "Qz");
            l.after = field(line, "Hz");
            l.at = l.literal || l.column.isEmpty() ? -1 : dataColumns.indexOf(l.column);
            walk.append(l);
        }
        QList<QStringList> values;
        while (data.next()) {
            QStringList row;
            row.reserve(dataColumns.count());
            for (int c = 0; c < dataColumns.count(); ++c) {
                const QVariant v = data.value(c);
                row.append(v.isNull() ? QString() : v.toString());
            }
            values.append(row);
        }
        data.finish();
        if (values.isEmpty()) {
            if (required)
                throw Failure{kNoData};
            continue;
        }
        const int n = values.size();
        for (int i = 1; i <= n; ++i) {
            const QStringList &record = values.at(i - 1);
            for (const Line &line : std::as_const(walk)) {
                const bool written = (line.when == 1 && i == 1) || line.when == 2 || (line.when == 3 && i == n)
                                     || (line.when == 4 && i == line.curRow);
                if (!written)
                    continue;
                if (line.literal) {
                    m_lines.append(line.indent + line.column);
                    continue;
                }
                if (!line.column.isEmpty() && line.at < 0)
                    throw Failure{QStringLiteral("数据列") + line.column + QStringLiteral("不存在！")};
                // A value never reshapes the document: markup characters in a
                // firm's name are written as their references.
                m_lines.append(line.indent + line.before + (line.at < 0 ? QString() : escaped(record.at(line.at)))
                               + line.after);
            }
        }
    }
}

bool ReturnXml::encodeDocument(const QString &text, QByteArray *bytes, QString *message)
{
    QXmlStreamReader reader(text);
    QString encoding;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.tokenType() == QXmlStreamReader::StartDocument)
            encoding = reader.documentEncoding().toString();
    }
    if (reader.hasError()) {
        *message = QStringLiteral("Xml文件格式错误（第%1行）：%2").arg(reader.lineNumber()).arg(reader.errorString());
        return false;
    }
    if (encoding.isEmpty())
        encoding = QStringLiteral("UTF-8");
    QStringEncoder encoder(encoding.toLatin1().constData());
    if (!encoder.isValid()) {
        *message = QStringLiteral("Xml文件的编码") + encoding + QStringLiteral("不能使用！");
        return false;
    }
    QString crlf = text;
    crlf.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    *bytes = encoder.encode(crlf);
    if (encoder.hasError()) {
        // Name the first character the encoding cannot hold.
        for (int i = 0; i < text.size(); ++i) {
            const int len = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
            const QString character = text.mid(i, len);
            QStringEncoder one(encoding.toLatin1().constData());
            QStringDecoder back(encoding.toLatin1().constData());
            const QByteArray encoded = one.encode(character);
            if (one.hasError() || back.decode(encoded) != character) {
                *message = QStringLiteral("字符“%1”不能以%2编码保存，请修改后再申报！").arg(text.mid(i, len), encoding);
                return false;
            }
            i += len - 1;
        }
        *message = QStringLiteral("Xml文件不能以") + encoding + QStringLiteral("编码保存！");
        return false;
    }
    return true;
}

bool ReturnXml::write(const QString &path, QString *message)
{
    m_lines.clear();
    try {
        build();
        show(QStringLiteral("保存文件") + path);
        QByteArray bytes;
        if (!encodeDocument(text(), &bytes, message))
            return false;
        // Written under a temporary name and renamed when complete: a failed
        // write never leaves a half file under the final name.
        QString why;
        if (desk::writeWholeFile(path, bytes, &why))
            return true;
        // A full disk is told as such; any other failure keeps the words a person knows.
        *message = why == desk::diskFullText(path)
            ? why
            : QStringLiteral("文件") + QDir::toNativeSeparators(path) + QStringLiteral("不能写入：") + why;
        return false;
    } catch (const Failure &f) {
        *message = f.message;
    } catch (const sqlsrv::DbError &e) {
        *message = e.message();
    }
    return false;
}

} // namespace efiling
