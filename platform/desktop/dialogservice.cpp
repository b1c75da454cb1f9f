#include "dialogservice.h"

#include <QFileInfo>

#include "apppaths.h"

#include <QFileDialog>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLineEdit>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>

namespace desk {

namespace {
DialogService *g_installed = nullptr;
QtDialogService &realDialogs()
{
    static QtDialogService service;
    return service;
}

// Qt's file list words its dates in the system's regional format ("14 Dec
// 2026 09:30" under an English or C setting); the program shows every date
// as "yyyy-MM-dd".
class ProgramFileDates final : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role == Qt::DisplayRole && index.column() == 3)
            if (const auto *files = qobject_cast<const QFileSystemModel *>(sourceModel())) {
                const QDateTime modified = files->lastModified(mapToSource(index));
                if (modified.isValid())
                    return modified.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
            }
        return QIdentityProxyModel::data(index, role);
    }
};

// The first chosen path, or empty when cancelled.
QString runFileDialog(QFileDialog &dialog)
{
    prepareFileDialog(dialog);
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    return dialog.selectedFiles().value(0);
}
} // namespace

void prepareFileDialog(QFileDialog &dialog)
{
    // A system's own dialog words and dates itself; Qt's is given the program's dates.
    dialog.setProxyModel(new ProgramFileDates(&dialog));
}

DialogService &dialogs()
{
    return g_installed ? *g_installed : realDialogs();
}

void installDialogService(DialogService *service)
{
    g_installed = service;
}

QString qtFilter(const QString &filter)
{
    if (!filter.contains(QLatin1Char('|')))
        return filter;
    // "caption|pattern|caption|pattern" -> "caption;;caption"
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString caption = parts[i];
        if (!caption.contains(QLatin1Char('(')))
            caption += QStringLiteral("(%1)").arg(QString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' ')));
        out << caption;
    }
    return out.join(QStringLiteral(";;"));
}

QString QtDialogService::openFileName(QWidget *parent, const QString &caption, const QString &dir,
                                      const QString &filter)
{
    QFileDialog dialog(parent, caption, dir, qtFilter(filter));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    return runFileDialog(dialog);
}

QString QtDialogService::saveFileName(QWidget *parent, const QString &caption, const QString &dir,
                                      const QString &filter)
{
    QFileDialog dialog(parent, caption, dir, qtFilter(filter));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    return runFileDialog(dialog);
}

QString QtDialogService::existingDirectory(QWidget *parent, const QString &caption, const QString &dir)
{
    QFileDialog dialog(parent, caption, dir);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    return runFileDialog(dialog);
}

void preparePrintDialog(QPrintDialog &dialog, const QPrinter &printer)
{
    if (!printer.outputFileName().isEmpty())
        return;   // a file chosen before comes back as it was
    const QString name = printer.docName().trimmed().isEmpty() ? QStringLiteral("print") : printer.docName().trimmed();
    // The dialog's own file field (Qt names it "filename"); without one there is nothing to propose.
    if (auto *file = dialog.findChild<QLineEdit *>(QStringLiteral("filename")))
        file->setText(exportProposal(name.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive) ? name : name + QStringLiteral(".pdf")));
}

bool QtDialogService::printSetup(QWidget *parent, QPrinter *printer)
{
    QPrintDialog dlg(printer, parent);
    preparePrintDialog(dlg, *printer);
    return dlg.exec() == QDialog::Accepted;
}

bool QtDialogService::pageSetup(QWidget *parent, QPrinter *printer)
{
    QPageSetupDialog dlg(printer, parent);
    return dlg.exec() == QDialog::Accepted;
}

ScriptedDialogs::ScriptedDialogs()
{
    m_previous = g_installed;
    installDialogService(this);
}

ScriptedDialogs::~ScriptedDialogs()
{
    installDialogService(m_previous);
}

QString ScriptedDialogs::nextFile(const QString &what, const QString &proposed)
{
    m_requests << what;
    m_proposals << proposed;
    if (m_files.isEmpty())
        return QString();
    const FileAnswer answer = m_files.takeFirst();
    if (!answer.proposed)
        return answer.path;
    return proposed.isEmpty() ? QString() : QFileInfo(proposed).absoluteFilePath();
}

QString ScriptedDialogs::openFileName(QWidget *, const QString &caption, const QString &dir, const QString &)
{
    return nextFile(QStringLiteral("open:") + caption, dir);
}

QString ScriptedDialogs::saveFileName(QWidget *, const QString &caption, const QString &dir, const QString &)
{
    m_proposed << dir;
    return nextFile(QStringLiteral("save:") + caption, dir);
}

QString ScriptedDialogs::existingDirectory(QWidget *, const QString &caption, const QString &dir)
{
    return nextFile(QStringLiteral("folder:") + caption, dir);
}

bool ScriptedDialogs::printSetup(QWidget *, QPrinter *printer)
{
    m_requests << QStringLiteral("print");
    if (m_prints.isEmpty())
        return false;
    const PrintAnswer answer = m_prints.takeFirst();
    if (answer.accept && !answer.pdf.isEmpty() && printer) {
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(answer.pdf);
    }
    return answer.accept;
}

bool ScriptedDialogs::pageSetup(QWidget *, QPrinter *printer)
{
    m_requests << QStringLiteral("pagesetup");
    if (m_prints.isEmpty())
        return false;
    const PrintAnswer answer = m_prints.takeFirst();
    if (answer.accept && answer.layout && printer)
        printer->setPageLayout(*answer.layout);
    return answer.accept;
}

} // namespace desk
