#pragma once
// The line editor of schedule 9: adds or changes one detail line of one asset
// kind, works out the tax basis, the tax depreciation of the year and the tax
// adjustment, and writes the line in one transaction. The detailed schedule
// form creates it, runs it modally and recalculates after it closes.

#include "baseform.h"
#include "schedulekit.h"

#include <QVariantHash>
#include <QVector>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTextEdit;

class TFrm_Fb9_Change : public schedules::LineDialog {
    Q_OBJECT
public:
    explicit TFrm_Fb9_Change(QWidget *parent = nullptr);
    void FormShow(QObject *sender) override;

    // Inputs set before showing: asset kind 1 to 6, the line's ZCID (-1 for a
    // new line) and "New" or "Change".
    int kind = 1;
    int lineId = -1;
    QString mode = QStringLiteral("New");
    // Marks the firm's adjustments out of date with each save; the list
    // hands over its own.
    schedules::Mark markAdjustments = schedules::defaultMark();

    // The editors of one kind's page.
    struct Page {
        QWidget *page = nullptr;
        QComboBox *category = nullptr;   // disabled for kinds 3, 5 and 6
        QLineEdit *name = nullptr;
        QLineEdit *ZZJE = nullptr, *KJYZBDE = nullptr, *JSJC = nullptr;
        QLineEdit *SSCZL = nullptr, *KJCZL = nullptr;   // kinds 1 and 2 only
        QLineEdit *KJZJTXNX = nullptr, *SSZJTXNX = nullptr, *BQZJTXYS = nullptr;
        QLineEdit *KJZJTXE = nullptr, *SSZJTXE = nullptr;
    };
    Page &editors() { return m_pages[kind - 1]; }
    Page &editors(int k) { return m_pages[k - 1]; }

    QStackedWidget *cxPC_Zc = nullptr;
    QLabel *L_Bt = nullptr;

    int adjustmentRule() const { return m_rule; }
    bool taxInputChanged() const { return m_taxInput; }

    // The tax depreciation of the year from the basis, the residual rate, the
    // life and the months: the monthly amount rounded to cents first.
    static double taxDepreciation(double basis, double residualPercent, double life, double months);

public slots:
    // Answers whether the line was written.
    bool save() override;

private:
    void buildPage(int k);
    void loadCategories();
    void loadLine();
    void startNew();
    void showLine(int zcid) override;
    void categoryChosen();
    // The figure of an editor as the line stores it, checked against the
    // field's range; nothing (with the message naming the field and the
    // range in *problem) when it is refused.
    std::optional<double> checked(QLineEdit *editor, QString *problem = nullptr);
    // An editor left: a refused text is named and stays; otherwise the field
    // shows what is stored and the figures worked out from it follow.
    void fieldLeft(QLineEdit *editor);
    // The tax basis from the book amount and the change of cost as stored;
    // nothing while one of them is refused.
    std::optional<double> basis();
    void calcBasis();
    // The tax depreciation of the year, when a tax input changed since it was
    // shown, from the inputs as stored. False when it could not be worked
    // out: an input is refused (nothing said), or the figure would not fit an
    // amount (*problem says so, naming the inputs).
    bool CalSsZjTxE(QString *problem = nullptr);
    core::FigureKind kindOf(const QLineEdit *editor);
    void focusFirst();
    schedules::FieldHelp *m_help = nullptr;

    // The line as shown: its stored values by column name in lower case
    // (empty for a new line). A save compares it with what is stored now.
    QVariantHash m_read;
    // The tax depreciation shown is the one worked out from the inputs the
    // person changed (not typed by hand): after a merge it is worked out
    // again from the line as merged.
    bool m_taxWorkedOut = false;
    QVector<Page> m_pages;
    int m_nsrid = 0;
    int m_year = 2008;
    int m_rule = 1;
    bool m_taxInput = false;
    bool m_loading = false;
    QString m_zclb;
    QVariant m_kjczl, m_ssczl;   // kept for kinds without rate editors
};
