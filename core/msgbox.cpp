#include "msgbox.h"

#include <QStringList>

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

namespace {
// The changed values, one a line. A whole table may differ on many lines:
// the box stays on the screen with the first of them and the count of the rest.
QStringList changedLines(const QList<EditedElsewhere> &fields, const QString &here)
{
    QStringList lines;
    for (const EditedElsewhere &f : fields) {
        if (lines.size() == kAskOverwriteLines) {
            lines << QStringLiteral("……另有%1项").arg(fields.size() - kAskOverwriteLines);
            break;
        }
        lines << QStringLiteral("%1：其他用户保存的是 %2，%3 %4").arg(f.caption, f.stored, here, f.entered);
    }
    return lines;
}
} // namespace

int askDeleteChanged(const QList<EditedElsewhere> &fields, const QString &record)
{
    const QStringList lines = changedLines(fields, QStringLiteral("本机显示的是"));
    return ShowMessageYESNO(QStringLiteral("其他用户已修改了要删除的") + record + QStringLiteral("：\n")
                                + lines.join(QLatin1Char('\n')) + QStringLiteral("\n是否仍然删除？"),
                            2);
}

int askOverwrite(const QList<EditedElsewhere> &fields, const QString &record)
{
    const QStringList lines = changedLines(fields, QStringLiteral("本机填写的是"));
    return ShowMessageYESNO(QStringLiteral("其他用户已修改了以下项目：\n") + lines.join(QLatin1Char('\n'))
                                + QStringLiteral("\n是否用本机的数据覆盖？\n选择“否”，本机的修改都不保存，窗口重新显示其他用户保存的")
                                + record + QStringLiteral("。"),
                            2);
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
