#pragma once
// The entry dialog of the firm's own other adjustments (ZOVO_USERTZXM): it
// holds every own row of the firm and year, shows one at a time, derives the
// increase or decrease from the book and tax amounts and the category, and
// saves the shown row together with the out-of-date mark.

#include "entrykit.h"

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

    QVector<settle::QttzRow> CdsQttz;
    bool m_ready = false;
    bool m_showing = false;
};
