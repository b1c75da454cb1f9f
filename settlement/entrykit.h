#pragma once
// What the workbench's entry dialogs and lists share: reading a typed number,
// the bottom command row of an entry dialog, and a write that runs together
// with the mark that the adjustments are out of date in one transaction.

#include "baseform.h"

#include <QString>
#include <exception>
#include <functional>

class QCheckBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace sqlsrv {
class SqlConnection;
}

namespace settle {

class ClickLabel;

// A typed number as core::readFigure reads it: empty text is 0; blanks
// around it, full-width digits and thousands separators allowed; nothing
// beyond an amount's 14 whole digits. False when it does not read; *out is
// left alone then.
bool parseNumber(const QString &text, double *out);
// The number for an editor: "#.00" style with `digits` decimals, empty for 0.
QString editNumber(double value, int digits);

// The text to show for an error: a database error's or a formula error's
// own message, otherwise what the exception says.
QString errorText(const std::exception &e);

// Runs `write` and then marks the firm's adjustments out of date, both in one
// transaction on the main connection; the write is undone when either fails.
// Answers an empty text when committed, else the reason.
QString writeWithMark(const std::function<void(sqlsrv::SqlConnection *)> &write);

// The next free id of a table whose ids run over all firms and years; call it
// inside the transaction that inserts the row, so that no other workstation
// can take the same id.
int nextTableId(sqlsrv::SqlConnection *conn, const QString &table);
// The stored row of that id, or a new row of the logged-in firm and year with
// the next free id when there is none: answers the id to write the values to.
int storedRowId(sqlsrv::SqlConnection *conn, const QString &table, int id);

// An entry dialog over a list of rows with one shown at a time: a "基本信息"
// block the subclass fills, and the commands "上一条", "下一条",
// "保存后自动增加", "保存[&S]" and "关闭[&C]". Enter moves to the next control.
class EntryDialog : public core::TFrm_Sds_Base {
    Q_OBJECT
public:
    explicit EntryDialog(const QString &caption, QWidget *parent = nullptr);

    QGridLayout *fieldGrid() const { return m_grid; }
    ClickLabel *LPrior = nullptr;
    ClickLabel *LNext = nullptr;
    QCheckBox *CbAutoAdd = nullptr;
    ClickLabel *LSave = nullptr;
    ClickLabel *LCLose = nullptr;

    // The shown row's index in the row set.
    int currentRowIndex() const { return m_cur; }

public slots:
    void LPriorClick();
    void LNextClick();
    void LSaveClick();
    void LCLoseClick();

protected:
    // The multi-line remark editor with both scroll bars.
    QPlainTextEdit *newRemarkEditor();
    // A labelled editor line of the block.
    void addField(const QString &caption, QWidget *editor, int row);
    // Subclasses: the size of the row set, showing row m_cur in the editors,
    // taking the editors into the row (false after a message, nothing lost),
    // and the save of the shown row.
    virtual int rowSetSize() const = 0;
    virtual int rowId(int index) const = 0;
    virtual void appendBlankRow() = 0;
    virtual void showRow() = 0;
    virtual bool takeEditors() = 0;
    virtual void save() = 0;
    void setCurrentRowIndex(int index) { m_cur = index; }

    // Opening: the first row, a new one when the set is empty or the opener
    // asked for one (id 0), then the row of the opener's id when there is one.
    void selectOpeningRow(int openerId);
    // Makes the last row current, appending a blank one unless the last row
    // is new already.
    void goToNewRow();
    // After a save's transaction: the row's id on success, the messages, and
    // the new row when "保存后自动增加" is ticked. True when saved.
    bool finishSave(const QString &failure, int &rowIdField, int storedId);

    void keyPressEvent(QKeyEvent *event) override;

private:
    QGridLayout *m_grid = nullptr;
    int m_cur = 0;
};

} // namespace settle
