#pragma once
// File, folder and print dialogs behind one replaceable seam, so that tests can
// answer them from a script and nothing ever waits for a person.

#include <QPageLayout>
#include <QString>
#include <QStringList>

#include <optional>

class QFileDialog;
class QPrintDialog;
class QPrinter;
class QWidget;

namespace desk {

class DialogService {
public:
    virtual ~DialogService() = default;
    // Empty text when cancelled.
    virtual QString openFileName(QWidget *parent, const QString &caption, const QString &dir,
                                 const QString &filter) = 0;
    virtual QString saveFileName(QWidget *parent, const QString &caption, const QString &dir,
                                 const QString &filter) = 0;
    virtual QString existingDirectory(QWidget *parent, const QString &caption,
                                      const QString &dir) = 0;
    // True when the user accepted the print set-up; the printer then holds it.
    virtual bool printSetup(QWidget *parent, QPrinter *printer) = 0;
    // True when the user accepted the page set-up (paper, orientation, margins).
    virtual bool pageSetup(QWidget *parent, QPrinter *printer) = 0;
};

DialogService &dialogs();
void installDialogService(DialogService *service);   // nullptr restores the real dialogs

class QtDialogService final : public DialogService {
public:
    QString openFileName(QWidget *parent, const QString &caption, const QString &dir,
                         const QString &filter) override;
    QString saveFileName(QWidget *parent, const QString &caption, const QString &dir,
                         const QString &filter) override;
    QString existingDirectory(QWidget *parent, const QString &caption, const QString &dir) override;
    bool printSetup(QWidget *parent, QPrinter *printer) override;
    bool pageSetup(QWidget *parent, QPrinter *printer) override;
};

// What the real file dialogs get before they show: Qt's own dialog lists the
// files' dates in the program's form ("2026-12-14 09:30").
void prepareFileDialog(QFileDialog &dialog);

// What the real print dialog gets before it shows: "print to file" proposes
// the user's documents folder, as every export does, with the document's
// name (or "print") as the PDF's name, instead of the home folder.
void preparePrintDialog(QPrintDialog &dialog, const QPrinter &printer);

// Turns the system's filter texts ("Excel文件(*.xlsx)|*.xlsx") into Qt's form
// ("Excel文件(*.xlsx)"); Qt's own form passes unchanged.
QString qtFilter(const QString &filter);

// A scripted dialog service for tests: answers are taken in order; a dialog
// without a scripted answer is cancelled. Every request is recorded.
class ScriptedDialogs final : public DialogService {
public:
    ScriptedDialogs();
    ~ScriptedDialogs() override;
    ScriptedDialogs(const ScriptedDialogs &) = delete;
    ScriptedDialogs &operator=(const ScriptedDialogs &) = delete;

    void answerFile(const QString &path) { m_files.append({false, path}); }
    // The next file dialog is accepted as it opens (the user presses Enter):
    // the answer is what it proposed, a relative proposal taken in the
    // current folder as the real dialog takes it.
    void answerProposed() { m_files.append({true, QString()}); }
    // Answers of the print and page set-up dialogs, in the order they come.
    void answerPrint(bool accept) { m_prints.append({accept, QString(), {}}); }
    // The print dialog accepted with "print to file" chosen: the document
    // goes as a PDF to the path, as a user without a printer would print.
    void answerPrintToPdf(const QString &path) { m_prints.append({true, path, {}}); }
    // The page set-up accepted after the person set paper, orientation and margins to `layout`.
    void answerPageSetup(const QPageLayout &layout) { m_prints.append({true, QString(), layout}); }

    QString openFileName(QWidget *, const QString &caption, const QString &, const QString &) override;
    QString saveFileName(QWidget *, const QString &caption, const QString &, const QString &) override;
    QString existingDirectory(QWidget *, const QString &caption, const QString &) override;
    bool printSetup(QWidget *, QPrinter *) override;
    bool pageSetup(QWidget *, QPrinter *) override;

    const QStringList &requests() const { return m_requests; }
    // The file names the save dialogs proposed, in order.
    const QStringList &proposed() const { return m_proposed; }
    // What each file dialog proposed (its folder or file), in order.
    const QStringList &proposals() const { return m_proposals; }

private:
    QString nextFile(const QString &what, const QString &proposed);
    struct FileAnswer {
        bool proposed = false;
        QString path;
    };
    QList<FileAnswer> m_files;
    QStringList m_proposals;
    QStringList m_proposed;
    struct PrintAnswer {
        bool accept = false;
        QString pdf;
        std::optional<QPageLayout> layout;
    };
    QList<PrintAnswer> m_prints;
    QStringList m_requests;
    DialogService *m_previous = nullptr;
};

} // namespace desk
