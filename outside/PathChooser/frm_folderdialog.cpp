#include "frm_folderdialog.h"

#include "dialogservice.h"

#include <QDir>

TFrm_FolderDialog::TFrm_FolderDialog(QWidget *parent) : core::TFrm_Sds_Base(parent)
{
    setObjectName(QStringLiteral("Frm_FolderDialog"));
    setWindowTitle(QStringLiteral("选择文件夹"));
}

int TFrm_FolderDialog::exec()
{
    const QString start = property("Hint").toString();
    const QString chosen = desk::dialogs().existingDirectory(parentWidget(), QStringLiteral("选择文件夹"), start);
    if (chosen.isEmpty()) {
        setProperty("Hint", QStringLiteral("isDir"));
        return Rejected;
    }
    setProperty("Hint", QDir::toNativeSeparators(chosen));
    return Accepted;
}
