#pragma once
// What the main window and every home board share: the link rows of
// ZOVO_DM_MainFormCon1 bound to controls by name, opening a row's form
// modally, the tax-service browser, and the picture buttons and text links
// that carry the links. This one source is compiled into the shell and into
// each board package (packages link no other package and no shell code).

#include <QHash>
#include <QLabel>
#include <QPixmap>
#include <QString>
#include <QVariantList>
#include <QVector>
#include <functional>

namespace core {
class TFrm_Sds_Base;
}

namespace hub {

// One row of ZOVO_DM_MainFormCon1.
struct LinkRow {
    int id = 0;
    QString lx;
    int nd = 0;
    int yxbz = 0;
    QString ConName;
    QString BplName;
    QString formName;
    int IsParam = 0;
    QString ParamValue;
    int MenuXlId = 0;
    int SwzbFlid = 0;
    int isMax = 0;
    int FormWidth = 0;
    int FormHeight = 0;
};

// The rows a select over ZOVO_DM_MainFormCon1 answers, in query order (on Conn).
QVector<LinkRow> readLinkRows(const QString &sql, const QVariantList &params = {});
// The row with that id, nullptr when none.
const LinkRow *findLinkRow(const QVector<LinkRow> &rows, int id);

// The tag a control carries (a link row's id, a service node, a tab's value).
int tagOf(const QObject *control);
void setTag(QObject *control, int tag);

// The named objects a form owns (widgets, menus, actions), by lower-cased
// name; forms embedded in it own their controls themselves and are skipped.
QHash<QString, QObject *> ownedControls(QWidget *form);
// Gives every control named by a row that row's id as its tag; a later row
// naming the same control wins. The packages of the rows bound are checked
// against the manifest in the background meanwhile.
void bindLinkRows(QWidget *form, const QVector<LinkRow> &rows);

// The logged-in firm's settlement calculation (ZovoCalAll) run as a long
// run of statements (sqlsrv::SqlConnection::LongRun): the windows keep
// painting meanwhile. "ok", else the calculation's message.
QString calculateAsWait();

// The tax payable a home page shows: main-table line 30 as stored
// (ZovoGetYnsr) in `value`, and under it the mark that the figures it is
// worked out from changed since the last calculation. addTaxPayableMark
// makes the mark (hidden) beside the value and has both shown again, while
// the value is visible, whenever the firm's figures or their marks change
// (FigureNews), once the write that changed them has ended. Database errors
// of showTaxPayable are thrown.
void addTaxPayableMark(QLabel *value);
void showTaxPayable(QLabel *value);
// The mark beside a tax payable, nullptr when it has none.
QLabel *taxPayableMark(const QLabel *value);
inline constexpr const char *kTaxPayableMarkText = "数据已变动，尚未重新计算";

// Loads the row's form, fills its parameters from the row, sizes it, shows it
// modally, runs `afterModal`, then frees it and unloads its package (also
// when the modal run failed). False when the loader refused; its message has
// then been shown and no form was touched.
bool runLinkForm(const LinkRow &row, const std::function<void()> &afterModal);

// Opens the tax-service browser on a content node (29 practice notes, 30
// questions and answers, 31 tax laws); its package stays loaded.
void openServicePopup(int node);

// A text link: underlined while the mouse is over it.
class LinkLabel : public QLabel {
    Q_OBJECT
public:
    LinkLabel(const QString &text, QWidget *parent, const QString &name = QString());
signals:
    void clicked();

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
};

// A picture that reports the mouse entering, leaving and clicking it.
class PictureButton : public QLabel {
    Q_OBJECT
public:
    PictureButton(const QPixmap &picture, QWidget *parent, const QString &name);
signals:
    void entered();
    void left();
    void clicked();

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
};

// The drawn picture of a function button: a rounded tile with a symbol
// (0 to 7) and its caption; `hot` is the highlighted twin.
QPixmap buttonPicture(const QString &caption, int symbol, bool hot, QSize size = QSize(150, 56));
// A right-pointing arrow between buttons.
QPixmap arrowPicture(QSize size = QSize(40, 16));
// The small picture of the tax payable and group headings.
QPixmap bulletPicture(int size = 12);

// The colours every board and the dashboard share.
inline constexpr const char *kPanelStyle = "background: #f4f8fd;";

} // namespace hub
