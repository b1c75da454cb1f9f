#include "xlsreading.h"

#include "apppaths.h"
#include "sheetmodel.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>
#include <QSet>

namespace sheetbind {

namespace {

XlsReadLimits g_limits;

constexpr int kMaxRow = 65536;
constexpr int kMaxColumn = 256;

// The answer of the reader, checked field by field: anything it does not
// expect makes the whole answer unusable.
class Answer {
public:
    explicit Answer(const QByteArray &bytes) : m_bytes(bytes) {}

    // One line without its end; false when there is no complete line.
    bool line(QByteArray *out)
    {
        const qsizetype end = m_bytes.indexOf('\n', m_at);
        if (end < 0 || end - m_at > 200)
            return false;
        *out = m_bytes.mid(m_at, end - m_at);
        m_at = end + 1;
        return true;
    }
    bool take(qint64 n, QByteArray *out)
    {
        if (n < 0 || n > m_bytes.size() - m_at)
            return false;
        *out = m_bytes.mid(m_at, n);
        m_at += n;
        return true;
    }
    bool atEnd() const { return m_at == m_bytes.size(); }

private:
    QByteArray m_bytes;
    qsizetype m_at = 0;
};

bool whole(const QByteArray &text, qint64 low, qint64 high, qint64 *out)
{
    if (text.isEmpty() || text.size() > 12)
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    const qint64 v = text.toLongLong();
    if (v < low || v > high)
        return false;
    *out = v;
    return true;
}

// A reason the reader gives is our own program's text, but it comes from a
// process that read a hostile file: only printable text, and not much of it.
QString plainReason(const QByteArray &bytes)
{
    QString text = QString::fromUtf8(bytes).left(300);
    for (QChar &c : text)
        if (!c.isPrint())
            c = QLatin1Char(' ');
    return text.trimmed();
}

QString problemText(const QByteArray &code)
{
    if (code == "U")
        return QStringLiteral("公式没有计算结果，请在Excel中打开并保存后再导入");
    if (code == "E")
        return QStringLiteral("公式的计算结果为空，文件可能由不计算公式的程序生成，请在Excel中打开并保存后再导入");
    if (code == "X")
        return QStringLiteral("公式结果为错误值");
    return QString();
}

bool parse(const QByteArray &bytes, const XlsRequest &request, XlsCells *cells, QString *why)
{
    const QString garbled = QStringLiteral("读取程序的结果无法识别");
    Answer a(bytes);
    QByteArray l;
    if (!a.line(&l) || l != "XLSR1") {
        *why = garbled;
        return false;
    }
    if (!a.line(&l)) {
        *why = garbled;
        return false;
    }
    if (l.startsWith("ERROR ")) {
        qint64 n = 0;
        QByteArray text;
        if (!whole(l.mid(6), 0, 4096, &n) || !a.take(n, &text) || !a.atEnd()) {
            *why = garbled;
            return false;
        }
        *why = plainReason(text);
        if (why->isEmpty())
            *why = garbled;
        return false;
    }
    qint64 rows = 0;
    if (!l.startsWith("ROWS ") || !whole(l.mid(5), 0, kMaxRow, &rows)) {
        *why = garbled;
        return false;
    }
    cells->rowCount = int(rows);
    const QSet<int> columns(request.columns.cbegin(), request.columns.cend());
    while (a.line(&l)) {
        if (l == "END") {
            if (a.atEnd())
                return true;
            break;
        }
        const QList<QByteArray> f = l.split(' ');
        qint64 row = 0, col = 0, n = 0;
        QByteArray value;
        if (f.size() != 4 || !whole(f[0], request.firstRow, qMin(request.lastRow, int(rows)), &row)
            || !whole(f[1], 1, kMaxColumn, &col) || !columns.contains(int(col)) || f[2].size() != 1
            || !whole(f[3], 0, 1 << 20, &n) || !a.take(n, &value))
            break;
        const qint64 key = XlsCells::key(int(row), int(col));
        if (cells->texts.contains(key) || cells->problems.contains(key))
            break;
        switch (f[2].at(0)) {
        case 'N': {
            bool ok = false;
            const double v = value.toDouble(&ok);
            if (!ok || !qIsFinite(v) || value.size() > 40) {
                *why = garbled;
                return false;
            }
            cells->texts.insert(key, gridsheet::numberToText(v));
            break;
        }
        case 'T':
            cells->texts.insert(key, QString::fromUtf8(value));
            break;
        case 'P': {
            const QString problem = problemText(value);
            if (problem.isEmpty()) {
                *why = garbled;
                return false;
            }
            cells->problems.insert(key, problem);
            break;
        }
        default:
            *why = garbled;
            return false;
        }
    }
    *why = garbled;
    return false;
}

} // namespace

QString xlsReaderProgram()
{
#ifdef Q_OS_WIN
    return desk::programFile(QStringLiteral("XlsReader.exe"));
#else
    return desk::programFile(QStringLiteral("XlsReader"));
#endif
}

XlsReadLimits xlsReadLimits() { return g_limits; }
void setXlsReadLimits(const XlsReadLimits &limits) { g_limits = limits; }

bool readXlsCells(const QString &path, const XlsRequest &request, XlsCells *cells, QString *why)
{
    *cells = XlsCells();
    QString reason;
    if (!why)
        why = &reason;
    XlsRequest asked = request;
    asked.firstRow = qBound(1, asked.firstRow, kMaxRow);
    asked.lastRow = qBound(asked.firstRow, asked.lastRow, kMaxRow);
    QStringList columns;
    QList<int> kept;
    for (int c : std::as_const(request.columns))
        if (c >= 1 && c <= kMaxColumn && !kept.contains(c)) {
            kept << c;
            columns << QString::number(c);
        }
    if (kept.isEmpty()) {
        kept << 1;
        columns << QStringLiteral("1");
    }
    asked.columns = kept;

    const QString program = xlsReaderProgram();
    if (!QFileInfo(program).isExecutable()) {
        *why = QStringLiteral("缺少读取Excel文件的程序") + QFileInfo(program).fileName() + QStringLiteral("，请重新安装");
        return false;
    }
    QProcess reader;
    reader.setProgram(program);
    reader.setArguments({path, QString::number(asked.firstRow), QString::number(asked.lastRow),
                         columns.join(QLatin1Char(','))});
    reader.setStandardInputFile(QProcess::nullDevice());
    // The reader says nothing on its error channel; what a crash prints there
    // (a sanitizer's report in a checking build) goes to ours.
    reader.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    reader.start(QIODevice::ReadOnly);
    if (!reader.waitForStarted(10000)) {
        *why = QStringLiteral("无法启动读取Excel文件的程序：") + reader.errorString();
        return false;
    }
    const XlsReadLimits limits = g_limits;
    QDeadlineTimer deadline(limits.milliseconds);
    QByteArray answer;
    bool overLimit = false;
    bool timedOut = false;
    while (true) {
        answer += reader.readAllStandardOutput();
        if (answer.size() > limits.answerBytes) {
            overLimit = true;
            break;
        }
        if (reader.state() == QProcess::NotRunning)
            break;
        if (deadline.hasExpired()) {
            timedOut = true;
            break;
        }
        // Wakes on output or on the end of the process, whichever comes first.
        if (!reader.waitForReadyRead(int(qMin<qint64>(deadline.remainingTime(), 200))))
            reader.waitForFinished(0);
    }
    if (reader.state() != QProcess::NotRunning) {
        reader.kill();
        reader.waitForFinished(5000);
    }
    if (!overLimit && !timedOut) {
        answer += reader.readAllStandardOutput();
        overLimit = answer.size() > limits.answerBytes;
    }
    if (overLimit) {
        *why = QStringLiteral("读取结果超过%1MB，文件已损坏或不是财务报表").arg(limits.answerBytes / (1024 * 1024));
        return false;
    }
    if (timedOut) {
        *why = QStringLiteral("读取超过%1秒仍未完成，文件已损坏或过大").arg(limits.milliseconds / 1000);
        return false;
    }
    if (reader.exitStatus() != QProcess::NormalExit) {
        *why = QStringLiteral("读取时异常中止，文件已损坏或过大");
        return false;
    }
    const bool parsed = parse(answer, asked, cells, why);
    if (parsed && reader.exitCode() != 0) {
        *why = QStringLiteral("读取程序的结果无法识别");
        return false;
    }
    return parsed;
}

} // namespace sheetbind
