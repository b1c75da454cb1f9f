#include "messageservice.h"

#include "apppaths.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QTranslator>

namespace desk {

namespace {
MessageService *g_installed = nullptr;
QtMessageService &realService()
{
    static QtMessageService service;
    return service;
}
} // namespace

MessageService &messages()
{
    return g_installed ? *g_installed : realService();
}

void installMessageService(MessageService *service)
{
    g_installed = service;
}

MessageService *installedMessageService()
{
    return g_installed;
}

int escapeAnswer(BoxButtons buttons)
{
    switch (buttons) {
    case BoxButtons::Ok: return 1;
    case BoxButtons::OkCancel: return 2;
    case BoxButtons::YesNo: return 2;
    case BoxButtons::YesNoCancel: return 3;
    }
    return 1;
}

bool installChineseTranslations()
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return false;
    static const char *const kDone = "taxdesk_zh_translations";
    const QVariant done = app->property(kDone);
    if (done.isValid())
        return done.toBool();
    // Qt's translations where Qt keeps them, or beside the program where the
    // program ships its own copy of Qt.
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    auto *translator = new QTranslator(app);
    bool loaded = false;
    for (const QString &folder : {QLibraryInfo::path(QLibraryInfo::TranslationsPath), programFile(QStringLiteral("translations"))})
        if (translator->load(chinese, QStringLiteral("qtbase"), QStringLiteral("_"), folder)) {
            loaded = QCoreApplication::installTranslator(translator);
            break;
        }
    if (!loaded)
        delete translator;
    app->setProperty(kDone, loaded);
    return loaded;
}

int QtMessageService::show(const BoxRequest &r)
{
    installChineseTranslations();
    QMessageBox box(QApplication::activeWindow());
    box.setWindowModality(Qt::ApplicationModal);
    box.setWindowTitle(r.caption);
    box.setText(r.text);
    switch (r.icon) {
    case BoxIcon::None: box.setIcon(QMessageBox::NoIcon); break;
    case BoxIcon::Information: box.setIcon(QMessageBox::Information); break;
    case BoxIcon::Question: box.setIcon(QMessageBox::Question); break;
    case BoxIcon::Warning: box.setIcon(QMessageBox::Warning); break;
    case BoxIcon::Critical: box.setIcon(QMessageBox::Critical); break;
    }

    struct Choice { QMessageBox::StandardButton button; int code; };
    QList<Choice> choices;
    switch (r.buttons) {
    case BoxButtons::Ok: choices = {{QMessageBox::Ok, 1}}; break;
    case BoxButtons::OkCancel: choices = {{QMessageBox::Ok, 1}, {QMessageBox::Cancel, 2}}; break;
    case BoxButtons::YesNo: choices = {{QMessageBox::Yes, 1}, {QMessageBox::No, 2}}; break;
    case BoxButtons::YesNoCancel:
        choices = {{QMessageBox::Yes, 1}, {QMessageBox::No, 2}, {QMessageBox::Cancel, 3}};
        break;
    }
    const int escape = escapeAnswer(r.buttons);
    for (const Choice &c : choices) {
        QPushButton *b = box.addButton(c.button);
        if (c.code == r.defaultButton)
            box.setDefaultButton(b);
        if (c.code == escape)
            box.setEscapeButton(b);
    }
    box.exec();
    QAbstractButton *clicked = box.clickedButton();
    for (const Choice &c : choices)
        if (clicked && box.standardButton(clicked) == c.button)
            return c.code;
    return escape;
}

} // namespace desk
