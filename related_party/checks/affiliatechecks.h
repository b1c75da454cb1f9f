#pragma once
// The checks a related-party table passes before it is saved. They read
// sheet 0 of the open template (fixed columns and rows, and bands of rows
// between named marker cells), stop at the first rule that fails, put the
// cursor on the offending cell and answer the message to show.

#include <QString>

namespace gridsheet {
class SheetControl;
}

namespace affiliate {

// "0" when table `bbid` passes, else the message. Tables without rules pass.
QString checkTable(gridsheet::SheetControl &sheet, int bbid);

// The date rule: "" when `text` is empty or a date from 1970-01-01 on in
// the form yyyy-MM-dd, else the message.
QString checkDate(const QString &text);

} // namespace affiliate
