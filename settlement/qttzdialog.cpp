/*
 * Edits the firm's own adjustment rows of ZOVO_USERTZXM for the current taxpayer and year, one row
 * at a time. InitForm fills the category combo and reads every own row into CdsQttz, with a copy
 * of each kept by id in m_read. The editors write into the shown row as they are typed, and
 * CalTzxx runs deriveAdjustment to fill the increase or decrease from the book and tax amounts.
 * SaveQttz takes and checks the editors. A row read earlier is then saved against what is stored
 * now, merging another workstation's changes; a new row gets its id and is written inside
 * writeWithMark. m_showing mutes the editors' handlers while the dialog sets their texts itself,
 * and m_ready keeps CalTzxx idle until loading ends.
 */
#include "qttzdialog.h"

#include "amounts.h"
#include "typedfigure.h"
#include "msgbox.h"
#include "queries.h"
#include "savecompare.h"
#include "settlecalc.h"
#include "dmsds.h"
#include "sharedglobals.h"
#include "clicklabel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSqlQuery>
#include <QSqlRecord>

using namespace core;
using namespace settle;

namespace settle {

// Under category 399 the typed increase and decrease stand, only rounded to cents, and the book
// and tax amounts are cleared. Under any other category both adjustments are reset, and the
// rounded difference goes to exactly one of them. Example: category 397 with book 120.004 and tax
// 100 gives a=120.00, b=100.00 and d=20.00; a>b, so tzje=20.00 and tjje=0. The same figures under
// 396 give tjje=20.00.
void deriveAdjustment(QttzRow &row, const QString &category)
{
    if (category == QLatin1String("399")) {
        row.zzje = 0;
        row.ssje = 0;
        row.tzje = DRound(row.tzje, 2);
        row.tjje = DRound(row.tjje, 2);
        return;
    }
    // Both amounts are rounded before the difference is taken, so the difference is one of the
    // stored cent figures.
    const double a = DRound(row.zzje, 2);
    const double b = DRound(row.ssje, 2);
    row.tzje = 0;
    row.tjje = 0;
    // Equal amounts give d=0 in either branch, so both adjustments stay 0.
    const double d = DRound(qAbs(a - b), 2);
    // Income items: a tax amount above the book amount is an increase; the
    // other categories the other way round.
    if (category == QLatin1String("396")) {
        if (a < b)
            row.tzje = d;
        else
            row.tjje = d;
    } else {
        if (a > b)
            row.tzje = d;
        else
            row.tjje = d;
    }
}

} // namespace settle

// Each handler below returns at once while m_showing is set or there is no row. Texts the dialog
// writes itself therefore never count as edits.
TFrmZovoQttz::TFrmZovoQttz(QWidget *parent) : EntryDialog(QStringLiteral("其他调整"), parent)
{
    setObjectName(QStringLiteral("FrmZovoQttz"));
    DBTtzxmmc = new QLineEdit(this);
    DBTtzxmmc->setObjectName(QStringLiteral("DBTtzxmmc"));
    DBTSslb = new QComboBox(this);
    DBTSslb->setObjectName(QStringLiteral("DBTSslb"));
    DBTSslb->setEditable(false);
    // Every keystroke goes to amountTyped, so the row and the derived adjustment follow the text
    // while it is typed.
    auto amountEditor = [this](const char *name) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        e->setAlignment(Qt::AlignRight);
        connect(e, &QLineEdit::textEdited, this, [this, e] { amountTyped(e); });
        // Stored to cents: a field left shows what is stored, and the row
        // (which setText does not reach as an edit) takes that figure.
        connect(e, &QLineEdit::editingFinished, this, [this, e] {
            if (!m_showing && showAsStored(e, FigureKind::Amount, 2))
                amountTyped(e);
        });
        return e;
    };
    DBTZzje = amountEditor("DBTZzje");
    DBTSsje = amountEditor("DBTSsje");
    DBTTzje = amountEditor("DBTTzje");
    DBTTjje = amountEditor("DBTTjje");
    DBMSm = newRemarkEditor();
    addField(QStringLiteral("项目名称"), DBTtzxmmc, 0);
    addField(QStringLiteral("所属类别"), DBTSslb, 1);
    addField(QStringLiteral("账载金额"), DBTZzje, 2);
    addField(QStringLiteral("税收金额"), DBTSsje, 3);
    addField(QStringLiteral("调增金额"), DBTTzje, 4);
    addField(QStringLiteral("调减金额"), DBTTjje, 5);
    addField(QStringLiteral("备注"), DBMSm, 6);
    // The name and the remark are copied into the shown row unchanged; they are checked only at
    // the save.
    connect(DBTtzxmmc, &QLineEdit::textEdited, this, [this](const QString &t) {
        if (!m_showing && !CdsQttz.isEmpty())
            row().tzxmmc = t;
    });
    connect(DBMSm, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_showing && !CdsQttz.isEmpty())
            row().sm = DBMSm->toPlainText();
    });
    // A new category changes which editors are enabled and reworks the adjustment through
    // DBTSslbPropertiesChange.
    connect(DBTSslb, &QComboBox::currentIndexChanged, this, [this](int) {
        if (m_showing || CdsQttz.isEmpty())
            return;
        row().sslb = DBTSslb->currentData().toInt();
        DBTSslbPropertiesChange();
    });
}

// The base form's show runs first; then the rows are read anew on every show.
void TFrmZovoQttz::FormShow(QObject *sender)
{
    TFrm_Sds_Base::FormShow(sender);
    InitForm();
}

void TFrmZovoQttz::InitForm()
{
    // m_ready stays false for the whole load, so CalTzxx does nothing until the opening row is
    // chosen. m_showing keeps the combo's index changes during filling from reaching a row.
    m_ready = false;
    m_showing = true;
    // Clearing first means a second show starts from nothing rather than appending to the earlier
    // rows.
    DBTSslb->clear();
    CdsQttz.clear();
    m_read.clear();
    // A failing query is shown, and the dialog goes on with whatever rows were read before it.
    try {
        Dataset cats;
        // The item text starts with the id, which categoryCode reads back as its first three
        // characters; the item data holds the id as an int for findData.
        ADO_Open(cats, QStringLiteral("select id, cast(id as text) || ' ' || mc as mc from ZOVO_DM_MX "
                                      "where lxid = 11 and id in (396, 397, 398, 399) order by xh"));
        for (cats.first(); !cats.eof(); cats.next())
            DBTSslb->addItem(cats.asString(QStringLiteral("mc")), int(cats.asInteger(QStringLiteral("id"))));
        Dataset own;
        ADO_Open(own, QStringLiteral("select * from ZOVO_USERTZXM where nsrid = ? and nd = ? order by id"),
                 {GVs_NsrID, GISsnd});
        for (own.first(); !own.eof(); own.next()) {
            QttzRow r;
            r.id = int(own.asInteger(QStringLiteral("id")));
            r.tzxmmc = own.asString(QStringLiteral("tzxmmc"));
            r.sslb = int(own.asInteger(QStringLiteral("sslb")));
            r.zzje = own.asFloat(QStringLiteral("zzje"));
            r.ssje = own.asFloat(QStringLiteral("ssje"));
            r.tzje = own.asFloat(QStringLiteral("tzje"));
            r.tjje = own.asFloat(QStringLiteral("tjje"));
            r.sm = own.asString(QStringLiteral("sm"));
            CdsQttz << r;
            // m_read keeps the row as read, for the save to compare with what is stored then.
            m_read.insert(r.id, r);
        }
    } catch (const std::exception &e) {
        ShowMessageOK(QString::fromUtf8(e.what()));
    }
    m_showing = false;
    selectOpeningRow(ii_ParamId);
    DBTtzxmmc->setFocus();
    m_ready = true;
    // m_ready is set first, so this call works out the opening row's adjustment.
    CalTzxx();
}

void TFrmZovoQttz::InsCdsQttz()
{
    goToNewRow();
    DBTtzxmmc->setFocus();
}

// Writes every editor from the current row with m_showing set, so the handlers do not copy the
// texts back. The enable state and the derivation follow once m_showing is cleared.
void TFrmZovoQttz::showRow()
{
    if (CdsQttz.isEmpty())
        return;
    m_showing = true;
    const QttzRow &r = row();
    DBTtzxmmc->setText(r.tzxmmc);
    // A category missing from the combo makes findData answer -1, which leaves the combo empty;
    // CheckQttz then refuses the save.
    DBTSslb->setCurrentIndex(DBTSslb->findData(r.sslb));
    DBMSm->setPlainText(r.sm);
    showAmounts(nullptr);
    m_showing = false;
    // The editors follow the shown row's category.
    DBTSslbPropertiesChange();
}

// Restores the caller's m_showing rather than clearing it, because showRow has already set it when
// it calls this.
void TFrmZovoQttz::showAmounts(QLineEdit *except)
{
    const QttzRow &r = row();
    const bool was = m_showing;
    m_showing = true;
    const QPair<QLineEdit *, double> values[] = {{DBTZzje, r.zzje}, {DBTSsje, r.ssje}, {DBTTzje, r.tzje}, {DBTTjje, r.tjje}};
    for (const auto &[editor, v] : values)
        if (editor != except)
            // Book and tax amounts in the shortest form of what is stored, the
            // adjustments to the cent.
            editor->setText(editor == DBTZzje || editor == DBTSsje ? (v == 0 ? QString() : shortestDecimal(v))
                                                                   : editNumber(v, 2));
    m_showing = was;
}

QString TFrmZovoQttz::categoryCode() const
{
    // An empty selection gives an empty code, so every category test fails and the rules for
    // categories other than 399 apply.
    return DBTSslb->currentText().left(3);
}

void TFrmZovoQttz::DBTSslbPropertiesChange()
{
    // Category 399 takes a typed increase and decrease, and any other category takes book and tax
    // amounts. takeEditors skips the disabled editors.
    const bool other = categoryCode() == QLatin1String("399");
    DBTZzje->setEnabled(!other);
    DBTSsje->setEnabled(!other);
    DBTTzje->setEnabled(other);
    DBTTjje->setEnabled(other);
    CalTzxx();
}

// Copies a readable text into the matching field of the row. Only a change of book or tax amount
// reworks the adjustment, because under 399 the typed increase and decrease are themselves the
// result.
void TFrmZovoQttz::amountTyped(QLineEdit *editor)
{
    if (m_showing || CdsQttz.isEmpty())
        return;
    double v = 0;
    if (!parseNumber(editor->text(), &v)) {
        // Taken (or refused with a message) at the save. The adjustment is
        // worked out from the book and tax amounts the line stores: while one
        // of them does not read, none is shown, not one from an earlier text.
        if (editor == DBTZzje || editor == DBTSsje) {
            const bool was = m_showing;
            m_showing = true;
            DBTTzje->clear();
            DBTTjje->clear();
            m_showing = was;
        }
        return;
    }
    QttzRow &r = row();
    // Any editor other than the first three is taken as the decrease.
    if (editor == DBTZzje)
        r.zzje = v;
    else if (editor == DBTSsje)
        r.ssje = v;
    else if (editor == DBTTzje)
        r.tzje = v;
    else
        r.tjje = v;
    if (editor == DBTZzje || editor == DBTSsje) {
        CalTzxx();
    }
}

void TFrmZovoQttz::CalTzxx()
{
    // Runs only after InitForm has finished and while a row exists.
    if (!m_ready || CdsQttz.isEmpty())
        return;
    // When focus is on something other than a line edit this is null, and all four amount editors
    // are rewritten.
    QLineEdit *typing = qobject_cast<QLineEdit *>(focusWidget());
    deriveAdjustment(row(), categoryCode());
    // The editor being typed in keeps its text; the others show the row.
    showAmounts(typing);
}

// Reads each enabled amount editor once more, as the save sees it. The first text that does not
// read, or whose rounded value amountFits refuses, is named and focused, and the row is left
// unchanged.
bool TFrmZovoQttz::takeEditors()
{
    if (CdsQttz.isEmpty())
        return true;
    QttzRow &r = row();
    const QPair<QLineEdit *, QString> amounts[] = {{DBTZzje, QStringLiteral("账载金额")}, {DBTSsje, QStringLiteral("税收金额")},
                                                   {DBTTzje, QStringLiteral("调增金额")}, {DBTTjje, QStringLiteral("调减金额")}};
    // Starting from the row's figures lets a disabled editor keep the stored value.
    double values[4] = {r.zzje, r.ssje, r.tzje, r.tjje};
    for (int i = 0; i < 4; ++i) {
        QLineEdit *e = amounts[i].first;
        if (!e->isEnabled())
            continue;
        if (!parseNumber(e->text(), &values[i]) || !amountFits(DRound(values[i], 2))) {
            ShowMessageOK(amounts[i].second + QStringLiteral("“") + e->text().trimmed() + QStringLiteral("”不是有效的金额！"));
            e->setFocus();
            return false;
        }
    }
    // Every amount is stored to cents, as the fields show them once left.
    r.zzje = DRound(values[0], 2);
    r.ssje = DRound(values[1], 2);
    r.tzje = DRound(values[2], 2);
    r.tjje = DRound(values[3], 2);
    r.tzxmmc = DBTtzxmmc->text();
    r.sm = DBMSm->toPlainText();
    // With nothing chosen in the combo the row keeps its earlier category.
    r.sslb = DBTSslb->currentIndex() >= 0 ? DBTSslb->currentData().toInt() : r.sslb;
    return true;
}

// Checks the name and category texts of the editors and the figures of the row. Under 399 one
// adjustment must be nonzero; under any other category, one of the book and tax amounts.
bool TFrmZovoQttz::CheckQttz()
{
    const QttzRow &r = row();
    if (DBTtzxmmc->text().trimmed().isEmpty()) {
        ShowMessageOK(QStringLiteral("项目名称不能为空！"));
        DBTtzxmmc->setFocus();
        return false;
    }
    if (DBTSslb->currentText().trimmed().isEmpty()) {
        ShowMessageOK(QStringLiteral("所属类别不能为空！"));
        DBTSslb->setFocus();
        return false;
    }
    if (r.sslb == 399 && r.tzje == 0 && r.tjje == 0) {
        ShowMessageOK(QStringLiteral("请录入调增金额或调减金额！"));
        DBTTzje->setFocus();
        return false;
    }
    if (r.sslb != 399 && r.zzje == 0 && r.ssje == 0) {
        ShowMessageOK(QStringLiteral("请录入账载金额、税收金额！"));
        DBTZzje->setFocus();
        return false;
    }
    return true;
}

// The order matters. takeEditors writes the rounded texts into the row. Focus then moves to the
// name, so that CalTzxx rewrites every amount editor. Only after that are the derived figures
// checked.
bool TFrmZovoQttz::SaveQttz()
{
    if (CdsQttz.isEmpty())
        return false;
    if (!takeEditors())
        return false;
    DBTtzxmmc->setFocus();
    CalTzxx();
    if (!CheckQttz())
        return false;
    QttzRow &r = row();
    // A row found in m_read was read from or stored to the table, so it takes the
    // compare-and-merge save; any other row is new.
    if (m_read.contains(r.id)) {
        QString failure;
        if (!saveStoredRow(r, &failure) && failure.isEmpty())
            return false;   // the other workstation's entries kept and shown
        const int id = r.id;
        const bool saved = finishSave(failure, r.id, id);
        if (CbAutoAdd->isChecked())
            DBTtzxmmc->setFocus();
        return saved;
    }
    int newId = r.id;
    const QString failure = writeWithMark([&](sqlsrv::SqlConnection *conn) {
        // The id is taken inside the save's transaction, so that two
        // workstations cannot give their new rows the same id.
        newId = storedRowId(conn, QStringLiteral("ZOVO_USERTZXM"), r.id);
        conn->exec(QStringLiteral("update ZOVO_USERTZXM set zzje = ?, ssje = ?, tzje = ?, tjje = ?, sslb = ?, sm = ?, "
                                  "tzxmmc = ? where id = ?"),
                   {r.zzje, r.ssje, r.tzje, r.tjje, r.sslb, r.sm, r.tzxmmc, newId});
    });
    // Only a write that succeeded is recorded under the id it got, so saving the same row again
    // takes the stored-row path.
    if (failure.isEmpty()) {
        QttzRow stored = r;
        stored.id = newId;
        m_read.insert(newId, stored);
    }
    const bool saved = finishSave(failure, r.id, newId);
    if (CbAutoAdd->isChecked())
        DBTtzxmmc->setFocus();
    return saved;
}

// Answers false and leaves *r untouched when the id was never read or stored.
bool TFrmZovoQttz::readRow(int id, QttzRow *r) const
{
    const auto it = m_read.constFind(id);
    if (it == m_read.cend())
        return false;
    *r = *it;
    return true;
}

QString TFrmZovoQttz::categoryText(int sslb) const
{
    const int at = DBTSslb->findData(sslb);
    // A category the combo does not list is shown as its bare number.
    return at >= 0 ? DBTSslb->itemText(at) : QString::number(sslb);
}

// Reads the stored columns into the shown row and m_read. When the row is no longer stored, the
// shown row keeps its values. Either way the editors are written anew.
void TFrmZovoQttz::reloadRow()
{
    QttzRow &r = row();
    try {
        QSqlQuery q = DMSds->Conn->exec(QStringLiteral("select tzxmmc, sslb, zzje, ssje, tzje, tjje, sm from ZOVO_USERTZXM where id = ?"),
                                        {r.id});
        if (q.next()) {
            r.tzxmmc = q.value(0).toString();
            r.sslb = q.value(1).toInt();
            r.zzje = q.value(2).toDouble();
            r.ssje = q.value(3).toDouble();
            r.tzje = q.value(4).toDouble();
            r.tjje = q.value(5).toDouble();
            r.sm = q.value(6).toString();
            m_read.insert(r.id, r);
        }
    } catch (const std::exception &e) {
        ShowMessageOK(errorText(e));
    }
    showRow();
}

// Hands saveAgainstStored, for each field, the value as read and the value now in the dialog,
// together with callbacks that read what is stored, write the merge and show a value to the
// person.
bool TFrmZovoQttz::saveStoredRow(QttzRow &r, QString *failure)
{
    QttzRow read;
    readRow(r.id, &read);
    // The figures worked out from others are no entries of their own: the
    // book and tax amounts of a row of category 399, its increase and
    // decrease otherwise. They follow the row as merged, never asked about.
    const bool typedAdjustments = r.sslb == 399;
    const std::optional<bool> derived = false;
    const QList<EditedValue> values{
        {QStringLiteral("tzxmmc"), QStringLiteral("项目名称"), read.tzxmmc, r.tzxmmc, std::nullopt},
        {QStringLiteral("sslb"), QStringLiteral("所属类别"), read.sslb, r.sslb, std::nullopt},
        {QStringLiteral("zzje"), QStringLiteral("账载金额"), read.zzje, r.zzje, typedAdjustments ? derived : std::nullopt},
        {QStringLiteral("ssje"), QStringLiteral("税收金额"), read.ssje, r.ssje, typedAdjustments ? derived : std::nullopt},
        {QStringLiteral("tzje"), QStringLiteral("调增金额"), read.tzje, r.tzje, typedAdjustments ? std::nullopt : derived},
        {QStringLiteral("tjje"), QStringLiteral("调减金额"), read.tjje, r.tjje, typedAdjustments ? std::nullopt : derived},
        {QStringLiteral("sm"), QStringLiteral("备注"), read.sm, r.sm, std::nullopt},
    };
    auto shown = [this](const QString &key, const QVariant &v) {
        if (key == QLatin1String("sslb"))
            return categoryText(v.toInt());
        if (key == QLatin1String("tzxmmc") || key == QLatin1String("sm"))
            return shownText(v);
        return shownFigure(v);
    };
    QttzRow merged = r;
    // Field names are lowered so they match the keys of values; a row no longer stored gives an
    // empty set.
    auto readStored = [&r](sqlsrv::SqlConnection &conn) {
        StoredValues now;
        QSqlQuery q = conn.exec(QStringLiteral("select tzxmmc, sslb, zzje, ssje, tzje, tjje, sm from ZOVO_USERTZXM where id = ?"),
                                {r.id});
        if (q.next())
            for (int i = 0; i < 7; ++i)
                now.insert(q.record().fieldName(i).toLower(), q.value(i));
        return now;
    };
    auto write = [&](sqlsrv::SqlConnection &conn, const StoredComparison &c) -> QString {
        // A nonempty c.gone means the row was deleted elsewhere, and that reason is answered
        // instead of a write.
        if (!c.gone.isEmpty())
            return QStringLiteral("该项目已被其他用户删除。");
        merged.tzxmmc = c.merged.value(QStringLiteral("tzxmmc")).toString();
        merged.sslb = c.merged.value(QStringLiteral("sslb")).toInt();
        merged.zzje = c.merged.value(QStringLiteral("zzje")).toDouble();
        merged.ssje = c.merged.value(QStringLiteral("ssje")).toDouble();
        merged.tzje = c.merged.value(QStringLiteral("tzje")).toDouble();
        merged.tjje = c.merged.value(QStringLiteral("tjje")).toDouble();
        merged.sm = c.merged.value(QStringLiteral("sm")).toString();
        // The merged figures are derived again, because the merge can combine one workstation's
        // category with the other's amounts.
        deriveAdjustment(merged, QString::number(merged.sslb));
        conn.exec(QStringLiteral("update ZOVO_USERTZXM set zzje = ?, ssje = ?, tzje = ?, tjje = ?, sslb = ?, sm = ?, "
                                 "tzxmmc = ? where id = ?"),
                  {merged.zzje, merged.ssje, merged.tzje, merged.tjje, merged.sslb, merged.sm, merged.tzxmmc, r.id});
        // The out-of-date mark is set in the same write, and any answer other than "0" becomes the
        // failure.
        const QString answer = ZovoSetCalParamNstz(GVs_NsrID, GISsnd, 0);
        return answer == QLatin1String("0") ? QString() : answer;
    };
    StoredSave saved;
    try {
        saved = saveAgainstStored(*DMSds->Conn, values, QStringLiteral("其他调整项目"), readStored, write, shown);
    } catch (const std::exception &e) {
        *failure = errorText(e);
        return false;
    }
    // Saved, the row shows what is stored: another workstation's entries kept with this one's.
    return settleLineSave(
        saved, failure,
        [&] {
            r = merged;
            m_read.insert(r.id, r);
            showRow();
        },
        [&] { reloadRow(); });
}
