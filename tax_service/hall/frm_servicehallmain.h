#pragma once
// The tax-service board: a start page of links whose captions and targets
// come from ZOVO_SSFWMain. A link opens the tax-service browser, or the detail
// window for an item, from ServicePopup by name.

#include "baseform.h"
#include "dataset.h"
#include "servicekit.h"

#include <functional>

// A link of the board: Tag holds the node it opens, its hint (tool tip) the
// year of a year link.
class HallLink : public taxservice::LinkText {
    Q_OBJECT
public:
    HallLink(const QString &name, const QString &text, QWidget *parent = nullptr)
        : taxservice::LinkText(text, name, parent) {}
    int Tag = 0;
};

class TFrmServiceHallMain : public core::TFrm_Sds_Base {
    Q_OBJECT
public:
    explicit TFrmServiceHallMain(QWidget *parent = nullptr);
    ~TFrmServiceHallMain() override;

    void FormShow(QObject *sender) override;
    // Reads the link rows and binds them to the controls they name.
    void intForm();
    // Opens node `id` (with a year: the law-year view of that year).
    void TransMk(int id, const QString &year);
    bool IsMx(int id);

    // Runs the opened form modally; tests replace it.
    std::function<int(core::TFrm_Sds_Base *)> runChild;

public slots:
    void LEventClick();
    void LWytwClick();
    void Label_CloseClick();

private:
    HallLink *addLink(const QString &name, const QString &text = QString());
    void openByName(const QString &className, int paramId, int mode);
    void underline(HallLink *link, bool on);

    sqlsrv::Dataset m_links;
};
