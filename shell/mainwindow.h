#pragma once
// The main window: for an annual login a strip of up to seven tabs (tab 1 the
// built-in dashboard, the others home boards embedded in the host panel), for
// a prepayment login the prepayment dashboard; the menu bar, dashboard links
// and status bar. Menu items, links and buttons open the forms of the
// catalogue's link rows bound to them by name. Everything is rebuilt whenever
// the show handler runs: after the first login and after every re-login.

#include "baseform.h"
#include "boardkit.h"

#include <QVector>

class QAction;
class QLabel;
class QMenu;
class QMenuBar;
class QStatusBar;

namespace shell {

class TFrm_QyTaxHub : public core::TFrm_Sds_Base {
    Q_OBJECT
public:
    explicit TFrm_QyTaxHub(QWidget *parent = nullptr);

    void FormShow(QObject *sender) override;

    // One active row of ZOVO_DM_MENUDL.
    struct TabRow {
        int id = 0;
        QString mc;
        int ParamValue = 0;
        QString BplName;
        QString formName;
    };
    // One active row of ZOVO_DM_PROGRAM.
    struct ProgramRow {
        QString FormClassName;
        QString BplName;
    };
    const QVector<TabRow> &tabRows() const { return m_tabs; }
    const QVector<hub::LinkRow> &linkRows() const { return m_links; }
    // The controls whose clicks go to a link handler.
    const QVector<QObject *> &linkControls() const { return m_linkControls; }

    // The status line: firm, year or period (panels 1 and 2).
    QString statusText() const;
    QString statusPanel(int index) const;

    // The prepayment tax payable of the login period, "#,##0.00"; "0" when it
    // cannot be computed.
    static QString prepaymentTaxPayable();

    // Controls by the names the catalogue binds and the tests use.
    QMenuBar *menuBar() const { return m_menuBar; }
    QLabel *tabLabel(int k) const { return PML[k - 1]; }    // 1..7
    QLabel *tabPicture(int k) const { return IM[k - 1]; }  // 1..7
    QLabel *IMSel = nullptr;
    QWidget *PCDht = nullptr;
    QWidget *PCForm = nullptr;
    QWidget *annualDashboard = nullptr;
    QWidget *prepayDashboard = nullptr;
    QLabel *LDhtYnseValue = nullptr;
    QLabel *LYJDhtYnse = nullptr;

public slots:
    // A click on a tab label (also the dashboard buttons).
    void switchTab(QLabel *label);
    // The handlers of link rows: annual window, prepayment window.
    void annualLinkClicked(int id);
    void prepayLinkClicked(int id);
    void serviceLinkClicked(int node);
    void reLogin();
    void clearData();
    void showAbout();
    void showHelp();
    void runCalculator();
    void openTutoring();

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildMenus();
    void buildTopBand(QWidget *band);
    void buildAnnualDashboard(QWidget *panel);
    void buildPrepayDashboard(QWidget *panel);
    QWidget *makeLinkColumn(QWidget *parent, QLabel *&payable, const QString &payableName, bool annual);
    hub::LinkLabel *addLink(QWidget *parent, const QString &text, const QString &name, bool annualHandler);
    hub::PictureButton *addPictureButton(QWidget *parent, const QString &name, const QString &caption, int symbol,
                                         QPoint at);
    void wireTwin(hub::PictureButton *button, hub::PictureButton *twin);
    QAction *addLinkAction(QMenu *menu, const QString &text, const QString &name, bool annualHandler);

    void showTab(int id, int value);
    void verifyTabPackagesAhead();
    void layoutDashboard();
    // The tax payable on the dashboard and on the home board of a tab, with
    // their out-of-date marks, as the figures now stand.
    void showTaxPayableOnEveryPage();
    void closeProgramList();
    void bindLinks();
    void refreshStatus();
    void setModeVisibility();
    void applyStandardToMenus();
    void placeTopLinks();
    void placeEmbedded();

    QMenuBar *m_menuBar = nullptr;
    QStatusBar *m_status = nullptr;
    QLabel *m_panels[4] = {};
    QLabel *PML[7] = {};
    QLabel *IM[7] = {};
    QWidget *m_band = nullptr;
    QWidget *m_topLinks = nullptr;
    QLabel *m_tutoringSeparator = nullptr;
    hub::LinkLabel *m_tutoring = nullptr;

    QMenu *m_mnuBasic = nullptr;
    QMenu *m_mnuOperate = nullptr;
    QMenu *m_mnuPrepay = nullptr;
    QMenu *m_mnuReport = nullptr;
    QMenu *m_mnuTools = nullptr;
    QAction *m_miClear = nullptr;
    QAction *m_miGyjz = nullptr;
    QAction *m_miFb7 = nullptr;

    QVector<TabRow> m_tabs;
    QVector<ProgramRow> m_programs;
    QVector<hub::LinkRow> m_links;
    QVector<QPair<hub::PictureButton *, hub::PictureButton *>> m_annualTwins;
    QVector<QPair<hub::PictureButton *, hub::PictureButton *>> m_prepayTwins;
    // Controls whose tag a link row sets (reset before every binding).
    QVector<QObject *> m_linkControls;
};

// The about box: the program's picture, its name and versions, and the
// licence agreement; a click anywhere closes it.
class TFrmSdsAbout : public core::TFrm_Sds_Base {
    Q_OBJECT
public:
    explicit TFrmSdsAbout(QWidget *parent = nullptr);
    hub::LinkLabel *licenceLink = nullptr;

public slots:
    void openLicence();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
};

} // namespace shell
