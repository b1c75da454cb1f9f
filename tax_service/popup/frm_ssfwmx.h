#pragma once
// The tax-service detail window: the page of one item with print and close.
// Opened with ii_ParamId -100 (or the browser's ask flag) it opens the service
// portal to ask a question; with is_ParamStr "FWZX" the portal's online
// tutoring. Portal pages open in the system browser.

#include "baseform.h"
#include "servicepage.h"

#include <QPrinter>

class QFrame;
class QLabel;
class QTextBrowser;
class QWidget;

namespace taxservice {
class LinkText;
}

class TFrm_SsfwMx : public core::TFrm_Sds_Base {
    Q_OBJECT
public:
    explicit TFrm_SsfwMx(QWidget *parent = nullptr);
    ~TFrm_SsfwMx() override;

    void FormShow(QObject *sender) override;
    // Shows the page of the current item (the preset one, or ii_ParamId).
    void ShowMx();
    // The page text of item `id`.
    QString ReplaceHtml(int id);

    QTextBrowser *WebBrowser1 = nullptr;
    QWidget *Panel_print = nullptr;
    taxservice::LinkText *L_Print = nullptr;
    taxservice::LinkText *L_Close = nullptr;
    QWidget *PTop = nullptr;
    QLabel *Label_Bt = nullptr;
    QWidget *PTop1 = nullptr;
    QFrame *Image32 = nullptr;
    QFrame *Image33 = nullptr;
    QFrame *Image34 = nullptr;
    QFrame *Image35 = nullptr;
    QLabel *Panel2 = nullptr;

    // The portal address last opened (empty when none).
    QString portalOpened() const { return m_portal; }
    QPrinter *printer() { return &m_printer; }

public slots:
    void L_PrintClick();
    void L_CloseClick();

protected:
    void done(int result) override;

private:
    void openPortal(int flag);
    void setFrameVisible(bool visible);

    int m_item = 0;
    QString m_nsrsbh;
    QString m_nsrmc;
    QString m_portal;
    QPrinter m_printer;
};
