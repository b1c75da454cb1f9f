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

namespace {
// Qt's own texts that its Chinese catalogue lacks: the kinds the file icon
// provider gives the file dialogs' 类型 column ("Folder"). Asked after the
// catalogue; anything else is left to it.
class MissingQtTexts final : public QTranslator {
public:
    using QTranslator::QTranslator;
    QString translate(const char *context, const char *sourceText, const char *disambiguation = nullptr,
                      int n = -1) const override
    {
        Q_UNUSED(disambiguation);
        Q_UNUSED(n);
        if (qstrcmp(context, "QAbstractFileIconProvider") != 0)
            return QString();
        static const struct {
            const char *source;
            const char *text;
        } texts[] = {
            {"Folder", "文件夹"}, {"File Folder", "文件夹"}, {"Drive", "驱动器"},
            {"Shortcut", "快捷方式"}, {"Alias", "别名"},     {"Unknown", "未知"},
        };
        for (const auto &t : texts)
            if (qstrcmp(sourceText, t.source) == 0)
                return QString::fromUtf8(t.text);
        return QString();
    }
    bool isEmpty() const override { return false; }
};
} // namespace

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
    // Installed last, so asked first; it answers only what the catalogue lacks.
    QCoreApplication::installTranslator(new MissingQtTexts(app));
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
