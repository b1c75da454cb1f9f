#pragma once
// The entry dialog of the firm's own other adjustments (ZOVO_USERTZXM): it
// holds every own row of the firm and year, shows one at a time, derives the
// increase or decrease from the book and tax amounts and the category, and
// saves the shown row together with the out-of-date mark.

#include "entrykit.h"

#include <QHash>
#include <QVector>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;

namespace settle {

struct QttzRow {
    int id = 0;
    QString tzxmmc;
    int sslb = 399;
    double zzje = 0;
    double ssje = 0;
    double tzje = 0;
    double tjje = 0;
    QString sm;
};

// The derivation of the increase and decrease: `category` is the first three
// characters of the shown category text.
void deriveAdjustment(QttzRow &row, const QString &category);

} // namespace settle

class TFrmZovoQttz : public settle::EntryDialog {
    Q_OBJECT
public:
    explicit TFrmZovoQttz(QWidget *parent = nullptr);

    void FormShow(QObject *sender) override;
    void InitForm();
    void InsCdsQttz();
    void CalTzxx();
    bool CheckQttz();
    // Answers true when the row was stored.
    bool SaveQttz();

    QLineEdit *DBTtzxmmc = nullptr;
    QComboBox *DBTSslb = nullptr;
    QLineEdit *DBTZzje = nullptr;
    QLineEdit *DBTSsje = nullptr;
    QLineEdit *DBTTzje = nullptr;
    QLineEdit *DBTTjje = nullptr;
    QPlainTextEdit *DBMSm = nullptr;

    const QVector<settle::QttzRow> &rows() const { return CdsQttz; }
    const settle::QttzRow &shownRow() const { return CdsQttz.at(currentRowIndex()); }

protected:
    int rowSetSize() const override { return CdsQttz.size(); }
    int rowId(int index) const override { return CdsQttz.at(index).id; }
    void appendBlankRow() override { CdsQttz << settle::QttzRow(); }
    void showRow() override;
    bool takeEditors() override;
    void save() override { SaveQttz(); }

private:
    void DBTSslbPropertiesChange();
    void amountTyped(QLineEdit *editor);
    void showAmounts(QLineEdit *except);
    QString categoryCode() const;
    settle::QttzRow &row() { return CdsQttz[currentRowIndex()]; }

    // A stored row as the dialog read it (or stored it last), by id: what a
    // save compares with what is stored now.
    bool readRow(int id, settle::QttzRow *row) const;
    // Shows the stored row anew (after No to overwriting another workstation's entries).
    void reloadRow();
    QString categoryText(int sslb) const;
    // Saves a stored row against what another workstation stored since:
    // empty when saved, else the reason (empty `*failure` and false: the
    // person chose to keep the other's entries).
    bool saveStoredRow(settle::QttzRow &r, QString *failure);

    QVector<settle::QttzRow> CdsQttz;
    QHash<int, settle::QttzRow> m_read;
    bool m_ready = false;
    bool m_showing = false;
};
