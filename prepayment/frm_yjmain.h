#pragma once
// 预缴数据: the prepayment figures of the login period by category, with the
// instructions of the focused item; the revenue and cost items open their
// monthly detail (财务数据明细); "提取数据" takes the imported figures.

#include "baseform.h"
#include "prepaydata.h"

#include <QDialog>

class QLabel;
class QListWidget;
class QPushButton;
class QTableWidget;
class QTextEdit;

class TFrm_YjMain : public core::TFrm_Sds_Base {
    Q_OBJECT
public:
    explicit TFrm_YjMain(QWidget *parent = nullptr);

    void FormShow(QObject *sender) override;

    QListWidget *categories() const { return m_categories; }
    QTableWidget *items() const { return m_items; }
    QTextEdit *instructions() const { return m_help; }
    QPushButton *extractCommand() const { return m_extract; }

    // Writes the amounts of the grid in one transaction; false (the message
    // shown) when it failed.
    bool SaveData();
    // "提取数据".
    void extract();
    // Opens the monthly detail of an item row ("yysr" or "yycb" only).
    void openDetail(int row);

    // "关闭": saves first; a failed save asks before the figures are dropped.
    void reject() override;

private:
    void initData();
    void showCategory();
    void showHelp();
    void amountEdited(int row, int column);

    struct Item {
        int id = 0;
        int lbid = 0;
        QString code;
        QString name;
        double amount = 0;
        double read = 0;   // as stored when the form read it
        QString help;
    };
    prepay::Period m_period;
    QList<Item> m_all;
    QList<int> m_shown;     // indexes into m_all of the grid's rows
    bool m_filling = false;
    QListWidget *m_categories;
    QLabel *m_caption;
    QTableWidget *m_items;
    QTextEdit *m_help;
    QPushButton *m_toggleHelp;
    QPushButton *m_extract;
};

// 财务数据明细: the monthly revenue ("YYSR") or cost detail of the period's months.
class TFrm_Cwsjmx : public QDialog {
    Q_OBJECT
public:
    TFrm_Cwsjmx(const prepay::Period &period, const QString &kind, QWidget *parent = nullptr);

    QTableWidget *grid() const { return m_grid; }
    QLabel *total() const { return m_total; }
    // "保 存": the amounts and the item calculation in one transaction.
    bool save();

private:
    void load();
    void amountEdited(int row, int column);
    void sum();

    prepay::Period m_period;
    QString m_kind;
    QList<qint64> m_ids;
    QList<double> m_amounts;   // the amounts of the grid's rows, as taken
    QList<double> m_read;      // the same, as stored when the dialog read them
    QTableWidget *m_grid;
    QLabel *m_total;
};
