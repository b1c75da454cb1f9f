// Shows a workbook template in the spreadsheet control, for looking at it by
// eye: sheetdemo TEMPLATE [SHEET [PDF]] (with PDF it writes the sheet there and ends)
#include "sheetcontrol.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 2) return 2;
    gridsheet::SheetControl control;
    const int opened = control.OpenFile(QString::fromLocal8Bit(argv[1]), QString());
    if (opened != 1) return 1;
    control.SetCurSheet(argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 0);
    if (argc > 3) return control.ExportPdfFile(QString::fromLocal8Bit(argv[3]), control.GetCurSheet()) == 1 ? 0 : 1;
    control.resize(760, 420);
    control.show();
    return app.exec();
}
