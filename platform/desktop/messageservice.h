#pragma once
// Every message box of the system goes through one replaceable service, so that
// the whole program can run headless under test: the default shows a real
// QMessageBox; tests install a scripted responder.

#include <QString>
#include <memory>

namespace desk {

enum class BoxIcon { None, Information, Question, Warning, Critical };

// Button sets of the system's boxes. Answers use the codes the callers expect:
// OK/Yes = 1, Cancel/No = 2, Cancel of Yes/No/Cancel = 3.
enum class BoxButtons { Ok, OkCancel, YesNo, YesNoCancel };

struct BoxRequest {
    QString text;
    QString caption;
    BoxIcon icon = BoxIcon::Information;
    BoxButtons buttons = BoxButtons::Ok;
    int defaultButton = 1;   // answer code of the default button
};

class MessageService {
public:
    virtual ~MessageService() = default;
    // Shows the box and answers the code of the button chosen; closing a box
    // without choosing answers the code of its escape button (Cancel/No, or OK).
    virtual int show(const BoxRequest &request) = 0;
};

// The service in use; never null (the real boxes when none is installed).
MessageService &messages();
// Installs a service for this process; nullptr restores the real boxes.
// The caller keeps ownership and must uninstall before destroying it.
void installMessageService(MessageService *service);
// The installed service, nullptr when the real boxes are in use.
MessageService *installedMessageService();

// The default: a QMessageBox with the exact caption, buttons, icon and default.
class QtMessageService final : public MessageService {
public:
    int show(const BoxRequest &request) override;
};

// The answer code a box gives when closed without choosing a button.
int escapeAnswer(BoxButtons buttons);

// Loads Qt's own Chinese texts (buttons of boxes, standard dialogs) into the
// running application, once; the real boxes do it before they show. False
// when no translation file was found (the texts stay English).
bool installChineseTranslations();

} // namespace desk
