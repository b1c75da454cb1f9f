#pragma once
// The base of every form that another package, a catalogue row or the shell
// opens by name. It carries the parameter block an opener fills before
// showing the form, and the hooks through which one form calls back into
// another found by its instance name (class name without the leading "T").

#include "corekit_export.h"

#include <QDialog>
#include <QString>
#include <exception>
#include <utility>

namespace core {

class COREKIT_EXPORT TFrm_Sds_Base : public QDialog {
    Q_OBJECT
public:
    explicit TFrm_Sds_Base(QWidget *parent = nullptr);
    ~TFrm_Sds_Base() override;

    // Handlers of creation, showing and destruction. The loader calls
    // FormCreate once the object is fully built. Showing the form calls
    // FormShow; a window the window system merely restores (after it was
    // minimised) is not shown anew, but a caller may run FormShow again to
    // refresh a reused form. FormDestroy runs once, while the whole form still
    // exists, however the form goes: freeForm, deleteLater, closing a form
    // that deletes itself on close, the destruction of its parent, or a plain
    // delete of a form made by the class registry or newForm. Overrides call
    // the base first.
    virtual void FormCreate(QObject *sender);
    virtual void FormShow(QObject *sender);
    virtual void FormDestroy(QObject *sender);

    // Runs FormDestroy unless it has run already.
    void runFormDestroy();

    // Hooks; the base does nothing.
    virtual void AUTORUN();
    virtual void AUTORUN1(const QString &text);
    virtual void PSaveSsxx();
    virtual void proc_Refresh_cwqs(const QString &itemCode);
    virtual void proc_Get_cwqs(double value);
    // Saves the firm record in one transaction: "0" or the error text. The base
    // leaves the caller's result as it was.
    virtual void FSaveQyx(QString &result);
    virtual void AUTORUN2(const QString &categoryId);

    // The parameter block.
    int ii_ParamId = 0;
    QString is_ParamStr;
    int ii_Mode = 0;
    int ii_SwzbFlid = 0;
    int ii_SelNsrId = 0;
    int ii_bbid = 0;
    int ii_nsrid = 0;
    int ii_sbbh = 0;
    QString is_ssqr;
    QString is_sszr;
    QString is_lbrq;
    QString is_nsrsbh;
    QString is_nsrmc;
    QString is_sz;
    QString is_qysdsbblx;
    double idb_RetValue = 0.0;
    bool ib_RetOk = false;
    QString is_Sheet;
    bool ib_Cwqs = false;
    QString is_ItemName;
    QString is_ColCaption;
    bool ib_Modified = false;

protected:
    // Tells a failure of the show handler when it is the year database's:
    // a table lacking a column the form reads (the database does not match
    // the program). The form is refused as a whole: the box says which table
    // and what to do, and the form closes, rather than stay open with fields
    // left empty that a save would then refuse one by one. False, with
    // nothing done, for any other failure.
    bool refuseForUnfitDatabase(const std::exception &e);

    void showEvent(QShowEvent *event) override;
    bool event(QEvent *event) override;

private:
    void watchParent();
    bool m_destroyRan = false;
    QMetaObject::Connection m_parentWatch;
};

// A form as the program creates it: its destructor runs first, while the form
// underneath is whole, so a plain delete still runs the form's FormDestroy.
template <class Form>
class CreatedForm final : public Form {
public:
    using Form::Form;
    ~CreatedForm() override { this->runFormDestroy(); }
};

// A new form of class Form whose FormDestroy runs however it is deleted.
template <class Form, class... Args>
Form *newForm(Args &&...args)
{
    return new CreatedForm<Form>(std::forward<Args>(args)...);
}

// Runs the form's destroy handler and deletes it at once (so a lookup by name
// right afterwards no longer finds it).
COREKIT_EXPORT void freeForm(QWidget *form);

} // namespace core
