// Speed of the spreadsheet: opening a 20-sheet template and filling 5,000
// cells by name with a full recalculation; inserting 500 rows one by one into
// a band with sums. Prints milliseconds; goals are 200 ms each.
#include "sheetcontrol.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>

using namespace gridsheet;

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QTemporaryDir dir;
    // The template is built in memory as text: 20 sheets of 30 columns by 200 rows, each given a
    // title row, a numeric block, 29 sum formulas and 250 names.
    QByteArray text = "gridsheet 1\n";
    for (int s = 0; s < 20; ++s) {
        text += "sheet name=\"表" + QByteArray::number(s) + "\" cols=30 rows=200 hidezero=1\n";
        text += "cell A1:AD1 text=\"标题\" bold=1\ncell B2:AD199 type=number fmt=\"#,##0.00\" input=2\n";
        // For column indexes 2 to 30, row 200 gets a SUM of rows 2 to 199 of that column, which
        // gives 29 formulas per sheet.
        for (int c = 2; c <= 30; ++c)
            text += "cell " + columnName(c).toLatin1() + "200 formula=\"SUM(" + columnName(c).toLatin1() + "2:"
                    + columnName(c).toLatin1() + "199)\"\n";
        // Index i picks column 2 + i % 29 and row 2 + i / 29. For example, i = 249 maps to column
        // 19, row 10, so all 250 names land in rows 2 to 10 of the numeric block.
        for (int i = 0; i < 250; ++i)
            text += "name v" + QByteArray::number(s) + "_" + QByteArray::number(i) + " "
                    + columnName(2 + i % 29).toLatin1() + QByteArray::number(2 + i / 29) + "\n";
    }
    const QString path = dir.filePath(QStringLiteral("big.txt"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return 1;
    f.write(text);
    f.close();

    QTextStream out(stdout);
    SheetControl ctl;
    QElapsedTimer t;
    // The timer starts after the file is written, so only opening, filling and recalculating are
    // measured.
    t.start();
    if (ctl.OpenFile(path, QString()) != 1) return 1;
    int c, r, s;
    for (int sh = 0; sh < 20; ++sh)
        for (int i = 0; i < 250; ++i)
            if (ctl.GetCellVar(QStringLiteral("v%1_%2").arg(sh).arg(i), c, r, s)) ctl.D(c, r, s, i * 1.25);
    // One full recalculation follows all 5,000 writes, covering 20 × 29 SUM cells.
    ctl.CalculateAll();
    out << "open 20 sheets + fill 5000 by name + recalc: " << t.elapsed() << " ms\n";

    QByteArray bandText = "gridsheet 1\nsheet cols=10 rows=12\nname brow B5\nname erow B8\n"
                          "cell C5:J5 type=number input=2\ncell C9:J9 formula=\"SUM(C5:C8)\"\n";
    const QString bandPath = dir.filePath(QStringLiteral("band.txt"));
    QFile bf(bandPath);
    if (!bf.open(QIODevice::WriteOnly)) return 1;
    bf.write(bandText);
    bf.close();
    SheetControl band;
    if (band.OpenFile(bandPath, QString()) != 1) return 1;
    t.restart();
    for (int i = 0; i < 500; ++i) {
        // The erow name is re-read on every pass because each insertion above it moves it down one
        // row.
        band.GetCellVar(QStringLiteral("erow"), c, r, s);
        band.InsertRow(r, 1, 0);
        // Row 5, columns 1 to 10, is copied and pasted into the new row, so each inserted row
        // repeats the band's first row.
        band.CopyRange(1, 5, 10, 5);
        band.Paste(1, r, 0, 1, 1);
        band.D(3, r, 0, 1);
    }
    band.CalculateAll();
    // Row 509 is where the sum row, starting at row 9, ends up after 500 single-row insertions
    // above it.
    out << "insert 500 rows into a band with sums: " << t.elapsed() << " ms (total " << band.GetCellDouble(3, 509, 0) << ")\n";
    return 0;
}
