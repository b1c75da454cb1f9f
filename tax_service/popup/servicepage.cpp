#include "servicepage.h"

#include "apppaths.h"
#include "clock.h"
#include "dberror.h"
#include "dates.h"
#include "dialogservice.h"
#include "msgbox.h"
#include "paper.h"
#include "settingsio.h"
#include "wholefile.h"

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QFontMetricsF>
#include <QLocale>
#include <QPainter>
#include <QPrinter>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>
#include <QUrlQuery>
#include <algorithm>
#include <memory>

namespace taxservice {

const QString kReferenceNote =
    QStringLiteral("以上内容仅供参考，涉及的法规如有更新，我们会在以后的版本中进行升级");
const QString kHeaderCodes = QStringLiteral("&w&b页码，&p/&P");
const QString kFooterCodes = QStringLiteral("&u&b&d");

namespace {
const QString kDefaultPortal = QStringLiteral("https://ssfw.tallyra.cn/go.asp");
}

ItemInfo readItem(sqlsrv::SqlConnection &conn, int id, const ItemInfo &previous)
{
    QSqlQuery q = conn.exec(QStringLiteral("select lx, BT, ZH from ZOVO_SSFW where id = ?"), {id});
    ItemInfo info;
    if (!q.next()) {
        info.title = previous.title;
        info.number = previous.number;
        return info;
    }
    info.found = true;
    switch (q.value(0).toInt()) {
    case 1: info.kind = QStringLiteral("SW"); break;
    case 2: info.kind = QStringLiteral("WD"); break;
    case 3: info.kind = QStringLiteral("FG"); break;
    default: break;
    }
    info.title = q.value(1).toString();
    info.number = q.value(2).toString();
    return info;
}

LinkTargets readLinkTargets(sqlsrv::SqlConnection &conn)
{
    QSqlQuery q = conn.exec(QStringLiteral("select id, MC, ZH, lx from ZOVO_SSFW where IsMx = 1 and YXBZ = 1 order by id"));
    LinkTargets targets;
    while (q.next()) {
        const int id = q.value(0).toInt();
        const QString name = q.value(1).toString();
        if (!name.isEmpty() && !targets.itemsByName.contains(name))
            targets.itemsByName.insert(name, id);
        const QString number = q.value(2).toString();
        if (q.value(3).toInt() == 3 && !number.isEmpty() && !targets.lawsByNumber.contains(number))
            targets.lawsByNumber.insert(number, id);
    }
    return targets;
}

namespace {
const QString kLinkScheme = QStringLiteral("ssfw");

QString pageText(const QString &text)
{
    QString out = text.toHtmlEscaped();
    out.replace(QLatin1Char(' '), QStringLiteral("&nbsp;"));
    out.replace(QLatin1Char('\r'), QStringLiteral("<br>"));
    return out;
}
} // namespace

QUrl itemLink(int id)
{
    QUrl url;
    url.setScheme(kLinkScheme);
    url.setPath(QString::number(id));
    return url;
}

int linkedItem(const QUrl &url)
{
    if (url.scheme() != kLinkScheme)
        return 0;
    bool ok = false;
    const int id = url.path().toInt(&ok);
    return ok && id > 0 ? id : 0;
}

QString contentLine(const QString &line, const LinkTargets &targets)
{
    struct Span {
        qsizetype from;
        qsizetype to;
        int id;
    };
    QList<Span> spans;
    // 见"<name>": the name is the link, the quotes stay around it.
    static const QRegularExpression seeAlso(QStringLiteral("见\"([^\"\r]+)\""));
    for (auto it = seeAlso.globalMatch(line); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (const int id = targets.itemsByName.value(m.captured(1)))
            spans << Span{m.capturedStart(1), m.capturedEnd(1), id};
    }
    // 《title》（number）: the whole citation is the link. The brackets may go
    // on after the number ("（国税发〔2009〕2号，自2008年1月1日起执行）",
    // "（…号第十一条）"): the law is the one whose number opens them (a
    // number ends in "号", so no number is taken for a longer one).
    static const QRegularExpression citation(QStringLiteral("《[^《》\r]+》（([^（）\r]+)）"));
    auto lawOf = [&targets](const QString &inBrackets) {
        if (const int id = targets.lawsByNumber.value(inBrackets))
            return id;
        int found = 0;
        qsizetype longest = 0;
        for (auto it = targets.lawsByNumber.cbegin(); it != targets.lawsByNumber.cend(); ++it)
            if (it.key().size() > longest && inBrackets.startsWith(it.key())) {
                longest = it.key().size();
                found = it.value();
            }
        return found;
    };
    for (auto it = citation.globalMatch(line); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (const int id = lawOf(m.captured(1).trimmed()))
            spans << Span{m.capturedStart(0), m.capturedEnd(0), id};
    }
    std::sort(spans.begin(), spans.end(), [](const Span &a, const Span &b) { return a.from < b.from; });
    QString out;
    qsizetype at = 0;
    for (const Span &s : std::as_const(spans)) {
        if (s.from < at)
            continue;   // inside a link already
        out += pageText(line.mid(at, s.from - at));
        out += QStringLiteral("<a href=\"%1\">%2</a>")
                   .arg(itemLink(s.id).toString(), pageText(line.mid(s.from, s.to - s.from)));
        at = s.to;
    }
    out += pageText(line.mid(at));
    return out;
}

QString readContent(sqlsrv::SqlConnection &conn, int id)
{
    const LinkTargets targets = readLinkTargets(conn);
    QSqlQuery q = conn.exec(QStringLiteral("select nr from ZOVO_SSFWMX where id = ? order by xh"), {id});
    QStringList lines;
    while (q.next())
        lines << contentLine(q.value(0).toString(), targets);
    return lines.join(QLatin1Char('\n'));
}

QString readTemplate(sqlsrv::SqlConnection &conn, bool *found)
{
    QSqlQuery q = conn.exec(QStringLiteral("select PValue from ZOVO_DM_XTCX where PName = 'SSFWHTML'"));
    const bool has = q.next();
    if (found)
        *found = has;
    return has ? q.value(0).toString() : QString();
}

QString fillTemplate(const QString &pageTemplate, const ItemInfo &item, const QString &content)
{
    // Title and number are text like the content lines: markup in them is
    // shown, never obeyed.
    QString page = pageTemplate;
    page.replace(QStringLiteral("[%title%]"), item.title.toHtmlEscaped());
    page.replace(QStringLiteral("[%nr%]"), content);
    page.replace(QStringLiteral("####"), QStringLiteral(" "));
    const bool law = item.kind == QLatin1String("FG");
    page.replace(QStringLiteral("[%fgzh%]"), law ? item.number.toHtmlEscaped() : QString());
    page.replace(QStringLiteral("[%height%]"), law ? QStringLiteral("10") : QStringLiteral("0"));
    return page;
}

QString renderPage(sqlsrv::SqlConnection &conn, int id)
{
    const QString content = readContent(conn, id);
    bool found = false;
    QString pageTemplate = readTemplate(conn, &found);
    if (!found) {
        core::ShowMessageOK(QStringLiteral("缺少涉税服务页面模板(SSFWHTML)，页面按简单格式显示。"));
        pageTemplate = QStringLiteral("<p><b>[%title%]</b></p><p>[%fgzh%]</p><p>[%nr%]</p>");
    }
    shared().current = readItem(conn, id, shared().current);
    return fillTemplate(pageTemplate, shared().current, content);
}

bool isContentItem(sqlsrv::SqlConnection &conn, int id, bool *found)
{
    QSqlQuery q = conn.exec(QStringLiteral("select IsMx from ZOVO_SSFW where id = ?"), {id});
    const bool has = q.next();
    if (found)
        *found = has;
    return has && q.value(0).toInt() == 1;
}

QString welcomePage(QString *address)
{
    const QString path = desk::programFile(QStringLiteral("Template/welcome.htm"));
    if (address)
        *address = QUrl::fromLocalFile(path).toString();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll());
}

QString portalAddress(const QString &nsrsbh, int flag, const QString &nsrmc, QString *error)
{
    const QString setting = core::ReadIniFile(desk::programFile(QStringLiteral("url.ini")), QStringLiteral("xtzcurl"),
                                              QStringLiteral("ssfwgo"), kDefaultPortal)
                                .trimmed();
    QUrl url(setting, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        if (error)
            *error = QStringLiteral("服务网站地址不是http或https地址：") + setting;
        return QString();
    }
    // The firm's name may hold "&", "#", "+" or blanks: every value is
    // percent-encoded, so none of them can end the value or add another.
    auto encode = [](const QString &v) { return QString::fromLatin1(QUrl::toPercentEncoding(v)); };
    const QString query = QStringLiteral("nsrsbh=") + encode(nsrsbh) + QStringLiteral("&flag=") + QString::number(flag)
                          + QStringLiteral("&nsrmc=") + encode(nsrmc);
    url.setQuery(query, QUrl::StrictMode);
    return url.toString(QUrl::FullyEncoded);
}

PrintBand expandPrintCodes(const QString &codes, const QString &title, const QString &address, int page, int pages)
{
    QStringList parts(QString{});
    const QDate today = desk::clock().today();
    for (int i = 0; i < codes.size(); ++i) {
        const QChar c = codes.at(i);
        if (c != QLatin1Char('&') || i + 1 >= codes.size()) {
            parts.last() += c;
            continue;
        }
        const QChar code = codes.at(++i);
        switch (code.unicode()) {
        case 'w': parts.last() += title; break;
        case 'u': parts.last() += address; break;
        case 'p': parts.last() += QString::number(page); break;
        case 'P': parts.last() += QString::number(pages); break;
        case 'd': parts.last() += desk::dateText(today); break;
        case 'D': parts.last() += QLocale(QLocale::Chinese, QLocale::China).toString(today, QLocale::LongFormat); break;
        case 'b': parts << QString(); break;
        case '&': parts.last() += QLatin1Char('&'); break;
        default: parts.last() += c; parts.last() += code; break;
        }
    }
    PrintBand band;
    band.left = parts.value(0);
    if (parts.size() == 2) {
        band.right = parts.value(1);
    } else if (parts.size() >= 3) {
        band.centre = parts.value(1);
        band.right = parts.mid(2).join(QString());
    }
    return band;
}

void preparePrinter(QPrinter &printer)
{
    printer.setPageLayout(desk::paperPageLayout());
}

int printDocument(const QTextDocument &document, QPrinter &printer, const QString &title, const QString &address,
                  QString *error)
{
    // The margins every print keeps, whatever the printer was set to.
    printer.setPageLayout(desk::printableLayout(printer.pageLayout()));
    int pages = 0;
    const bool printed = desk::printPdfWhole(
        printer,
        [&](QPainter &painter) {
            const QRectF paper(0, 0, printer.width(), printer.height());
            const QFont bandFont = desk::paperFont(QFont(QString(), 9));
            const QFontMetricsF metrics(bandFont, &printer);
            const qreal bandHeight = metrics.height() * 2;
            const QRectF body(paper.left(), paper.top() + bandHeight, paper.width(), paper.height() - 2 * bandHeight);

            // The page's text in the paper's Simplified-Chinese faces, its sizes and styles kept.
            std::unique_ptr<QTextDocument> copy(document.clone());
            copy->setDefaultFont(desk::paperFont(copy->defaultFont()));
            QTextCursor all(copy.get());
            all.select(QTextCursor::Document);
            QTextCharFormat families;
            families.setFontFamilies(desk::paperFontFamilies());
            all.mergeCharFormat(families);
            copy->documentLayout()->setPaintDevice(&printer);
            copy->setPageSize(body.size());
            pages = std::max(1, copy->pageCount());

            auto drawBand = [&](const PrintBand &band, const QRectF &area) {
                painter.setFont(bandFont);
                painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter, band.left);
                painter.drawText(area, Qt::AlignHCenter | Qt::AlignVCenter, band.centre);
                painter.drawText(area, Qt::AlignRight | Qt::AlignVCenter, band.right);
            };
            for (int page = 0; page < pages; ++page) {
                if (page > 0 && !printer.newPage())
                    return 0;
                drawBand(expandPrintCodes(kHeaderCodes, title, address, page + 1, pages),
                         QRectF(paper.left(), paper.top(), paper.width(), bandHeight));
                painter.save();
                painter.translate(body.left(), body.top() - page * body.height());
                copy->drawContents(&painter, QRectF(0, page * body.height(), body.width(), body.height()));
                painter.restore();
                drawBand(expandPrintCodes(kFooterCodes, title, address, page + 1, pages),
                         QRectF(paper.left(), paper.bottom() - bandHeight, paper.width(), bandHeight));
            }
            return pages;
        },
        error);
    return printed ? pages : -1;
}

bool printPage(QWidget *parent, QPrinter &printer, const QTextDocument &document, const QString &title,
               const QString &address)
{
    if (!desk::dialogs().printSetup(parent, &printer))
        return false;
    QString error;
    if (printDocument(document, printer, title, address, &error) < 0) {
        core::ShowMessageOK(QStringLiteral("打印失败：") + error);
        return false;
    }
    return true;
}

SharedState &shared()
{
    static SharedState state;
    return state;
}

} // namespace taxservice
