#pragma once
// The login: business type, year, firm and (for prepayment) period. While the
// user chooses, the shared connection already points at the chosen year's
// database; OK turns the choice into the login state of the process.

#include "baseform.h"
#include "dataset.h"
#include "sqlconnection.h"

#include <QVector>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QToolButton;

namespace shell {

class TFrmSdsLogin : public core::TFrm_Sds_Base {
    Q_OBJECT
public:
    explicit TFrmSdsLogin(QWidget *parent = nullptr);
    ~TFrmSdsLogin() override;

    void FormShow(QObject *sender) override;

    // One row of the firm list CDSNSr.
    struct Firm {
        int nsrid = 0;
        QString nsrsbh;
        QString nsrmc;
        int SYKJZD_DM = 0;
        int xh = 0;
    };
    const QVector<Firm> &firms() const { return CDSNSr; }

    // The year database a business type and year open ("KOVA_ZOVO" for the 2008 settlement).
    static QString databaseName(int businessType, const QString &year);
    // The file of the year database the first showing opens (the newest of
    // the installation's server), empty when there is none or the server is
    // a database server (which keeps no files here).
    static QString firstDatabaseFile();
    // First and last day ("yyyy-MM-dd") of a quarter (1-4) or, with quarter 0, of a month (1-12).
    static QPair<QString, QString> periodDates(int year, int quarter, int month);
    // The period preselected for a business type on a date: list position, -1 for none.
    static int defaultPeriod(int businessType, const QDate &today);

    // Controls, by the names the rest of the system knows them by.
    QComboBox *cxYwlx = nullptr;
    QComboBox *cxNd = nullptr;
    QComboBox *cxNsr = nullptr;
    QComboBox *cxSsqj = nullptr;
    QLineEdit *cxFwq = nullptr;
    QAction *showFWQ = nullptr;
    QToolButton *okButton = nullptr;
    QToolButton *cancelButton = nullptr;
    QToolButton *addFirmButton = nullptr;
    QLabel *periodLabel = nullptr;
    QLabel *serverLabel = nullptr;

public slots:
    void okClicked();
    void cancelClicked();
    void addFirmClicked();
    void toggleServer();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private slots:
    void businessTypeChanged(int index);
    void yearChanged(int index);

private:
    QString openMaster(sqlsrv::DbProblem *problem = nullptr);
    QString fillYears();
    // Opens the year chosen first: the first that this login may read; one
    // found unreadable only now is marked so and the next is opened.
    void openFirstYear(int index);
    void markUnreadable(int index);
    // The year the list's current item stands for (0 when none).
    int chosenYear() const;
    void fillPeriods();
    // On a re-login: the year, period and firm of the login in effect.
    void selectLoginInEffect();
    QString openYearDatabase(sqlsrv::DbProblem *problem = nullptr);
    void loadFirms();
    QString listFirms(const QString &connectionText);
    void clearFirms();
    void placeCommandRow(bool prepayment);
    void setCommandsEnabled(bool enabled);
    int chosenDatabaseYear() const;
    // The commit; false when a check refused it (the message has been shown).
    bool commit();

    sqlsrv::SqlConnection ADOC_Master;
    // The session the year databases are listed through: ADOC_Master, or on
    // a database server the one kept between showings (see openMaster).
    sqlsrv::SqlConnection *m_master = &ADOC_Master;
    QVector<Firm> CDSNSr;
    class FirmListModel;
    FirmListModel *m_firmList = nullptr;   // CDSNSr as the firm drop-down and its completer show it
    // The connection text of the year database whose firms the list holds:
    // choosing it again (another business type, the same year) reads nothing.
    QString m_listedConn;
    QString m_previousConn;
    bool m_filling = false;
    // The year database files, empty or no database, the user was told of (once per set).
    QStringList m_emptyToldOf;
};

} // namespace shell
