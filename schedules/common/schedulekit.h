#pragma once
// What the schedule editors share: the year they work on, the help texts they
// show, amount texts, the recalculation mark and Enter as a move to the next
// control.

#include "baseform.h"
#include "savecompare.h"
#include "typedfigure.h"

#include <QObject>
#include <QString>
#include <QVariant>
#include <QHash>
#include <QVector>
#include <functional>

class QBoxLayout;
class QLineEdit;
class QTableWidget;
class QPushButton;
class QTextEdit;
class QWidget;

namespace sqlsrv {
class SqlConnection;
}

class QAbstractItemView;

namespace schedules {

// The login year; a year that is not four digits long counts as 2008.
int workingYear();

// The text of a ZOVO_Dm_Sm row by id; empty when there is none.
QString helpText(int id);
// Hands the page help of row `id` to the open workbench (nothing when the
// workbench or the row is missing).
void sendPageHelp(int id);
// "填写说明：" and the field help of the control for the module, or empty.
QString fieldHelp(const QString &controlName, int module);

// An amount as the grids show it: thousands separators, two decimals, zero empty.
QString amountText(const QVariant &value);
// A number typed into an editor, for the figures worked out while typing:
// read as core::readFigure reads it (a trailing "%" allowed), 0 when empty or
// refused; the editor's own check and the save name a refused text.
double number(const QString &text);

// Checks the figure typed into `editor` when it is left: a text that is no
// figure is named in a message (core::readFigure) and stays for correction;
// an amount then shows what is stored (core::showAsStored, to cents).
void watchFigure(QLineEdit *editor, const QString &caption, core::FigureKind kind);
// The text an editor shows for a stored number (shortest form).
QString editText(double value);

// Marks the firm's adjustments for recalculation: "0" or a message.
using Mark = std::function<QString(int nsrid, int year)>;
Mark defaultMark();

// Runs `write` and then the recalculation mark as one write transaction,
// committed only when the mark answers "0": answers empty when committed,
// otherwise the mark's answer (nothing kept). Database errors are thrown,
// with nothing kept.
QString commitWithMark(const Mark &mark, int nsrid, int year, const std::function<void(sqlsrv::SqlConnection &)> &write);

// Runs `work` and then the recalculation mark as one write transaction,
// committed only when both succeed. `work` answers an empty text, or the reason
// it refuses the save. A refusal, a mark that does not answer "0" and a
// database error (after "保存失败！") are shown and leave nothing stored.
// True when committed.
bool saveWithMark(const Mark &mark, int nsrid, int year, const std::function<QString(sqlsrv::SqlConnection &)> &work);

// The values of one stored line by column name in lower case, read by
// `sql` (one row) inside the caller's transaction; empty when the line is
// no longer stored.
core::StoredValues storedLine(sqlsrv::SqlConnection &conn, const QString &sql, const QVariantList &params);

// Saves a line that a dialog read against what another workstation stored
// since (core::saveAgainstStored), with the recalculation mark in the same
// transaction: `write` writes the line as merged and answers an empty text,
// or the reason it refuses. A refusal, a mark that does not answer "0" and a
// database error ("保存失败！" and its text) are shown; so is `deletedText`
// when a value the person changed is on a line deleted elsewhere. Answers
// how the save ended (Declined: the dialog shows the stored line again).
core::StoredSaveOutcome saveLineWithMark(const Mark &mark, int nsrid, int year, const QList<core::EditedValue> &values,
                                         const QString &record, const QString &readSql, const QVariantList &readParams,
                                         const std::function<QString(sqlsrv::SqlConnection &, const core::StoredComparison &)> &write,
                                         const core::ShownValue &shown, const QString &deletedText);

// After a line's save: saved, or the other workstation's entries kept at
// the person's word (Declined), the dialog shows what is stored
// (`showLine`). True when the line was saved.
bool showStoredLine(core::StoredSaveOutcome outcome, const std::function<void()> &showLine);

// Deletes a line as a list shows it (`shown`: its values as the list read
// them) against what another workstation stored since
// (core::deleteAgainstStored), with the recalculation mark in the same
// transaction. A refusal or the mark's answer is shown, a database error
// after `failurePrefix`.
void deleteLineWithMark(const Mark &mark, int nsrid, int year, const QList<core::EditedValue> &shown, const QString &record,
                        const QString &readSql, const QVariantList &readParams,
                        const std::function<void(sqlsrv::SqlConnection &)> &remove, const core::ShownValue &shownValue,
                        const QString &failurePrefix);

// Runs a child dialog modally; tests replace it.
using RunChild = std::function<int(QDialog *)>;
RunChild defaultRunChild();

// The foot of a line dialog: the read-only help box and the commands
// "上一条", "下一条", "保存[&S]" (also Ctrl+S) and "关闭[&C]" (also Alt+C, which
// closes the dialog).
struct DialogFoot {
    QTextEdit *help = nullptr;
    QPushButton *prior = nullptr, *next = nullptr, *save = nullptr, *close = nullptr;
};
DialogFoot addDialogFoot(QDialog *dialog, QBoxLayout *layout, const std::function<void()> &save);

// Shows the field help of each editor it watches while the editor has the
// focus ("填写说明：" and the module's text, see fieldHelp) in the help box,
// and clears the box when the focus leaves. The box may be set after the
// editors are watched (a line dialog builds its foot last).
class FieldHelp : public QObject {
public:
    FieldHelp(int module, QObject *parent);
    void watch(QWidget *editor) { editor->installEventFilter(this); }
    void setBox(QTextEdit *box) { m_box = box; }
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int m_module;
    QTextEdit *m_box = nullptr;
};

// The line before (step -1) or after (step 1) the current one in a dialog's
// list of lines, for its commands "上一条" and "下一条"; false at either end
// or when the current line is not in the list (a new one).
bool stepLine(const QVector<int> &lines, int current, int step, int *to);

// Runs the check of the line editor still being typed in, so that a save
// takes over its value. A text that is no figure is named by the save that
// follows, not by the check as well (see finishingTyping).
void finishTyping(QWidget *form);
bool finishingTyping();

// Whether a cell editor is open on the grid: a grid must not be filled anew
// under it (its items would go while the editor still writes into them).
bool editorOpen(const QAbstractItemView *grid);

// What a line dialog's editors and lists show, taken when a line was shown or
// saved, to tell whether the user has changed it since.
class LineState {
public:
    void take(QWidget *form);
    bool changed(QWidget *form) const;
    // The editor still shows the text the line was shown or saved with.
    bool shown(const QLineEdit *editor) const;

private:
    QHash<const QObject *, QString> m_texts;
};

// For "上一条" and "下一条": takes over the value still being typed and, when
// the line was changed since `state` was taken, asks whether to save it
// first (core::mayLeaveEntry). True when the dialog may show another line.
bool mayLeaveLine(QWidget *form, const LineState &state, const std::function<bool()> &save);
// For closing a line dialog ("关闭", Esc, the window's close box), which
// would lose a changed line as well: asked as by mayLeaveLine. True when the
// dialog is still to be closed (not when the save closed it already).
bool mayCloseLine(QDialog *dialog, const LineState &state, const std::function<bool()> &save);

// The figure of a line dialog's editor at saving (core::takeFigure): a
// refused text, or a small rate answered No, puts the focus on the editor.
// A rate the editor still shows as loaded is not asked about again. A field
// stored to `keptDecimals` places refuses a figure with more.
bool takeTyped(QLineEdit *editor, const QString &caption, core::FigureKind kind, const LineState &state, double *out,
               int keptDecimals = -1);

// A line dialog of a schedule: one line of its list shown at a time, with
// the foot of addDialogFoot. It holds what moving between the lines and
// closing need: the list of lines, the line shown (its id, or what the
// subclass uses for a new one), the line as shown or saved, and "上一条",
// "下一条", "关闭", Esc and the close box asking about a changed line first
// (mayLeaveLine, mayCloseLine). Subclasses show a line and save it.
class LineDialog : public core::TFrm_Sds_Base {
    Q_OBJECT
public:
    explicit LineDialog(QWidget *parent = nullptr);

    QTextEdit *RE_txsm = nullptr;
    QPushButton *L_Save = nullptr;    // 保存[&S]
    QPushButton *L_Close = nullptr;   // 关闭[&C]
    QPushButton *L_Prior = nullptr;   // 上一条
    QPushButton *L_Next = nullptr;    // 下一条

    // "关闭" and Esc: a changed line is asked about first, as on "下一条".
    void reject() override;

public slots:
    // Answers whether the line was written (false after a message).
    virtual bool save() = 0;
    void prior();
    void next();

protected:
    // Adds the foot (help box and commands) under `layout`; `help` shows the
    // field help in its box.
    void addFoot(QBoxLayout *layout, FieldHelp *help);
    // Shows the line of this id in the editors and takes m_state.
    virtual void showLine(int id) = 0;
    // Moves by `by` lines in m_lines, asking about a changed line first.
    void step(int by);

    QVector<int> m_lines;   // the lines "上一条" and "下一条" move through
    LineState m_state;      // the line as shown or saved
    int m_current = 0;      // the line shown
};

// The commands under a schedule's list, right-aligned: "增加", "修改" and
// "删除" (L_Add, L_Change, L_Delete).
struct ListCommands {
    QPushButton *add = nullptr, *change = nullptr, *remove = nullptr;
};
ListCommands addListCommands(QBoxLayout *layout);

// Every column of a schedule's grid as wide as its caption (each line of a
// two-line caption) and its longest cell, so that nothing is cut.
void fitColumns(QTableWidget *grid);

// Makes Enter in any child of the form move the focus to the next control.
class EnterMovesFocus : public QObject {
public:
    explicit EnterMovesFocus(QWidget *form);
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_form;
};

} // namespace schedules
