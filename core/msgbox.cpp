#include "msgbox.h"

namespace core {

const QString kBoxCaption = QStringLiteral("提示");

namespace {
int ask(const QString &text, desk::BoxIcon icon, desk::BoxButtons buttons, int defaultButton)
{
    desk::BoxRequest r;
    r.text = text;
    r.caption = kBoxCaption;
    r.icon = icon;
    r.buttons = buttons;
    r.defaultButton = defaultButton;
    return desk::messages().show(r);
}
} // namespace

void ShowMessageOK(const QString &text)
{
    ask(text, desk::BoxIcon::Information, desk::BoxButtons::Ok, 1);
}

int ShowMessageOKCANCEL(const QString &text, int defaultButton)
{
    return ask(text, desk::BoxIcon::Question, desk::BoxButtons::OkCancel, defaultButton == 2 ? 2 : 1) == 2 ? 2 : 1;
}

int ShowMessageYESNO(const QString &text, int defaultButton)
{
    return ask(text, desk::BoxIcon::Question, desk::BoxButtons::YesNo, defaultButton == 2 ? 2 : 1) == 2 ? 2 : 1;
}

int ShowMessageYESNOCANCEL(const QString &text, int defaultButton)
{
    const int def = (defaultButton == 3 || defaultButton == 2) ? defaultButton : 1;
    const int answer = ask(text, desk::BoxIcon::Question, desk::BoxButtons::YesNoCancel, def);
    return (answer == 2 || answer == 3) ? answer : 1;
}

void ShowBox(const QString &text, const QString &caption, desk::BoxIcon icon)
{
    desk::BoxRequest r;
    r.text = text;
    r.caption = caption;
    r.icon = icon;
    r.buttons = desk::BoxButtons::Ok;
    desk::messages().show(r);
}

} // namespace core
