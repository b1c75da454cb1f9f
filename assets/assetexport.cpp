#include "assetexport.h"

#include "encoder.h"
#include "textutils.h"
#include "wholefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QXmlStreamWriter>
#include <cmath>
#include <filesystem>

namespace assets {

namespace {

// A value GBK cannot hold: where it was found.
struct Unencodable {
    QString assetCode;
    QString field;
};

bool isAscii(const QString &s)
{
    for (QChar c : s)
        if (c.unicode() > 0x7f)
            return false;
    return true;
}

QString fieldCaption(const QString &element)
{
    static const QHash<QString, QString> captions = {
        {QStringLiteral("zcbm"), QStringLiteral("资产编码")},   {QStringLiteral("zcmc"), QStringLiteral("资产名称")},
        {QStringLiteral("ggxh"), QStringLiteral("规格型号")},   {QStringLiteral("jldw"), QStringLiteral("计量单位")},
        {QStringLiteral("bdyy"), QStringLiteral("变动原因")},   {QStringLiteral("zcxl"), QStringLiteral("资产小类")},
        {QStringLiteral("gzldw"), QStringLiteral("工作量单位")}, {QStringLiteral("gzldw_sf"), QStringLiteral("工作量单位")},
        {QStringLiteral("nsrmc"), QStringLiteral("纳税人名称")}, {QStringLiteral("nsrsbh"), QStringLiteral("纳税人识别号")},
    };
    for (const QString &prefix : {QStringLiteral("zczj_sjxx_"), QStringLiteral("zcbd_sjxx_"), QStringLiteral("gzl_sjxx_"),
                                  QStringLiteral("zj_sjxx_")}) {
        if (element.startsWith(prefix))
            return captions.value(element.mid(prefix.size()), element);
    }
    return captions.value(element, element);
}

// One XML document being built; values are checked against GBK as they go in.
class Document {
public:
    Document() : m_xml(&m_text) { m_text = QStringLiteral("<?xml version=\"1.0\" encoding=\"GBK\"?>"); }
    QXmlStreamWriter &xml() { return m_xml; }
    void setAsset(const QString &code) { m_asset = code; }
    void element(const QString &name, const QString &value)
    {
        if (!isAscii(value)) {
            bool ok = true;
            core::toGbk(value, &ok);
            if (!ok)
                throw Unencodable{m_asset, fieldCaption(name)};
        }
        m_xml.writeTextElement(name, value);
    }
    void encoded(const QString &name, const QString &value)
    {
        if (!isAscii(value)) {
            bool ok = true;
            core::toGbk(value, &ok);
            if (!ok)
                throw Unencodable{m_asset, fieldCaption(name)};
        }
        m_xml.writeTextElement(name, core::EncodeStr(value));
    }
    // Moves what is written so far into the GBK bytes (row by row, so that
    // the plain ASCII rows need no converter).
    void flush()
    {
        m_bytes += core::toGbk(m_text);
        m_text.clear();
    }
    QByteArray bytes()
    {
        m_xml.writeEndDocument();
        flush();
        return m_bytes;
    }

private:
    QString m_text;
    QByteArray m_bytes;
    QXmlStreamWriter m_xml;
    QString m_asset;
};

QString text(const QVariant &v)
{
    if (v.isNull())
        return {};
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float)
        return AssetExport::numberText(v.toDouble());
    return v.toString();
}

QString number(const QVariant &v)
{
    return AssetExport::numberText(v.isNull() ? 0.0 : v.toDouble());
}

QString dateText(const QVariant &v)
{
    return v.toString().left(10);
}

QString taxMethodCode(const QString &m)
{
    if (m == QLatin1String("1"))
        return QStringLiteral("1");
    if (m == QLatin1String("2"))
        return QStringLiteral("4");
    return {};
}

QString changeKindCode(const QString &k)
{
    if (k == QLatin1String("1"))
        return QStringLiteral("1");
    if (k == QLatin1String("2"))
        return QStringLiteral("3");
    if (k == QLatin1String("3"))
        return QStringLiteral("2");
    return {};
}

void header(Document &d, const char *block, const QString &nsrsbh, const QString &nsrmc, const QDate &today)
{
    const QString b = QLatin1String(block);
    d.xml().writeStartElement(b);
    d.xml().writeStartElement(b + QStringLiteral("_btxx"));
    d.encoded(QStringLiteral("nsrsbh"), nsrsbh);
    d.element(QStringLiteral("nsrmc"), nsrmc);
    d.element(QStringLiteral("bsrq"), today.toString(QStringLiteral("yyyy-MM-dd")));
    d.element(QStringLiteral("dcsoft"), QStringLiteral("zovo"));
    d.element(QStringLiteral("mw"), QString());
    d.xml().writeEndElement();
    d.xml().writeEndElement();
}

// The 28 children shared by an addition row and a change row.
void assetRow(Document &d, const QString &p, const QSqlQuery &q)
{
    auto v = [&q](const char *c) { return q.value(QLatin1String(c)); };
    const QString cls = v("zcdldm").toString();
    d.element(p + QStringLiteral("zcbm"), text(v("zcbm")));
    d.element(p + QStringLiteral("bdyy"), text(v("bdyy")));
    d.element(p + QStringLiteral("zcmc"), text(v("zcmc")));
    d.element(p + QStringLiteral("ggxh"), text(v("ggxh")));
    d.element(p + QStringLiteral("jldw"), text(v("jldw")));
    d.element(p + QStringLiteral("rzsj"), dateText(v("rzsj")));
    d.element(p + QStringLiteral("kszjsj"), dateText(v("kszjsj")));
    d.element(p + QStringLiteral("yzjqj"), QString());
    d.element(p + QStringLiteral("zcdl"), cls);
    d.encoded(p + QStringLiteral("zczl"), cls == QLatin1String("1") ? QStringLiteral("18")
                                          : cls == QLatin1String("3") ? QStringLiteral("38") : QString());
    d.encoded(p + QStringLiteral("zcxl"), text(v("zcxldm")));
    d.element(p + QStringLiteral("ljzjff"), text(v("ljzjff")));
    d.element(p + QStringLiteral("ljzjff_sf"), taxMethodCode(v("ljzjff_sf").toString()));
    d.element(p + QStringLiteral("sl"), number(v("sl")));
    d.encoded(p + QStringLiteral("yz"), number(v("yz")));
    d.encoded(p + QStringLiteral("yz_sf"), number(v("yz_sf")));
    d.element(p + QStringLiteral("ljzj"), number(v("ljzj")));
    d.element(p + QStringLiteral("ljzj_sf"), number(v("ljzj_sf")));
    d.element(p + QStringLiteral("czl"), number(v("czl")));
    d.element(p + QStringLiteral("czl_sf"), number(v("czl_sf")));
    d.element(p + QStringLiteral("gzldw"), text(v("gzldw")));
    d.element(p + QStringLiteral("gzldw_sf"), text(v("gzldw_sf")));
    d.element(p + QStringLiteral("yjsynx"), text(v("yjsynx")));
    d.element(p + QStringLiteral("yjsynx_sf"), text(v("yjsynx_sf")));
    d.element(p + QStringLiteral("sfzj"), QStringLiteral("1"));
    d.element(p + QStringLiteral("zjjsys"), QStringLiteral("3"));
    d.element(p + QStringLiteral("zhzjbz"), QStringLiteral("1"));
    d.element(p + QStringLiteral("jzzb"), QStringLiteral("0"));
}

const char *const kAssetColumns =
    "j.zcid, j.zcbm, j.zcmc, j.ggxh, j.jldw, j.rzsj, j.kszjsj, j.zcdldm, b.bdyy, b.zcxldm, b.ljzjff, b.ljzjff_sf, "
    "b.sl, b.yz, b.yz_sf, b.ljzj, b.ljzj_sf, b.czl, b.czl_sf, b.gzldw, b.gzldw_sf, b.yjsynx, b.yjsynx_sf, "
    "b.Bdfsdm, b.bdrq ";

struct Pending {
    QString finalPath;
    QString tempPath;
    QString line;
};

} // namespace

AssetExport::AssetExport(core::Connection &conn, int nsrid, const QString &nsrsbh, const QString &nsrmc,
                         const QDate &today)
    : m_conn(conn), m_nsrid(nsrid), m_nsrsbh(nsrsbh), m_nsrmc(nsrmc), m_today(today)
{
}

QString AssetExport::numberText(double value)
{
    if (value == 0 || !std::isfinite(value))
        return QStringLiteral("0");
    // 15 significant digits, written out in full and without trailing zeros.
    const int magnitude = int(std::floor(std::log10(std::fabs(value))));
    const int decimals = qBound(0, 14 - magnitude, 340);
    QString s = QString::number(value, 'f', decimals);
    if (s.contains(QLatin1Char('.'))) {
        while (s.endsWith(QLatin1Char('0')))
            s.chop(1);
        if (s.endsWith(QLatin1Char('.')))
            s.chop(1);
    }
    if (s == QLatin1String("-0"))
        s = QStringLiteral("0");
    return s;
}

bool AssetExport::run(const QString &folder, QStringList *report, QString *message)
{
    const QFileInfo dir(folder);
    if (folder.trimmed().isEmpty() || !dir.isDir()) {
        *message = QStringLiteral("导出路径不存在：") + folder;
        return false;
    }
    struct Built {
        QString suffix;
        QString success;
        QByteArray bytes;
    };
    std::vector<Built> built;
    try {
        auto startDoc = [&](Document &d, const char *block, const char *container, bool rowsInside) {
            d.xml().writeStartElement(QStringLiteral("plmrzcxx"));
            header(d, block, m_nsrsbh, m_nsrmc, m_today);
            d.xml().writeStartElement(QLatin1String(container));
            if (!rowsInside)
                d.xml().writeEndElement();
        };
        {
            Document d;
            startDoc(d, "zczj", "zczj_mxxx", true);
            QSqlQuery q = m_conn.exec(QStringLiteral("select ") + QLatin1String(kAssetColumns)
                                          + QStringLiteral("from Zovo_zc_jbxx j join Zovo_zc_bdxx b "
                                                           "on b.zcid = j.zcid and b.id = coalesce(j.bdid, 0) "
                                                           "where j.nsrid = ? and coalesce(j.zcdldm, '') <> '4' "
                                                           "order by j.zcid, b.id"),
                                      {m_nsrid});
            int count = 0;
            int lastAsset = -1;
            while (q.next()) {
                if (q.value(0).toInt() == lastAsset)
                    continue;   // the first addition record of an asset
                lastAsset = q.value(0).toInt();
                d.setAsset(q.value(1).toString());
                d.xml().writeStartElement(QStringLiteral("zczj_sjxx"));
                assetRow(d, QStringLiteral("zczj_sjxx_"), q);
                d.xml().writeEndElement();
                d.flush();
                ++count;
            }
            if (count > 0)
                built.push_back({QStringLiteral("_资产增加.xml"), QStringLiteral("资产增加信息导出成功，导出文件为："), d.bytes()});
        }
        {
            Document d;
            startDoc(d, "zcbd", "zcbd_mxxx", true);
            QSqlQuery q = m_conn.exec(QStringLiteral("select ") + QLatin1String(kAssetColumns)
                                          + QStringLiteral("from Zovo_zc_jbxx j join Zovo_zc_bdxx b "
                                                           "on b.zcid = j.zcid and b.id <> coalesce(j.bdid, 0) "
                                                           "where j.nsrid = ? and coalesce(j.zcdldm, '') <> '4' "
                                                           "order by j.zcid, b.id"),
                                      {m_nsrid});
            int count = 0;
            while (q.next()) {
                d.setAsset(q.value(1).toString());
                d.xml().writeStartElement(QStringLiteral("zcbd_sjxx"));
                assetRow(d, QStringLiteral("zcbd_sjxx_"), q);
                d.element(QStringLiteral("zcbd_sjxx_bdlx"), changeKindCode(q.value(QStringLiteral("Bdfsdm")).toString()));
                d.element(QStringLiteral("zcbd_sjxx_bdrq"), text(q.value(QStringLiteral("bdrq"))));
                d.xml().writeEndElement();
                d.flush();
                ++count;
            }
            if (count > 0)
                built.push_back({QStringLiteral("_资产变动.xml"), QStringLiteral("资产变动信息导出成功，导出文件为："), d.bytes()});
        }
        {
            Document d;
            startDoc(d, "gzl", "zcbd_mxxx", false);
            QSqlQuery q = m_conn.exec(QStringLiteral("select j.zcbm, g.zjrq, g.gzl, g.gzl_sf from Zovo_zc_gzl g "
                                                     "left join Zovo_zc_jbxx j on j.zcid = g.zcid "
                                                     "where g.nsrid = ? and g.zcid in (select zcid from Zovo_zc_bdxx "
                                                     "where ljzjff = '4' or ljzjff_sf = '2') order by g.zcid, g.id"),
                                      {m_nsrid});
            int count = 0;
            while (q.next()) {
                d.setAsset(q.value(0).toString());
                d.xml().writeStartElement(QStringLiteral("gzl_sjxx"));
                d.element(QStringLiteral("gzl_sjxx_zcbm"), text(q.value(0)));
                d.element(QStringLiteral("gzl_sjxx_zjrq"), dateText(q.value(1)));
                d.encoded(QStringLiteral("gzl_sjxx_gzl"), number(q.value(2)));
                d.encoded(QStringLiteral("gzl_sjxx_gzl_sf"), number(q.value(3)));
                d.xml().writeEndElement();
                d.flush();
                ++count;
            }
            if (count > 0)
                built.push_back({QStringLiteral("_工作量.xml"), QStringLiteral("资产工作量信息导出成功，导出文件为："), d.bytes()});
        }
        {
            Document d;
            startDoc(d, "zczj", "zczj_mxxx", false);
            QSqlQuery q = m_conn.exec(QStringLiteral("select j.zcbm, z.zjrq, z.bqzj, z.bqzj_sf from zovo_zc_zjxx z "
                                                     "left join Zovo_zc_jbxx j on j.zcid = z.zcid "
                                                     "where z.nsrid = ? order by z.zcdl, z.zcid, z.zjrq, z.id"),
                                      {m_nsrid});
            int count = 0;
            while (q.next()) {
                d.setAsset(q.value(0).toString());
                d.xml().writeStartElement(QStringLiteral("zj_sjxx"));
                d.element(QStringLiteral("zj_sjxx_zcbm"), text(q.value(0)));
                d.element(QStringLiteral("zj_sjxx_zjrq"), dateText(q.value(1)));
                d.encoded(QStringLiteral("zj_sjxx_bqzj"), number(q.value(2)));
                d.encoded(QStringLiteral("zj_sjxx_bqzj_sf"), number(q.value(3)));
                d.xml().writeEndElement();
                d.flush();
                ++count;
            }
            if (count > 0)
                built.push_back({QStringLiteral("_折旧信息.xml"), QStringLiteral("资产折旧信息导出成功，导出文件为："), d.bytes()});
        }
    } catch (const Unencodable &u) {
        *message = (u.assetCode.isEmpty() ? QString() : QStringLiteral("资产编码为[%1]的资产：").arg(u.assetCode))
                   + QStringLiteral("%1中有GBK编码不能表示的字符，请修改后再导出！").arg(u.field);
        return false;
    }

    // Every file under a temporary name first, each written whole (every write
    // checked and synced to the disk); renamed only when all are complete.
    std::vector<Pending> pending;
    auto discard = [&pending] {
        for (const Pending &p : pending)
            QFile::remove(p.tempPath);
    };
    const QFileInfo folderInfo(folder);
    if (!folderInfo.isWritable()) {
        *message = QStringLiteral("导出路径不能写入：") + folder;
        return false;
    }
    for (const Built &b : built) {
        Pending p;
        p.finalPath = QDir(folder).filePath(m_nsrsbh + b.suffix);
        p.tempPath = p.finalPath + QStringLiteral(".part");
        p.line = b.success + QDir::toNativeSeparators(p.finalPath);
        QString why;
        if (!desk::writeWholeFile(p.tempPath, b.bytes, &why)) {
            discard();
            // A full disk names the file the user asked for, not our temporary
            // one; either way the earlier files of the export stay as they were.
            *message = why == desk::diskFullText(p.tempPath)
                           ? desk::diskFullText(p.finalPath)
                           : QStringLiteral("导出文件写入失败：") + p.finalPath + QStringLiteral("\n") + why
                                 + desk::earlierFileNote(p.finalPath);
            return false;
        }
        pending.push_back(p);
    }
    for (const Pending &p : pending) {
        std::error_code ec;
        std::filesystem::rename(std::filesystem::path(p.tempPath.toStdU16String()),
                                std::filesystem::path(p.finalPath.toStdU16String()), ec);
        if (ec) {
            discard();
            *message = QStringLiteral("导出文件写入失败：") + p.finalPath + QStringLiteral("\n")
                       + desk::systemReasonText(QString::fromStdString(ec.message())) + QStringLiteral("。")
                       + desk::earlierFileNote(p.finalPath);
            return false;
        }
        report->append(p.line);
    }
    return true;
}

} // namespace assets
