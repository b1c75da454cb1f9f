#pragma once
// Interest paid to lenders that are not financial institutions
// (ZOVO_LXZC): the list a workbench page hosts, with its total line, and the
// entry dialog that derives the interest at the bank rate from the principal,
// the days and the rate.

#include "entrykit.h"

#include <QHash>
#include <QVariantHash>
#include <QVector>
#include <functional>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QStandardItemModel;
class QTableView;

namespace settle {

struct LxzcRow {
    int id = 0;
    QString jgmc;
    int glqy = 0;   // 1 related, 0 not, -1 not chosen
    double jkbj = 0;
    double ssjkbj = 0;
    int jkts = 0;
    double tlnll = 0;
    double nll = 0;
    double zzje = 0;
    double ssje = 0;
    QString sm;
};

// Rounds the row and derives the interest at the bank rate: on the whole
// principal for an unrelated lender, on the principal that meets the tax
// rules for a related one (or one not yet chosen), 360 days to the year.
void deriveInterest(LxzcRow &row);

class ClickLabel;

} // namespace settle

class TFrmSdsFjrjgLxzc : public core::TFrm_Sds_Base {
    Q_OBJECT
public:
    explicit TFrmSdsFjrjgLxzc(QWidget *parent = nullptr);
    void FormShow(QObject *sender) override;
    void QueryLxzc();
    void SetLxzcGrid();

    QTableView *DGLxzc = nullptr;
    QStandardItemModel *CdsLxzc = nullptr;
    settle::ClickLabel *LQttzAdd = nullptr;
    settle::ClickLabel *LLxzcUpdate = nullptr;
    settle::ClickLabel *LLxzcDel = nullptr;

    // Runs the entry dialog modally; tests replace it.
    std::function<int(core::TFrm_Sds_Base *)> runChild;
    // The stored id of a list line, 0 for blank lines and the total.
    int lineId(int line) const;

public slots:
    void LQttzAddClick();
    void LLxzcUpdateClick();
    void LLxzcDelClick();

private:
    void openDialog(int id);
    int currentId() const;
    bool m_captionsBroken = false;
    // Each stored line's values as listed, by id: what a delete compares with
    // what another workstation stored since.
    QHash<int, QVariantHash> m_listed;
};

class TFrmSdsFjrjgLxzcLr : public settle::EntryDialog {
    Q_OBJECT
public:
    explicit TFrmSdsFjrjgLxzcLr(QWidget *parent = nullptr);
    void FormShow(QObject *sender) override;
    void InitForm();
    void InsCdsLxzc();
    void CalLxzc();
    bool CheckLxzc();
    bool SaveLxzc();

    QLineEdit *DBJgmc = nullptr;
    QComboBox *DBGlqy = nullptr;
    QLineEdit *DBNll = nullptr;     // the interest booked
    QLineEdit *DBJkbj = nullptr;
    QLineEdit *DBSsjkbj = nullptr;
    QLineEdit *DBJkts = nullptr;
    QLineEdit *DBYhnll = nullptr;
    QPlainTextEdit *DBMSm = nullptr;

    const QVector<settle::LxzcRow> &rows() const { return CdsLxzc; }
    const settle::LxzcRow &shownRow() const { return CdsLxzc.at(currentRowIndex()); }

protected:
    int rowSetSize() const override { return CdsLxzc.size(); }
    int rowId(int index) const override { return CdsLxzc.at(index).id; }
    void appendBlankRow() override { CdsLxzc << settle::LxzcRow(); }
    void showRow() override;
    bool takeEditors() override;
    void save() override { SaveLxzc(); }

private:
    void DBGlqyPropertiesChange();
    settle::LxzcRow &row() { return CdsLxzc[currentRowIndex()]; }

    // Saves a stored row against what another workstation stored since:
    // true when saved; false with an empty `*failure` when the person chose
    // to keep the other's entries (then shown), else with the reason.
    bool saveStoredRow(settle::LxzcRow &r, QString *failure);
    // Shows the stored row anew.
    void reloadRow();

    QVector<settle::LxzcRow> CdsLxzc;
    // A stored row as the dialog read it (or stored it last), by id.
    QHash<int, settle::LxzcRow> m_read;
    bool m_showing = false;
};
