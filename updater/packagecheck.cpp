// What the updater checks of an unpacked package before it changes anything
// (and the package tool before it packs one): the manifest update.ini and the
// members it names, the script (read by scriptreading.cpp) free of
// transaction control, the file list's lines inside the program folder and
// the package, and a final command the system can start. The signature and
// the unpacking that come before are packagesignature.cpp's and
// packageunpack.cpp's; carrying the steps out is the apply files'.
#include "updatemgr.h"

#include "inifile.h"
#include "updateutils.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

namespace upd {

namespace {

// A member name of the package (the manifest's `key` of `[section]`): resolved
// in the manifest's folder and kept inside it. A manifest that names none says
// which entry it lacks; "文件不存在" alone would leave the packager guessing.
QString resolveMember(const QString &folder, const QString &section, const QString &key, const QString &value)
{
    if (value.trimmed().isEmpty())
        throw CheckError(QStringLiteral("升级包的update.ini没有指明[%1] %2的文件").arg(section, key));
    const QString path = nativePath(resolvePath(folder, value));
    // A name that leads out of the package (an absolute path, "..", a link)
    // is told as such: the file may well exist, only not in the package.
    if (!isInsideFolder(folder, path))
        throw CheckError(QStringLiteral("升级包的update.ini中[%1] %2指明的文件%3不在升级包之内").arg(section, key, value));
    if (QFileInfo(path).isDir())
        throw CheckError(QStringLiteral("升级包的update.ini中[%1] %2指明的%3是一个目录，不是文件").arg(section, key, value));
    if (!QFileInfo(path).isFile())
        throw CheckError(QStringLiteral("文件") + value + QStringLiteral("不存在"));
    return path;
}

} // namespace

VersionInfo loadVersionInfo(const QString &iniPath)
{
    VersionInfo v;
    v.iniFolder = QFileInfo(iniPath).absolutePath();
    const settings::IniFile ini = settings::IniFile::fromText(loadTextFile(iniPath));
    v.releaseVersion = ini.value(QStringLiteral("version"), QStringLiteral("release_version"));
    v.releaseDate = ini.value(QStringLiteral("version"), QStringLiteral("release_date"),
                              QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat));
    const auto member = [&](const QString &section, const QString &key) {
        return resolveMember(v.iniFolder, section, key, ini.value(section, key));
    };
    v.sqlFilePath = member(QStringLiteral("sqlfile"), QStringLiteral("sqlfile"));
    v.scriptText = loadTextFile(v.sqlFilePath);
    v.fileListName = ini.value(QStringLiteral("filelist"), QStringLiteral("filelist"));
    v.cmdPath = member(QStringLiteral("other"), QStringLiteral("cmd"));
    v.regFilePath = member(QStringLiteral("regfile"), QStringLiteral("regfile"));
    v.cmdDetached = ini.value(QStringLiteral("other"), QStringLiteral("cmd_detached")).trimmed() == QLatin1String("1");
    return v;
}

QList<FileListEntry> fileListEntries(const VersionInfo &info, const QString &packageFolder, const QString &programFolder)
{
    const QString listPath = info.fileListName.isEmpty() ? QString() : nativePath(resolvePath(packageFolder, info.fileListName));
    if (listPath.isEmpty() || !QFileInfo(listPath).isFile())
        return {};
    const FolderBounds package(packageFolder), program(programFolder);
    if (!package.contains(listPath))
        throw CheckError(QStringLiteral("文件清单%1不在升级包之内").arg(info.fileListName));
    const QString programRoot = QDir::cleanPath(nativePath(programFolder));
    QList<FileListEntry> entries;
    for (const QStringList &row : loadCsvGrid(loadTextFile(listPath))) {
        const QString path = row.value(0).trimmed();
        const QString op = row.value(1).trimmed();
        if (path.isEmpty() || (op != QLatin1String("A") && op != QLatin1String("D") && op != QLatin1String("U")))
            continue;
        const QString source = nativePath(resolvePath(packageFolder, path));
        const QString target = nativePath(resolvePath(programFolder, path));
        if (!program.contains(target) || QDir::cleanPath(target) == programRoot || !package.contains(source))
            throw CheckError(QStringLiteral("文件清单中的%1不在程序目录之内，升级包被拒绝").arg(path));
        if (op != QLatin1String("D") && !QFileInfo(source).isFile())
            throw CheckError(QStringLiteral("升级包中缺少文件%1").arg(path));
        entries.append({op, path, source, target});
    }
    return entries;
}

VersionInfo checkPackage(const QString &packageFolder, const QString &programFolder, ScriptEngine engine,
                         QList<FileListEntry> *entries)
{
    const QString ini = QDir(packageFolder).filePath(QStringLiteral("update.ini"));
    if (!QFileInfo::exists(ini))
        throw CheckError(QStringLiteral("文件") + ini + QStringLiteral("在压缩包中不存在"));
    VersionInfo info = loadVersionInfo(ini);
    // The script is read as the year database's engine reads it (as both,
    // when the engine cannot be told): its pieces, their comments taken out,
    // are what is checked below and what runs.
    QString refusal;
    info.statements = scriptStatements(info.scriptText, engine == ScriptEngine::Server, &refusal);
    if (refusal.isEmpty() && engine == ScriptEngine::Either) {
        QString other;
        if (scriptStatements(info.scriptText, true, &other) != info.statements)
            refusal = other.isEmpty() ? QStringLiteral("无法确定年度数据库的类型，升级包的SQL脚本的注释无法按它的读法去掉")
                                      : other;
    }
    if (!refusal.isEmpty())
        throw CheckError(refusal + QStringLiteral("，升级包被拒绝，未做任何更改"));
    // The script runs as one transaction of the updater's: one that begins,
    // commits or rolls back a transaction of its own would leave part of
    // itself applied when a later statement fails, and be applied twice by
    // the next try. It is refused before anything changes. Its words are
    // read as the year database's engine reads them (as both, when the
    // engine cannot be told). (Should a statement end the transaction all
    // the same, the update stops right after it; see applySql.)
    for (int i = 0; i < info.statements.size(); ++i) {
        QString control = transactionControl(info.statements[i], engine == ScriptEngine::Server);
        if (control.isEmpty() && engine == ScriptEngine::Either)
            control = transactionControl(info.statements[i], true);
        if (control.isEmpty())
            continue;
        if (control.size() > 60)
            control = control.left(60) + QStringLiteral("…");
        throw CheckError(QStringLiteral("升级包的SQL脚本第%1条语句含有事务控制语句“%2”；整个脚本在一个事务中执行，"
                                        "不能自行开始、提交或回滚事务，升级包被拒绝，未做任何更改")
                             .arg(i + 1)
                             .arg(control));
    }
    const QList<FileListEntry> lines = fileListEntries(info, packageFolder, programFolder);
    if (entries)
        *entries = lines;
#ifdef Q_OS_UNIX
    // The command is started as a program: a text without "#!" and its
    // interpreter on the first line cannot be (the system refuses it, and
    // only after the files, the script and the registry were applied). A
    // first line ending in a carriage return (written on Windows) names an
    // interpreter whose name ends in it, which no system has.
    {
        QFile cmd(info.cmdPath);
        const QByteArray head = cmd.open(QIODevice::ReadOnly) ? cmd.read(4096) : QByteArray();
        const QString name = QFileInfo(info.cmdPath).fileName();
        const bool program = head.startsWith("\x7f" "ELF");
        if (!program && !head.startsWith("#!"))
            throw CheckError(QStringLiteral("最后过程%1无法执行：它不是程序，第一行也不是以“#!”开头指明解释程序的一行"
                                            "（如“#!/bin/sh”），升级包被拒绝，未做任何更改")
                                 .arg(name));
        if (!program && head.left(head.indexOf('\n')).endsWith('\r'))
            throw CheckError(QStringLiteral("最后过程%1无法执行：它的第一行以回车符结尾（Windows的换行），"
                                            "系统找不到这样的解释程序，请用Unix的换行保存，升级包被拒绝，未做任何更改")
                                 .arg(name));
    }
#endif
    return info;
}

} // namespace upd
