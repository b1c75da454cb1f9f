#pragma once
// Reading cells of an .xls workbook through the reader program (XlsReader)
// beside the other programs. A workbook comes from outside and the .xls
// library cannot be trusted with a damaged one, so it is parsed in a process
// of its own, held to a time limit here and to a memory limit there, and only
// the cells asked for come back. Whatever goes wrong there (a crash, a hang,
// an answer too long or malformed) is a file that cannot be read, never a
// crash of the desk program.

#include <QHash>
#include <QList>
#include <QString>

namespace sheetbind {

struct XlsRequest {
    int firstRow = 1;      // from 1
    int lastRow = 1;
    QList<int> columns;    // from 1
};

struct XlsCells {
    int rowCount = 0;                 // the rows the first sheet holds
    QHash<qint64, QString> texts;     // key: row * 65536 + column, both from 1
    QHash<qint64, QString> problems;  // cells that hold no usable value, and why
    static qint64 key(int row, int col) { return qint64(row) * 65536 + col; }
};

// The reader program's file in the program folder.
QString xlsReaderProgram();

// The limits of one read: wall-clock time and the bytes of the answer.
struct XlsReadLimits {
    int milliseconds = 20000;
    qint64 answerBytes = 32 * 1024 * 1024;
};
XlsReadLimits xlsReadLimits();
void setXlsReadLimits(const XlsReadLimits &limits);

// Reads the requested cells of the first sheet of `path`; false with the
// reason (for the user, without the file's name) in `why`.
bool readXlsCells(const QString &path, const XlsRequest &request, XlsCells *cells, QString *why);

} // namespace sheetbind
