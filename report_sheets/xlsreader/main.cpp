// XlsReader: reads the cells the statement import asks for from the first
// sheet of an Excel 97-2003 workbook (.xls) and writes them to standard output.
//
// The program exists so that the parsing of a file from outside never runs in
// the desk program's own process: a damaged or hostile workbook can make the
// .xls library crash, read past its buffers or ask for gigabytes, and here
// that ends this small process (held to a memory and a processor-time limit)
// instead of the user's session. The import treats anything but a complete,
// well-formed answer as a file it cannot read.
//
//   XlsReader <file> <first row> <last row> <column>[,<column>...]
//
// Rows and columns count from 1. The answer (bytes, UTF-8 texts):
//   "XLSR1\n"
//   "ROWS <n>\n"                        the rows the sheet holds
//   "<row> <col> <kind> <bytes>\n" + the bytes, for each requested cell that
//                                       holds something; kind N number (its
//                                       text), T text, P a formula without a
//                                       usable result (U never calculated,
//                                       E empty result, X an error value)
//   "END\n"
// or, when the file cannot be read, "XLSR1\n" "ERROR <bytes>\n" + the reason,
// with exit status 2.

#include "xlsformulas.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QtNumeric>

#include <freexl.h>

#include <cstdio>
#include <cstdlib>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#include <unistd.h>
#endif

#if defined(__SANITIZE_ADDRESS__)
#define XLSREADER_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define XLSREADER_SANITIZED 1
#endif
#endif

#ifdef XLSREADER_SANITIZED
// The sanitizer reserves terabytes of address space, which an address-space
// limit forbids; its own allocator limits stand in for it.
extern "C" const char *__asan_default_options()
{
    return "hard_rss_limit_mb=1024:allocator_may_return_null=1:detect_leaks=0";
}
#endif

namespace {

// A statement workbook is tens of kilobytes, its sheet a few hundred rows of
// a few dozen columns: reading one takes a few megabytes and a fraction of a
// second. The limits leave ample room for that and stop a damaged file that
// claims more (a sheet's size record claiming 65536 rows of 256 columns makes
// the .xls library lay out hundreds of megabytes of cells) at once, as a
// refusal instead of seconds of work.
constexpr qint64 kMaxFileBytes = 4 * 1024 * 1024;
// A sheet of more cells than this is no statement (65536 rows of 16 columns).
constexpr qint64 kStatementCells = 1024 * 1024;
constexpr unsigned long long kMemoryHeadroom = 48ull * 1024 * 1024;   // above the program's own libraries
constexpr unsigned long long kMemoryWithoutMeasure = 192ull * 1024 * 1024;
constexpr unsigned long long kCpuSeconds = 5;
constexpr int kMaxRow = 65536;
constexpr int kMaxColumn = 256;

// The address space the process holds already (its program and libraries);
// 0 where the system does not say.
unsigned long long addressSpaceNow()
{
#ifdef Q_OS_LINUX
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().simplified().split(' ');
    bool ok = false;
    const unsigned long long pages = fields.value(0).toULongLong(&ok);
    const long pageSize = sysconf(_SC_PAGESIZE);
    return ok && pageSize > 0 ? pages * static_cast<unsigned long long>(pageSize) : 0;
#else
    return 0;
#endif
}

void limitSelf()
{
#if defined(Q_OS_UNIX)
#ifndef XLSREADER_SANITIZED
    const unsigned long long held = addressSpaceNow();
    const unsigned long long limit = held > 0 ? held + kMemoryHeadroom : kMemoryWithoutMeasure;
    const rlimit memory{limit, limit};
    setrlimit(RLIMIT_AS, &memory);
#endif
    const rlimit cpu{kCpuSeconds, kCpuSeconds};
    setrlimit(RLIMIT_CPU, &cpu);
    const rlimit core{0, 0};
    setrlimit(RLIMIT_CORE, &core);
#endif
}

void put(const QByteArray &bytes)
{
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
}

[[noreturn]] void refuse(const QString &reason)
{
    const QByteArray text = reason.toUtf8();
    put("ERROR " + QByteArray::number(text.size()) + '\n' + text);
    std::fflush(stdout);
    std::exit(2);
}

void cell(int row, int col, char kind, const QByteArray &bytes)
{
    put(QByteArray::number(row) + ' ' + QByteArray::number(col) + ' ' + kind + ' '
        + QByteArray::number(bytes.size()) + '\n' + bytes);
}

// What the library's answer means for the user, in words: a bare code such
// as "-8" tells an accountant nothing.
QString freexlReason(int code)
{
    switch (code) {
    case FREEXL_FILE_NOT_FOUND:
        return QStringLiteral("文件不存在或无法读取");
    case FREEXL_INSUFFICIENT_MEMORY:
        return QStringLiteral("文件已损坏或不是财务报表：读取它所需的内存远超一张财务报表");
    case FREEXL_INVALID_CFBF_HEADER:
    case FREEXL_CFBF_INVALID_SIGNATURE:
    case FREEXL_BIFF_WORKBOOK_NOT_FOUND:
        return QStringLiteral("不是Excel 97-2003工作簿(*.xls)");
    case FREEXL_CFBF_READ_ERROR:
    case FREEXL_CFBF_SEEK_ERROR:
        return QStringLiteral("不是Excel 97-2003工作簿(*.xls)，或文件不完整、已损坏");
    case FREEXL_CFBF_INVALID_SECTOR_SIZE:
    case FREEXL_CFBF_EMPTY_FAT_CHAIN:
    case FREEXL_CFBF_ILLEGAL_FAT_ENTRY:
    case FREEXL_INVALID_MINI_STREAM:
    case FREEXL_CFBF_ILLEGAL_MINI_FAT_ENTRY:
        return QStringLiteral("文件已损坏：文件的存储结构有误");
    case FREEXL_BIFF_INVALID_BOF:
        return QStringLiteral("文件已损坏：工作簿或工作表的开始记录有误，或不是Excel 97-2003工作簿(*.xls)");
    case FREEXL_BIFF_INVALID_SST:
    case FREEXL_BIFF_ILLEGAL_SST_INDEX:
        return QStringLiteral("文件已损坏：工作簿的文字表有误");
    case FREEXL_BIFF_ILLEGAL_SHEET_INDEX:
    case FREEXL_BIFF_UNSELECTED_SHEET:
        return QStringLiteral("文件已损坏：找不到第一张工作表");
    case FREEXL_INVALID_CHARACTER:
    case FREEXL_UNSUPPORTED_CHARSET:
        return QStringLiteral("文件中的文字编码无法识别");
    case FREEXL_ILLEGAL_RK_VALUE:
        return QStringLiteral("文件已损坏：单元格中的数字无法识别");
    case FREEXL_CRAFTED_FILE:
        return QStringLiteral("文件已严重损坏，不能读取");
    default:
        return QStringLiteral("不是Excel 97-2003工作簿(*.xls)或已损坏");
    }
}

bool number(const char *text, int low, int high, int *out)
{
    bool ok = false;
    const int v = QByteArray(text).toInt(&ok);
    if (!ok || v < low || v > high)
        return false;
    *out = v;
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    limitSelf();
    // Everything the import reads is on stdout; buffered, flushed at the end.
    static char buffer[1 << 16];
    std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
    put("XLSR1\n");

    int first = 0, last = 0;
    QList<int> columns;
    if (argc != 5 || !number(argv[2], 1, kMaxRow, &first) || !number(argv[3], 1, kMaxRow, &last) || last < first)
        refuse(QStringLiteral("读取程序的参数不对"));
    for (const QByteArray &c : QByteArray(argv[4]).split(',')) {
        int col = 0;
        if (!number(c.constData(), 1, kMaxColumn, &col) || columns.size() >= kMaxColumn)
            refuse(QStringLiteral("读取程序的参数不对"));
        if (!columns.contains(col))
            columns << col;
    }
    const QString path = QFile::decodeName(argv[1]);
    if (const qint64 size = QFileInfo(path).size(); size > kMaxFileBytes)
        refuse(QStringLiteral("文件有%1MB，不是财务报表（财务报表的工作簿只有几十KB）").arg(double(size) / (1024 * 1024), 0, 'f', 1));

    // The formulas' results are read, and the records checked, by our own
    // walk, which holds no more than the file. It also gives the size the
    // sheet claims: a claim far beyond a statement is refused before the
    // library lays out every claimed cell (hundreds of MB for a 10 KB file).
    sheetbind::FormulaResults formulas;
    QString problem;
    sheetbind::SheetSize claimed;
    const bool walked = sheetbind::readFormulaResults(path, &formulas, &problem, &claimed);
    if (!claimed.encrypted && claimed.rows * claimed.columns > kStatementCells)
        refuse(QStringLiteral("文件已损坏或不是财务报表：其中的工作表自称有%1行、%2列，远大于一张财务报表")
                   .arg(claimed.rows)
                   .arg(claimed.columns));

    const void *handle = nullptr;
    int rc = freexl_open(argv[1], &handle);
    if (rc != FREEXL_OK)
        refuse(freexlReason(rc));   // the process ends; nothing to close
    unsigned int password = 0;
    if (freexl_get_info(handle, FREEXL_BIFF_PASSWORD, &password) == FREEXL_OK && password == FREEXL_BIFF_OBFUSCATED)
        refuse(QStringLiteral("文件设有密码，请在Excel中取消密码后再导入"));
    unsigned int sheets = 0;
    if (freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &sheets) != FREEXL_OK || sheets == 0)
        refuse(QStringLiteral("文件中没有工作表"));
    if ((rc = freexl_select_active_worksheet(handle, 0)) != FREEXL_OK)
        refuse(freexlReason(rc));
    unsigned int rows = 0;
    unsigned short cols = 0;
    if ((rc = freexl_worksheet_dimensions(handle, &rows, &cols)) != FREEXL_OK)
        refuse(freexlReason(rc));

    // The library sees a formula cell as empty; its stored result is read
    // apart. That reading also checks the records of the workbook and the
    // sheet: the library skips, without a word, the cells that a record with
    // a wrong length swallows.
    if (!walked)
        refuse(problem);
    qint64 rowCount = qMin<qint64>(rows, kMaxRow);
    for (auto it = formulas.cbegin(); it != formulas.cend(); ++it)
        rowCount = qMax<qint64>(rowCount, qMin<qint64>(it.key() / 65536 + 1, kMaxRow));
    put("ROWS " + QByteArray::number(rowCount) + '\n');

    // Only the cells asked for, and only up to the sheet's last row: the sheet
    // is never laid out whole, whatever size its records claim.
    for (int r = first; r <= last && r <= rowCount; ++r) {
        for (int c : std::as_const(columns)) {
            const auto formula = formulas.constFind(sheetbind::formulaKey(r - 1, c - 1));
            if (formula != formulas.cend()) {
                switch (formula->kind) {
                case sheetbind::FormulaResult::Number:
                    if (qIsFinite(formula->number))
                        cell(r, c, 'N', QByteArray::number(formula->number, 'g', 17));
                    else
                        cell(r, c, 'P', "X");   // no number a cell can hold
                    break;
                case sheetbind::FormulaResult::Text:
                    // A text result whose STRING record is missing or holds
                    // nothing is no more a result than an empty one.
                    if (formula->text.isEmpty())
                        cell(r, c, 'P', "E");
                    else
                        cell(r, c, 'T', formula->text.toUtf8());
                    break;
                case sheetbind::FormulaResult::Boolean:
                    cell(r, c, 'T', formula->number != 0 ? "TRUE" : "FALSE");
                    break;
                case sheetbind::FormulaResult::Error:
                    cell(r, c, 'P', "X");
                    break;
                case sheetbind::FormulaResult::Empty:
                    cell(r, c, 'P', "E");
                    break;
                case sheetbind::FormulaResult::NotCalculated:
                    cell(r, c, 'P', "U");
                    break;
                }
                continue;
            }
            if (unsigned(r - 1) >= rows || unsigned(c - 1) >= cols)
                continue;
            FreeXL_CellValue v;
            // A cell the library cannot give is a damaged file, never an empty cell.
            if ((rc = freexl_get_cell_value(handle, unsigned(r - 1), static_cast<unsigned short>(c - 1), &v)) != FREEXL_OK)
                refuse(QStringLiteral("第%1行第%2列：").arg(r).arg(c) + freexlReason(rc));
            switch (v.type) {
            case FREEXL_CELL_INT:
                cell(r, c, 'N', QByteArray::number(v.value.int_value));
                break;
            case FREEXL_CELL_DOUBLE:
                if (qIsFinite(v.value.double_value))
                    cell(r, c, 'N', QByteArray::number(v.value.double_value, 'g', 17));
                else
                    cell(r, c, 'P', "X");
                break;
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT:
            case FREEXL_CELL_DATE:
            case FREEXL_CELL_DATETIME:
            case FREEXL_CELL_TIME:
                if (v.value.text_value && *v.value.text_value)
                    cell(r, c, 'T', QByteArray(v.value.text_value));
                break;
            default:
                break;
            }
        }
    }
    freexl_close(handle);
    put("END\n");
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 3;
}
