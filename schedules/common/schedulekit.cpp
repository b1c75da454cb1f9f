/*
 * Helpers shared by the schedule editors: reading help texts and formatting or reading figures,
 * running each save or delete together with the recalculation mark in one committed transaction,
 * and building and guarding line dialogs. A line dialog builds its foot with addDialogFoot,
 * records its shown state in a LineState after each show or save, and before moving or closing
 * calls mayLeaveLine. mayLeaveLine first runs finishTyping, so the focused editor's pending text
 * is checked while g_finishing suppresses that check's own message, and then compares the form
 * with the recorded state. The save helpers map a mark answer of "0" to an empty refusal, which is
 * what lets the transaction commit.
 */
#include "schedulekit.h"

#include "amounts.h"

#include <QAbstractItemView>
#include "dberror.h"
#include "dmsds.h"
#include "msgbox.h"
#include "sqlconnection.h"
#include "formregistry.h"
#include "settlecalc.h"
#include "transaction.h"
#include "sharedglobals.h"

#include <QHeaderView>
#include <QTableWidget>
#include <QComboBox>
#include "leaveentry.h"
#include <QAbstractItemView>
#include <QCoreApplication>
#include <QBoxLayout>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTextEdit>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QWidget>

namespace schedules {

int workingYear()
{
    // For example, a login year of 2010 gives "2010", four characters, and is kept; a year of 15
    // gives "15" and falls back to 2008.
    return QString::number(core::GISsnd).size() == 4 ? core::GISsnd : 2008;
}

QString helpText(int id)
{
    QSqlQuery q = core::DMSds->Conn->exec(QStringLiteral("select sm from ZOVO_Dm_Sm where id = ?"), {id});
    return q.next() ? q.value(0).toString() : QString();
}

void sendPageHelp(int id)
{
    core::TFrm_Sds_Base *main = core::FindAppForm(QStringLiteral("FrmZovoMain"));
    if (!main)
        return;
    QSqlQuery q = core::DMSds->Conn->exec(QStringLiteral("select sm from ZOVO_Dm_Sm where id = ?"), {id});
    if (q.next())
        main->AUTORUN1(q.value(0).toString());
}

QString fieldHelp(const QString &controlName, int module)
{
    QSqlQuery q = core::DMSds->Conn->exec(QStringLiteral("select sm from ZOVO_Dm_Sm where conname = ? and Mkid = ?"),
                                          {controlName, module});
    // The prefix is added only when a row is found, so a control without help leaves the box empty
    // instead of showing a bare prefix.
    return q.next() ? QStringLiteral("填写说明：") + q.value(0).toString() : QString();
}

QString amountText(const QVariant &value)
{
    // A null value or one whose text is empty gives no text at all; anything else is read as a
    // double and put in its shortest form before the two-decimal formatting.
    if (value.isNull() || value.toString().isEmpty())
        return {};
    return core::Convert_StrFormat(core::shortestDecimal(value.toDouble()), 2);
}

double number(const QString &text)
{
    // The caption is empty because nothing is shown to the person here; a refused or empty text
    // falls back to 0 through value_or.
    return core::readFigure(QString(), text, core::FigureKind::Percent).value_or(0.0);
}

namespace {
// Set only for the duration of the emit in finishTyping, so it is true only while a check runs on
// behalf of a save or a line change.
bool g_finishing = false;   // finishTyping is running the editor's check
} // namespace

bool finishingTyping()
{
    return g_finishing;
}

void watchFigure(QLineEdit *editor, const QString &caption, core::FigureKind kind)
{
    // The editor is the connection's context, so the check goes when the editor does; caption and
    // kind are captured by value.
    QObject::connect(editor, &QLineEdit::editingFinished, editor, [editor, caption, kind] {
        QString problem;
        if (!core::readFigure(caption, editor->text(), kind, &problem)) {
            // While finishTyping runs the check, the message is left to the save that follows, so
            // the same text is not reported twice.
            if (!finishingTyping())
                core::ShowMessageOK(problem);
            return;
        }
        // An amount is stored to cents: the field shows what is stored.
        if (kind == core::FigureKind::Amount)
            core::showAsStored(editor, kind, 2);
    });
}

QString editText(double value)
{
    return core::shortestDecimal(value);
}

Mark defaultMark()
{
    return [](int nsrid, int year) { return ZovoSetCalParamNstz(nsrid, year, 0); };
}

QString commitWithMark(const Mark &mark, int nsrid, int year, const std::function<void(sqlsrv::SqlConnection &)> &write)
{
    sqlsrv::SqlConnection &conn = *core::DMSds->Conn;
    // The write runs before the mark, so the mark sees the new rows inside the same transaction; a
    // non-empty answer is the refusal that stops the commit.
    return sqlsrv::commitUnlessRefused(conn, [&] {
        write(conn);
        const QString answer = mark(nsrid, year);
        return answer == QLatin1String("0") ? QString() : answer;
    });
}

bool saveWithMark(const Mark &mark, int nsrid, int year, const std::function<QString(sqlsrv::SqlConnection &)> &work)
{
    sqlsrv::SqlConnection &conn = *core::DMSds->Conn;
    QString refusal;
    // Only DbError is caught here, so it becomes a shown message; commitWithMark instead lets it
    // reach its caller.
    try {
        refusal = sqlsrv::commitUnlessRefused(conn, [&] {
            const QString why = work(conn);
            // A refusal from the work returns before the mark is called, so the mark runs only for
            // work that succeeded.
            if (!why.isEmpty())
                return why;
            const QString answer = mark(nsrid, year);
            return answer == QLatin1String("0") ? QString() : answer;
        });
    } catch (const sqlsrv::DbError &e) {
        refusal = QStringLiteral("保存失败！") + e.message();
    }
    if (refusal.isEmpty())
        return true;
    core::ShowMessageOK(refusal);
    return false;
}

core::StoredValues storedLine(sqlsrv::SqlConnection &conn, const QString &sql, const QVariantList &params)
{
    core::StoredValues now;
    QSqlQuery q = conn.exec(sql, params);
    // Only the first row is read. Names are lower-cased so lookups do not depend on how the SQL
    // spells them: a column "Nsrid" is stored under "nsrid".
    if (q.next()) {
        const QSqlRecord record = q.record();
        for (int i = 0; i < record.count(); ++i)
            now.insert(record.fieldName(i).toLower(), q.value(i));
    }
    return now;
}

bool showStoredLine(core::StoredSaveOutcome outcome, const std::function<void()> &showLine)
{
    // Refused and Deleted outcomes leave the dialog as it is; only Saved and Declined redisplay
    // the stored line, and only Saved answers true.
    if (outcome == core::StoredSaveOutcome::Saved || outcome == core::StoredSaveOutcome::Declined)
        showLine();
    return outcome == core::StoredSaveOutcome::Saved;
}

core::StoredSaveOutcome saveLineWithMark(const Mark &mark, int nsrid, int year, const QList<core::EditedValue> &values,
                                         const QString &record, const QString &readSql, const QVariantList &readParams,
                                         const std::function<QString(sqlsrv::SqlConnection &, const core::StoredComparison &)> &write,
                                         const core::ShownValue &shown, const QString &deletedText)
{
    sqlsrv::SqlConnection &conn = *core::DMSds->Conn;
    core::StoredSave saved;
    // A database error is shown here and reported as Refused, so showStoredLine does not redisplay
    // the line afterwards.
    try {
        saved = core::saveAgainstStored(
            conn, values, record, [&](sqlsrv::SqlConnection &c) { return storedLine(c, readSql, readParams); },
            [&](sqlsrv::SqlConnection &c, const core::StoredComparison &merged) {
                // Nothing the person changed, and the line gone meanwhile: nothing to save it into.
                if (!merged.gone.isEmpty())
                    return deletedText;
                // Reached only when no changed value lies on a line deleted elsewhere; a refusal
                // from the write skips the mark as in saveWithMark.
                const QString why = write(c, merged);
                if (!why.isEmpty())
                    return why;
                const QString answer = mark(nsrid, year);
                return answer == QLatin1String("0") ? QString() : answer;
            },
            shown);
    } catch (const sqlsrv::DbError &e) {
        core::ShowMessageOK(QStringLiteral("保存失败！") + e.message());
        return core::StoredSaveOutcome::Refused;
    }
    // Each outcome that needs a message gets it here, so callers only decide whether to redisplay.
    if (saved.outcome == core::StoredSaveOutcome::Refused)
        core::ShowMessageOK(saved.refusal);
    else if (saved.outcome == core::StoredSaveOutcome::Deleted)
        core::ShowMessageOK(deletedText);
    return saved.outcome;
}

void deleteLineWithMark(const Mark &mark, int nsrid, int year, const QList<core::EditedValue> &shown, const QString &record,
                        const QString &readSql, const QVariantList &readParams,
                        const std::function<void(sqlsrv::SqlConnection &)> &remove, const core::ShownValue &shownValue,
                        const QString &failurePrefix)
{
    sqlsrv::SqlConnection &conn = *core::DMSds->Conn;
    try {
        // Outcomes other than Refused show no message; the list is left to show what is stored.
        const core::StoredSave deleted = core::deleteAgainstStored(
            conn, shown, record, [&](sqlsrv::SqlConnection &c) { return storedLine(c, readSql, readParams); },
            [&](sqlsrv::SqlConnection &c) {
                remove(c);
                const QString answer = mark(nsrid, year);
                return answer == QLatin1String("0") ? QString() : answer;
            },
            shownValue);
        // A line deleted elsewhere already, or kept at the person's word: the list shows what is stored.
        if (deleted.outcome == core::StoredSaveOutcome::Refused)
            core::ShowMessageOK(deleted.refusal);
    } catch (const sqlsrv::DbError &e) {
        core::ShowMessageOK(failurePrefix + e.message());
    }
}

RunChild defaultRunChild()
{
    // Answers the dialog's result code from exec.
    return [](QDialog *dialog) { return dialog->exec(); };
}

DialogFoot addDialogFoot(QDialog *dialog, QBoxLayout *layout, const std::function<void()> &save)
{
    DialogFoot foot;
    foot.help = new QTextEdit;
    foot.help->setObjectName(QStringLiteral("RE_txsm"));
    foot.help->setReadOnly(true);
    foot.help->setMaximumHeight(80);
    layout->addWidget(foot.help);
    auto *commands = new QHBoxLayout;
    // Each entry pairs the member to fill with its UTF-8 caption and object name. autoDefault is
    // off so that a command does not become the dialog's default button when it gets the focus.
    for (auto [button, caption, name] : {std::tuple{&foot.prior, "上一条", "L_Prior"}, std::tuple{&foot.next, "下一条", "L_Next"},
                                         std::tuple{&foot.save, "保存[&S]", "L_Save"}, std::tuple{&foot.close, "关闭[&C]", "L_Close"}}) {
        *button = new QPushButton(QString::fromUtf8(caption));
        (*button)->setObjectName(QLatin1String(name));
        (*button)->setAutoDefault(false);
        commands->addWidget(*button);
    }
    layout->addLayout(commands);
    QObject::connect(foot.save, &QPushButton::clicked, dialog, save);
    QObject::connect(foot.close, &QPushButton::clicked, dialog, &QDialog::reject);
    // The shortcut is parented to the dialog and goes with it.
    new QShortcut(QKeySequence(QStringLiteral("Ctrl+S")), dialog, save);
    // Alt+C is the close command's own mnemonic; a second shortcut on the
    // same keys would make both ambiguous and neither would fire.
    return foot;
}

LineDialog::LineDialog(QWidget *parent) : core::TFrm_Sds_Base(parent) {}

void LineDialog::addFoot(QBoxLayout *layout, FieldHelp *help)
{
    // The lambda calls the virtual save, so the subclass's version runs for the button and Ctrl+S
    // alike.
    const DialogFoot foot = addDialogFoot(this, layout, [this] { save(); });
    RE_txsm = foot.help;
    // A null help leaves the box without field texts.
    if (help)
        help->setBox(RE_txsm);
    L_Prior = foot.prior;
    L_Next = foot.next;
    L_Save = foot.save;
    L_Close = foot.close;
    connect(L_Prior, &QPushButton::clicked, this, &LineDialog::prior);
    connect(L_Next, &QPushButton::clicked, this, &LineDialog::next);
}

void LineDialog::prior()
{
    step(-1);
}

void LineDialog::next()
{
    step(1);
}

void LineDialog::reject()
{
    // False when the person cancels, or when the save already closed the dialog.
    if (mayCloseLine(this, m_state, [this] { return save(); }))
        core::TFrm_Sds_Base::reject();
}

void LineDialog::step(int by)
{
    if (int id = 0; stepLine(m_lines, m_current, by, &id) && mayLeaveLine(this, m_state, [this] { return save(); }))
        showLine(id);
}

ListCommands addListCommands(QBoxLayout *layout)
{
    ListCommands c;
    auto *row = new QHBoxLayout;
    row->addStretch();
    for (auto [button, caption, name] : {std::tuple{&c.add, "增加", "L_Add"}, std::tuple{&c.change, "修改", "L_Change"},
                                         std::tuple{&c.remove, "删除", "L_Delete"}}) {
        *button = new QPushButton(QString::fromUtf8(caption));
        (*button)->setObjectName(QLatin1String(name));
        (*button)->setAutoDefault(false);
        row->addWidget(*button);
    }
    layout->addLayout(row);
    return c;
}

FieldHelp::FieldHelp(int module, QObject *parent) : QObject(parent), m_module(module) {}

bool FieldHelp::eventFilter(QObject *watched, QEvent *event)
{
    if (m_box && event->type() == QEvent::FocusIn)
        m_box->setPlainText(fieldHelp(watched->objectName(), m_module));
    else if (m_box && event->type() == QEvent::FocusOut)
        m_box->clear();
    return QObject::eventFilter(watched, event);
}

bool stepLine(const QVector<int> &lines, int current, int step, int *to)
{
    const qsizetype at = lines.indexOf(current);
    // With lines {4, 7, 9}: current 9 and step 1 gives index 3, past the end, so false; a new
    // line's id is not in the list, so indexOf gives -1 and false.
    if (at < 0 || at + step < 0 || at + step >= lines.size())
        return false;
    *to = lines[at + step];
    return true;
}

void finishTyping(QWidget *form)
{
    // Only a focused QLineEdit is checked; any other focus widget is left alone.
    if (QWidget *focused = form->focusWidget())
        if (auto *e = qobject_cast<QLineEdit *>(focused)) {
            g_finishing = true;
            emit e->editingFinished();
            g_finishing = false;
        }
}

void LineState::take(QWidget *form)
{
    m_texts.clear();
    // Line editors inside combo boxes are skipped because the combo's current index already stands
    // for them.
    for (QLineEdit *e : form->findChildren<QLineEdit *>())
        if (!qobject_cast<QComboBox *>(e->parentWidget()))
            m_texts.insert(e, e->text());
    for (QComboBox *c : form->findChildren<QComboBox *>())
        m_texts.insert(c, QString::number(c->currentIndex()));
}

bool LineState::changed(QWidget *form) const
{
    for (QLineEdit *e : form->findChildren<QLineEdit *>())
        if (!qobject_cast<QComboBox *>(e->parentWidget()) && m_texts.value(e) != e->text())
            return true;
    for (QComboBox *c : form->findChildren<QComboBox *>())
        if (m_texts.value(c) != QString::number(c->currentIndex()))
            return true;
    return false;
}

bool LineState::shown(const QLineEdit *editor) const
{
    const auto it = m_texts.constFind(editor);
    // An editor that was not recorded answers false.
    return it != m_texts.constEnd() && *it == editor->text();
}

bool mayLeaveLine(QWidget *form, const LineState &state, const std::function<bool()> &save)
{
    finishTyping(form);
    return core::mayLeaveEntry(state.changed(form), core::kUnsavedRecordQuestion, save);
}

bool mayCloseLine(QDialog *dialog, const LineState &state, const std::function<bool()> &save)
{
    // The visibility check comes after the question, because the save it may run can close the
    // dialog itself.
    return mayLeaveLine(dialog, state, save) && dialog->isVisible();
}

bool takeTyped(QLineEdit *editor, const QString &caption, core::FigureKind kind, const LineState &state, double *out,
               int keptDecimals)
{
    // The figure is asked about only when the editor's text differs from what the line was shown
    // with; keptDecimals passes through unchanged.
    if (core::takeFigure(caption, editor->text(), kind, out, !state.shown(editor), keptDecimals))
        return true;
    editor->setFocus();
    return false;
}

EnterMovesFocus::EnterMovesFocus(QWidget *form) : QObject(form), m_form(form)
{
    // The filter goes only on widgets present at construction, and item views are left out, so
    // Enter keeps its own meaning in a grid.
    for (QWidget *w : form->findChildren<QWidget *>())
        if (!qobject_cast<QAbstractItemView *>(w))
            w->installEventFilter(this);
}

bool EnterMovesFocus::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Only unmodified Enter or Return is replaced; Shift+Enter and the like go through
        // untouched.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && key->modifiers() == Qt::NoModifier) {
            // The form moves on as it would for Tab.
            QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
            // The synthetic Tab passes this filter too, but it is not an Enter, so it is not
            // turned into a Tab again. Returning true consumes the original key.
            QCoreApplication::sendEvent(watched, &tab);
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void fitColumns(QTableWidget *grid)
{
    // Columns size to their contents; with the last section not stretched, the last column is not
    // widened past what it holds.
    grid->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    grid->horizontalHeader()->setStretchLastSection(false);
}

bool editorOpen(const QAbstractItemView *grid)
{
    // Any visible direct child of the viewport counts as an open editor, since that is where a
    // cell editor is placed.
    for (const QWidget *w : grid->viewport()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (w->isVisible())
            return true;
    return false;
}

} // namespace schedules
