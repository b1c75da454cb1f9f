// INI files, the registry store, file copying and searching, month dates and
// the text form of components. Every test works inside a testkit::Sandbox so
// that files, the settings store and boxes stay private to the test.

#include "testkit.h"

#include "fileutils.h"
#include "formregistry.h"
#include "settingsio.h"
#include "settingsstore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>
#include <QtTest>
#include <memory>

using namespace core;
using settings::Root;

namespace {
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// Points the settings store at a path below a regular file, where no write can
// succeed, for the life of this object.
class RefusingStore {
public:
    explicit RefusingStore(const testkit::Sandbox &sandbox)
    {
        const QString blocker = sandbox.writeFile(QStringLiteral("blocker"), "not a folder");
        qputenv("TAXDESK_SETTINGS", (blocker + QStringLiteral("/settings.reg")).toUtf8());
        settings::SettingsStore::resetDefault();
    }
    ~RefusingStore() { settings::SettingsStore::resetDefault(); }
};
} // namespace

// A small component class for the text-form round trip.
class ProbeComponent : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString caption READ caption WRITE setCaption)
    Q_PROPERTY(int rows READ rows WRITE setRows)
    Q_PROPERTY(bool active READ active WRITE setActive)
    Q_PROPERTY(double rate READ rate WRITE setRate)

public:
    QString caption() const { return m_caption; }
    void setCaption(const QString &v) { m_caption = v; }
    int rows() const { return m_rows; }
    void setRows(int v) { m_rows = v; }
    bool active() const { return m_active; }
    void setActive(bool v) { m_active = v; }
    double rate() const { return m_rate; }
    void setRate(double v) { m_rate = v; }

private:
    QString m_caption;
    int m_rows = 0;
    bool m_active = false;
    double m_rate = 0;
};

class TstSettingsIo : public QObject {
    Q_OBJECT

private slots:
    // INI files
    void iniReadInteger_data();
    void iniReadInteger();
    void iniReadText();
    void iniReadGbkFile();
    void iniReadBool_data();
    void iniReadBool();
    void iniReadDouble();
    void iniReadDate_data();
    void iniReadDate();
    void iniMissingFile();
    void iniWriteKeepsOtherLines();
    void iniWriteReadBack();

    // registry store
    void regReadStringOnMissingKeyCreatesIt();
    void regReadKinds();
    void regWriteByKind();
    void regWriteOtherKindsWriteNothing_data();
    void regWriteOtherKindsWriteNothing();
    void regWriteRefused();
    void regReadOnRefusingStore();
    void regOnAFileWithABadLine();

    // files
    void copyFiles();
    void copyFileMissingSource();
    void searchFile_data();
    void searchFile();
    void searchFileBlankMask();
    void copyFileMore();
    void copyFileMoreTargetCannotBeCreated();

    // dates and components
    void monthDays_data();
    void monthDays();
    void componentRoundTrip();

private:
    static const QByteArray kIni;
};

const QByteArray TstSettingsIo::kIni =
    "; settings of the update check\n"
    "[Config]\n"
    "App_Url = http://example.invalid/update\n"
    "Count=42\n"
    "Octal=010\n"
    "Bad=abc\n"
    "Rate=1.25\n"
    "Negative=-7\n"
    "Hex=0x1A\n"
    "Dollar=$1a\n"
    "\n"
    "[Other]\n"
    "Count=7\n";

// ---- INI files -------------------------------------------------------------------

void TstSettingsIo::iniReadInteger_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("expected");
    QTest::newRow("present") << "Config" << "Count" << 42;
    QTest::newRow("section case") << "CONFIG" << "Count" << 42;
    QTest::newRow("key case") << "config" << "cOUNT" << 42;
    QTest::newRow("other section") << "Other" << "count" << 7;
    QTest::newRow("negative") << "Config" << "Negative" << -7;
    QTest::newRow("leading zero is decimal") << "Config" << "Octal" << 10;
    QTest::newRow("hexadecimal 0x") << "Config" << "Hex" << 26;
    QTest::newRow("hexadecimal $") << "Config" << "Dollar" << 26;
    QTest::newRow("missing key") << "Config" << "Nothing" << -1;
    QTest::newRow("missing section") << "Nowhere" << "Count" << -1;
    QTest::newRow("not a number") << "Config" << "Bad" << -1;
}

void TstSettingsIo::iniReadInteger()
{
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(int, expected);
    testkit::Sandbox sandbox;
    const QString file = sandbox.writeFile(QStringLiteral("a.ini"), kIni);
    QCOMPARE(ReadIniFile(file, section, key, -1), expected);
}

void TstSettingsIo::iniReadText()
{
    testkit::Sandbox sandbox;
    const QString file = sandbox.writeFile(QStringLiteral("a.ini"), kIni);
    QCOMPARE(ReadIniFile(file, QStringLiteral("config"), QStringLiteral("APP_URL"), QStringLiteral("x")),
             QStringLiteral("http://example.invalid/update"));
    QCOMPARE(ReadIniFile(file, QStringLiteral("Config"), QStringLiteral("Missing"), QStringLiteral("默认")),
             QStringLiteral("默认"));
    QCOMPARE(ReadIniFile(file, "Config", "Missing", "plain"), QStringLiteral("plain"));
}

void TstSettingsIo::iniReadGbkFile()
{
    testkit::Sandbox sandbox;
    QStringEncoder gbk("GBK");
    QVERIFY2(gbk.isValid(), "the GBK code page must be available");
    const QByteArray bytes = gbk.encode(QStringLiteral("[单位]\n名称=北京税务师事务所\n年度=2008\n"));
    const QString file = sandbox.writeFile(QStringLiteral("gbk.ini"), bytes);
    QCOMPARE(ReadIniFile(file, QStringLiteral("单位"), QStringLiteral("名称"), QString()),
             QStringLiteral("北京税务师事务所"));
    QCOMPARE(ReadIniFile(file, QStringLiteral("单位"), QStringLiteral("年度"), 0), 2008);

    // Writing into it keeps the Chinese values readable.
    QVERIFY(WriteIniFile(file, QStringLiteral("单位"), QStringLiteral("年度"), 2009));
    QCOMPARE(ReadIniFile(file, QStringLiteral("单位"), QStringLiteral("名称"), QString()),
             QStringLiteral("北京税务师事务所"));
    QCOMPARE(ReadIniFile(file, QStringLiteral("单位"), QStringLiteral("年度"), 0), 2009);
}

void TstSettingsIo::iniReadBool_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("defaultValue");
    QTest::addColumn<bool>("expected");
    QTest::newRow("1") << QByteArray("Flag=1") << false << true;
    QTest::newRow("0") << QByteArray("Flag=0") << true << false;
    QTest::newRow("any non-zero integer") << QByteArray("Flag=2") << false << true;
    QTest::newRow("negative integer") << QByteArray("Flag=-1") << false << true;
    QTest::newRow("missing, default true") << QByteArray("Other=0") << true << true;
    QTest::newRow("missing, default false") << QByteArray("Other=1") << false << false;
    QTest::newRow("not an integer, default") << QByteArray("Flag=yes") << false << false;
}

void TstSettingsIo::iniReadBool()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, defaultValue);
    QFETCH(bool, expected);
    testkit::Sandbox sandbox;
    const QString file = sandbox.writeFile(QStringLiteral("b.ini"), "[S]\n" + line + "\n");
    QCOMPARE(ReadIniFile(file, QStringLiteral("s"), QStringLiteral("flag"), defaultValue), expected);
}

void TstSettingsIo::iniReadDouble()
{
    testkit::Sandbox sandbox;
    const QString file = sandbox.writeFile(QStringLiteral("a.ini"), kIni);
    QCOMPARE(ReadIniFile(file, QStringLiteral("Config"), QStringLiteral("Rate"), 0.5), 1.25);
    QCOMPARE(ReadIniFile(file, QStringLiteral("Config"), QStringLiteral("Count"), 0.5), 42.0);
    QCOMPARE(ReadIniFile(file, QStringLiteral("Config"), QStringLiteral("Missing"), 0.5), 0.5);
    QCOMPARE(ReadIniFile(file, QStringLiteral("Config"), QStringLiteral("Bad"), 0.5), 0.5);
}

void TstSettingsIo::iniReadDate_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QDateTime>("expected");
    const QDateTime def(QDate(2000, 1, 1), QTime(0, 0));
    QTest::newRow("date") << QByteArray("When=2008-12-31") << QDateTime(QDate(2008, 12, 31), QTime(0, 0));
    QTest::newRow("date and time") << QByteArray("When=2008-12-31 13:45:10")
                                   << QDateTime(QDate(2008, 12, 31), QTime(13, 45, 10));
    QTest::newRow("missing") << QByteArray("Other=2008-12-31") << def;
    QTest::newRow("not a date") << QByteArray("When=tomorrow") << def;
}

void TstSettingsIo::iniReadDate()
{
    QFETCH(QByteArray, line);
    QFETCH(QDateTime, expected);
    testkit::Sandbox sandbox;
    const QString file = sandbox.writeFile(QStringLiteral("d.ini"), "[Backup]\n" + line + "\n");
    const QDateTime def(QDate(2000, 1, 1), QTime(0, 0));
    QCOMPARE(ReadIniFile(file, QStringLiteral("backup"), QStringLiteral("when"), def), expected);
}

void TstSettingsIo::iniMissingFile()
{
    testkit::Sandbox sandbox;
    const QString file = sandbox.root() + QStringLiteral("/none.ini");
    QCOMPARE(ReadIniFile(file, QStringLiteral("S"), QStringLiteral("K"), 3), 3);
    QCOMPARE(ReadIniFile(file, QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("d")), QStringLiteral("d"));
    QCOMPARE(ReadIniFile(file, QStringLiteral("S"), QStringLiteral("K"), true), true);
    QVERIFY(!QFileInfo::exists(file));   // reading creates nothing
}

void TstSettingsIo::iniWriteKeepsOtherLines()
{
    testkit::Sandbox sandbox;
    const QString file = sandbox.writeFile(QStringLiteral("a.ini"), kIni);
    QVERIFY(WriteIniFile(file, QStringLiteral("config"), QStringLiteral("COUNT"), 43));
    QVERIFY(WriteIniFile(file, QStringLiteral("Other"), QStringLiteral("Added"), QStringLiteral("新值")));
    QVERIFY(WriteIniFile(file, QStringLiteral("New"), QStringLiteral("Key"), QStringLiteral("v")));

    QCOMPARE(ReadIniFile(file, QStringLiteral("Config"), QStringLiteral("Count"), 0), 43);
    QCOMPARE(ReadIniFile(file, QStringLiteral("Other"), QStringLiteral("Count"), 0), 7);
    QCOMPARE(ReadIniFile(file, QStringLiteral("Other"), QStringLiteral("Added"), QString()), QStringLiteral("新值"));
    QCOMPARE(ReadIniFile(file, QStringLiteral("New"), QStringLiteral("Key"), QString()), QStringLiteral("v"));

    // Every line not written stays, in its place: comments, blank lines,
    // sections and the entries themselves.
    const QStringList before = QString::fromUtf8(kIni).split(QLatin1Char('\n'));
    const QStringList after = QString::fromUtf8(readAll(file)).split(QLatin1Char('\n'));
    const auto entryForm = [](const QString &line) {
        const int eq = line.indexOf(QLatin1Char('='));
        return eq < 0 ? line : line.left(eq).trimmed() + QLatin1Char('=') + line.mid(eq + 1).trimmed();
    };
    QStringList kept;
    for (const QString &l : before)
        if (l != QLatin1String("Count=42"))
            kept << l;
    QStringList afterKept;
    QStringList afterKeptAsEntries;
    QStringList keptAsEntries;
    for (const QString &l : kept)
        keptAsEntries << entryForm(l);
    for (const QString &l : after)
        if (keptAsEntries.contains(entryForm(l))) {
            afterKept << l;
            afterKeptAsEntries << entryForm(l);
        }
    QCOMPARE(afterKeptAsEntries, keptAsEntries);
    // Byte for byte, untouched lines keep even their blanks around "=".
    QCOMPARE(afterKept, kept);
    QVERIFY(!after.contains(QStringLiteral("Count=42")));
}

void TstSettingsIo::iniWriteReadBack()
{
    testkit::Sandbox sandbox;
    const QString file = sandbox.root() + QStringLiteral("/new.ini");
    const QDateTime when(QDate(2009, 5, 31), QTime(8, 30, 15));
    QVERIFY(WriteIniFile(file, QStringLiteral("S"), QStringLiteral("Int"), -12));
    QVERIFY(WriteIniFile(file, QStringLiteral("S"), QStringLiteral("Text"), QStringLiteral("a=b")));
    QVERIFY(WriteIniFile(file, QStringLiteral("S"), QStringLiteral("Bool"), true));
    QVERIFY(WriteIniFile(file, QStringLiteral("S"), QStringLiteral("Real"), 0.1));
    QVERIFY(WriteIniFile(file, QStringLiteral("S"), QStringLiteral("When"), when));

    QCOMPARE(ReadIniFile(file, QStringLiteral("S"), QStringLiteral("Int"), 0), -12);
    QCOMPARE(ReadIniFile(file, QStringLiteral("S"), QStringLiteral("Text"), QString()), QStringLiteral("a=b"));
    QCOMPARE(ReadIniFile(file, QStringLiteral("S"), QStringLiteral("Bool"), false), true);
    // A Boolean is stored as an integer.
    QCOMPARE(ReadIniFile(file, QStringLiteral("S"), QStringLiteral("Bool"), 0), 1);
    QCOMPARE(ReadIniFile(file, QStringLiteral("S"), QStringLiteral("Real"), 0.0), 0.1);
    QCOMPARE(ReadIniFile(file, QStringLiteral("S"), QStringLiteral("When"), QDateTime()), when);

    // A file in a folder that cannot exist is refused, not half-written.
    const QString blocker = sandbox.writeFile(QStringLiteral("blocker"), "x");
    QVERIFY(!WriteIniFile(blocker + QStringLiteral("/x.ini"), QStringLiteral("S"), QStringLiteral("K"), 1));
}

// ---- registry store -------------------------------------------------------------

void TstSettingsIo::regReadStringOnMissingKeyCreatesIt()
{
    testkit::Sandbox sandbox;
    settings::SettingsStore &store = settings::SettingsStore::global();
    const QString key = QStringLiteral("SOFTWARE\\Tallyra\\Missing");
    QVERIFY(!store.keyExists(Root::LocalMachine, key));

    const QVariant v = Reg_Read(Root::LocalMachine, key, QStringLiteral("Version"), QStringLiteral("S"));
    QCOMPARE(v.typeId(), int(QMetaType::QString));
    QCOMPARE(v.toString(), QString());
    QVERIFY(store.keyExists(Root::LocalMachine, key));
    QVERIFY(!store.valueExists(Root::LocalMachine, key, QStringLiteral("Version")));

    // The key was written to the store's file, not only kept in memory.
    settings::SettingsStore fresh(sandbox.settingsFile());
    QVERIFY(fresh.keyExists(Root::LocalMachine, key));
}

void TstSettingsIo::regReadKinds()
{
    testkit::Sandbox sandbox;
    settings::SettingsStore &store = settings::SettingsStore::global();
    const QString key = QStringLiteral("SOFTWARE\\Tallyra");
    store.writeString(Root::LocalMachine, key, QStringLiteral("Version"), QStringLiteral("1.0.2"));
    store.writeDouble(Root::LocalMachine, key, QStringLiteral("Rate"), 2.5);

    QCOMPARE(Reg_Read(Root::LocalMachine, key, QStringLiteral("Version"), QStringLiteral("S")).toString(),
             QStringLiteral("1.0.2"));
    // Key paths and value names are found without regard to case.
    QCOMPARE(Reg_Read(Root::LocalMachine, QStringLiteral("software\\TALLYRA"), QStringLiteral("version"),
                      QStringLiteral("S")).toString(),
             QStringLiteral("1.0.2"));
    const QVariant d = Reg_Read(Root::LocalMachine, key, QStringLiteral("Rate"), QStringLiteral("D"));
    QCOMPARE(d.typeId(), int(QMetaType::Double));
    QCOMPARE(d.toDouble(), 2.5);

    // Any other kind answers the empty text, whatever the value holds.
    for (const QString &kind : {QStringLiteral("I"), QStringLiteral("s"), QStringLiteral("d"), QString()}) {
        const QVariant other = Reg_Read(Root::LocalMachine, key, QStringLiteral("Version"), kind);
        QCOMPARE(other.typeId(), int(QMetaType::QString));
        QCOMPARE(other.toString(), QString());
    }
}

void TstSettingsIo::regWriteByKind()
{
    testkit::Sandbox sandbox;
    settings::SettingsStore &store = settings::SettingsStore::global();
    const QString key = QStringLiteral("SOFTWARE\\NV\\New\\Deep");
    Reg_Write(Root::LocalMachine, key, QStringLiteral("IsAdmin"), QVariant(1));
    Reg_Write(Root::LocalMachine, key, QStringLiteral("Rate"), QVariant(0.75));
    Reg_Write(Root::LocalMachine, key, QStringLiteral("BindCsb"), QVariant(QStringLiteral("是")));

    QVERIFY(store.keyExists(Root::LocalMachine, key));
    const QVariant i = store.read(Root::LocalMachine, key, QStringLiteral("IsAdmin"));
    QCOMPARE(i.typeId(), int(QMetaType::LongLong));
    QCOMPARE(i.toLongLong(), 1);
    const QVariant d = store.read(Root::LocalMachine, key, QStringLiteral("Rate"));
    QCOMPARE(d.typeId(), int(QMetaType::Double));
    QCOMPARE(d.toDouble(), 0.75);
    const QVariant s = store.read(Root::LocalMachine, key, QStringLiteral("BindCsb"));
    QCOMPARE(s.typeId(), int(QMetaType::QString));
    QCOMPARE(s.toString(), QStringLiteral("是"));

    QCOMPARE(Reg_Read(Root::LocalMachine, key, QStringLiteral("Rate"), QStringLiteral("D")).toDouble(), 0.75);
    QCOMPARE(Reg_Read(Root::LocalMachine, key, QStringLiteral("BindCsb"), QStringLiteral("S")).toString(),
             QStringLiteral("是"));

    // What was written survives a fresh reading of the store's file.
    settings::SettingsStore fresh(sandbox.settingsFile());
    QCOMPARE(fresh.readString(Root::LocalMachine, key, QStringLiteral("BindCsb")), QStringLiteral("是"));
    QCOMPARE(fresh.read(Root::LocalMachine, key, QStringLiteral("Rate")).toDouble(), 0.75);
    QCOMPARE(fresh.read(Root::LocalMachine, key, QStringLiteral("IsAdmin")).toLongLong(), 1);
}

void TstSettingsIo::regWriteOtherKindsWriteNothing_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::newRow("Boolean") << QVariant(true);
    QTest::newRow("date") << QVariant(QDate(2008, 1, 1));
    QTest::newRow("unassigned") << QVariant();
    QTest::newRow("bytes") << QVariant(QByteArray("x"));
}

void TstSettingsIo::regWriteOtherKindsWriteNothing()
{
    QFETCH(QVariant, value);
    testkit::Sandbox sandbox;
    settings::SettingsStore &store = settings::SettingsStore::global();
    const QString key = QStringLiteral("SOFTWARE\\TaxDesk\\Probe");
    Reg_Write(Root::LocalMachine, key, QStringLiteral("Value"), value);
    QVERIFY(!store.valueExists(Root::LocalMachine, key, QStringLiteral("Value")));
}

void TstSettingsIo::regWriteRefused()
{
    testkit::Sandbox sandbox;
    RefusingStore refusing(sandbox);
    QVERIFY_THROWS_EXCEPTION(settings::SettingsError,
                             Reg_Write(Root::LocalMachine, QStringLiteral("SOFTWARE\\Tallyra"),
                                       QStringLiteral("Version"), QVariant(QStringLiteral("1.0"))));
    QVERIFY_THROWS_EXCEPTION(settings::SettingsError,
                             Reg_Write(Root::CurrentUser, QStringLiteral("SOFTWARE\\Tallyra"),
                                       QStringLiteral("Count"), QVariant(3)));
}

void TstSettingsIo::regOnAFileWithABadLine()
{
    // Reading a key that does not exist creates it, which rewrites the file:
    // a file with a line that cannot be read must come out of that untouched,
    // and a write must say which line is wrong.
    testkit::Sandbox sandbox;
    const QByteArray content = "Windows Registry Editor Version 5.00\n\n"
                               "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tallyra]\n"
                               "\"Version\"=\"1.0\n"
                               "\"Server\"=\"db1\"\n";
    sandbox.writeFile(QStringLiteral("settings.ini"), content);
    settings::SettingsStore::resetDefault();
    QCOMPARE(Reg_Read(Root::LocalMachine, QStringLiteral("SOFTWARE\\Tallyra"), QStringLiteral("Server"), QStringLiteral("S"))
                 .toString(),
             QStringLiteral("db1"));
    QCOMPARE(Reg_Read(Root::LocalMachine, QStringLiteral("SOFTWARE\\Missing"), QStringLiteral("x"), QStringLiteral("S"))
                 .toString(),
             QString());
    QString refusal;
    try {
        Reg_Write(Root::LocalMachine, QStringLiteral("SOFTWARE\\Tallyra"), QStringLiteral("Server"), QStringLiteral("db2"));
    } catch (const settings::SettingsError &e) {
        refusal = e.message();
    }
    QVERIFY2(refusal.contains(QStringLiteral("第 4 行")), qPrintable(refusal));
    QFile f(sandbox.settingsFile());
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), content);
}

void TstSettingsIo::regReadOnRefusingStore()
{
    // Reading still answers when the missing key cannot be created.
    testkit::Sandbox sandbox;
    RefusingStore refusing(sandbox);
    QVariant v;
    try {
        v = Reg_Read(Root::LocalMachine, QStringLiteral("SOFTWARE\\Tallyra"), QStringLiteral("Version"),
                     QStringLiteral("S"));
    } catch (const std::exception &e) {
        QFAIL(e.what());
    }
    QCOMPARE(v.toString(), QString());
}

// ---- files ---------------------------------------------------------------------

void TstSettingsIo::copyFiles()
{
    testkit::Sandbox sandbox;
    QByteArray content("first line\r\n");
    content.append('\0');
    content.append(QByteArray(100000, 'x'));   // larger than one read
    content.append("\xd6\xd0\xb9\xfa");
    const QString source = sandbox.writeFile(QStringLiteral("src/data.bin"), content);

    for (auto copy : {&CopyFile1, &CopyFile2}) {
        // A fresh target is created; a longer existing one is replaced, not overlaid.
        const QString fresh = sandbox.root() + QStringLiteral("/fresh.bin");
        QFile::remove(fresh);
        QVERIFY(copy(source, fresh));
        QCOMPARE(readAll(fresh), content);

        const QString existing = sandbox.writeFile(QStringLiteral("existing.bin"), QByteArray(200000, 'y'));
        QVERIFY(copy(source, existing));
        QCOMPARE(readAll(existing), content);
    }
}

void TstSettingsIo::copyFileMissingSource()
{
    testkit::Sandbox sandbox;
    const QString target = sandbox.writeFile(QStringLiteral("keep.txt"), "keep");
    const QString missing = sandbox.root() + QStringLiteral("/none.txt");
    QVERIFY(!CopyFile1(missing, target));
    QVERIFY(!CopyFile2(missing, target));
    QCOMPARE(readAll(target), QByteArray("keep"));
}

void TstSettingsIo::searchFile_data()
{
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("extension") << "*.txt" << QStringList{".hidden.txt", "b.txt", "report.txt"};
    QTest::newRow("extension in capitals") << "*.TXT" << QStringList{".hidden.txt", "b.txt", "report.txt"};
    QTest::newRow("star-dot-star takes names without a dot") << "*.*"
        << QStringList{".hidden.txt", "b.txt", "data.bin", "noext", "report.txt"};
    QTest::newRow("star") << "*" << QStringList{".hidden.txt", "b.txt", "data.bin", "noext", "report.txt"};
    QTest::newRow("any extension of one name") << "noext.*" << QStringList{"noext"};
    QTest::newRow("prefix with any extension") << "r*.*" << QStringList{"report.txt"};
    QTest::newRow("question mark") << "data.b?n" << QStringList{"data.bin"};
    QTest::newRow("exact name, other case") << "REPORT.txt" << QStringList{"report.txt"};
    QTest::newRow("nothing matches") << "*.xls" << QStringList{};
}

void TstSettingsIo::searchFile()
{
    QFETCH(QString, mask);
    QFETCH(QStringList, expected);
    testkit::Sandbox sandbox;
    const QString folder = sandbox.root() + QStringLiteral("/search");
    sandbox.writeFile(QStringLiteral("search/Report.TXT"), "r");
    sandbox.writeFile(QStringLiteral("search/b.txt"), "b");
    sandbox.writeFile(QStringLiteral("search/data.bin"), "d");
    sandbox.writeFile(QStringLiteral("search/noext"), "n");
    sandbox.writeFile(QStringLiteral("search/.hidden.txt"), "h");
    // Folders are never listed, even when their names match.
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/folder.txt")));
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/plainfolder")));

    const std::optional<QStringList> found = SearchFile(folder, mask);
    QVERIFY(found.has_value());
    QCOMPARE(sorted(*found), expected);
    // The folder may also be given with its closing separator.
    const std::optional<QStringList> again = SearchFile(folder + QLatin1Char('/'), mask);
    QVERIFY(again.has_value());
    QCOMPARE(sorted(*again), expected);
}

void TstSettingsIo::searchFileBlankMask()
{
    testkit::Sandbox sandbox;
    sandbox.writeFile(QStringLiteral("search/a.txt"), "a");
    const QString folder = sandbox.root() + QStringLiteral("/search");
    QVERIFY(!SearchFile(folder, QString()).has_value());
    QVERIFY(!SearchFile(folder, QStringLiteral("   ")).has_value());
    // A folder that does not exist gives an empty list, not nothing.
    const std::optional<QStringList> none = SearchFile(sandbox.root() + QStringLiteral("/absent"), QStringLiteral("*.*"));
    QVERIFY(none.has_value());
    QVERIFY(none->isEmpty());
}

void TstSettingsIo::copyFileMore()
{
    testkit::Sandbox sandbox;
    sandbox.writeFile(QStringLiteral("src/Report.TXT"), "report");
    sandbox.writeFile(QStringLiteral("src/b.txt"), "bee");
    sandbox.writeFile(QStringLiteral("src/c.bin"), "sea");
    const QString target = sandbox.root() + QStringLiteral("/out/deep/er");

    CopyFile_more(sandbox.root() + QStringLiteral("/src"), QStringLiteral("*.txt"), target);
    TESTKIT_VERIFY_BOXES(sandbox);
    QVERIFY(sandbox.boxes.shown().isEmpty());
    // Files keep their real names in the target, capitals included.
    QCOMPARE(sorted(QDir(target).entryList(QDir::Files)), (QStringList{"Report.TXT", "b.txt"}));
    QCOMPARE(readAll(target + QStringLiteral("/Report.TXT")), QByteArray("report"));
    QCOMPARE(readAll(target + QStringLiteral("/b.txt")), QByteArray("bee"));

    // Copying again overwrites what is there.
    sandbox.writeFile(QStringLiteral("out/deep/er/b.txt"), "an older and longer copy");
    CopyFile_more(sandbox.root() + QStringLiteral("/src"), QStringLiteral("b.txt"), target);
    QCOMPARE(readAll(target + QStringLiteral("/b.txt")), QByteArray("bee"));
    TESTKIT_VERIFY_BOXES(sandbox);
}

void TstSettingsIo::copyFileMoreTargetCannotBeCreated()
{
    testkit::Sandbox sandbox;
    sandbox.writeFile(QStringLiteral("src/a.txt"), "a");
    const QString blocker = sandbox.writeFile(QStringLiteral("blocker"), "a regular file");
    sandbox.boxes.expect(QStringLiteral("创建目录失败！"));

    CopyFile_more(sandbox.root() + QStringLiteral("/src"), QStringLiteral("*.*"), blocker + QStringLiteral("/sub"));

    TESTKIT_VERIFY_BOXES(sandbox);
    QCOMPARE(sandbox.boxes.shown().size(), 1);
    const desk::BoxRequest &r = sandbox.boxes.shown().first().request;
    QCOMPARE(r.text, QStringLiteral("创建目录失败！"));
    QCOMPARE(r.caption, QStringLiteral("提示"));
    QCOMPARE(r.icon, desk::BoxIcon::Question);
    QCOMPARE(readAll(blocker), QByteArray("a regular file"));
    QVERIFY(!QFileInfo::exists(blocker + QStringLiteral("/sub/a.txt")));
}

// ---- dates and components ---------------------------------------------------------

void TstSettingsIo::monthDays_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QDate>("first");
    QTest::addColumn<QDate>("last");
    QTest::newRow("December") << QDate(2008, 12, 15) << QDate(2008, 12, 1) << QDate(2008, 12, 31);
    QTest::newRow("February, leap year") << QDate(2008, 2, 10) << QDate(2008, 2, 1) << QDate(2008, 2, 29);
    QTest::newRow("February, common year") << QDate(2009, 2, 28) << QDate(2009, 2, 1) << QDate(2009, 2, 28);
    QTest::newRow("February 2000, leap century") << QDate(2000, 2, 1) << QDate(2000, 2, 1) << QDate(2000, 2, 29);
    QTest::newRow("February 1900, not leap") << QDate(1900, 2, 5) << QDate(1900, 2, 1) << QDate(1900, 2, 28);
    QTest::newRow("thirty days") << QDate(2008, 4, 30) << QDate(2008, 4, 1) << QDate(2008, 4, 30);
    QTest::newRow("January") << QDate(2009, 1, 1) << QDate(2009, 1, 1) << QDate(2009, 1, 31);
}

void TstSettingsIo::monthDays()
{
    QFETCH(QDate, date);
    QFETCH(QDate, first);
    QFETCH(QDate, last);
    QCOMPARE(First_Day(date), first);
    QCOMPARE(Last_Day(date), last);
}

void TstSettingsIo::componentRoundTrip()
{
    const QString cls = QStringLiteral("ProbeComponent");
    RegisterFormClass(cls, [] { return new ProbeComponent; });
    const auto cleanup = qScopeGuard([&] { UnRegisterFormClass(cls); });

    ProbeComponent original;
    original.setObjectName(QStringLiteral("Probe1"));
    original.setCaption(QStringLiteral("纳税人's 名称"));
    original.setRows(12);
    original.setActive(true);
    original.setRate(0.25);

    const QString text = ComponentToString(&original);
    QVERIFY(!text.isEmpty());
    std::unique_ptr<QObject> copy(StringToComponent(text));
    QVERIFY(copy);
    auto *probe = qobject_cast<ProbeComponent *>(copy.get());
    QVERIFY(probe);
    QCOMPARE(probe->objectName(), original.objectName());
    QCOMPARE(probe->caption(), original.caption());
    QCOMPARE(probe->rows(), original.rows());
    QCOMPARE(probe->active(), original.active());
    QCOMPARE(probe->rate(), original.rate());

    QVERIFY_THROWS_EXCEPTION(std::runtime_error, StringToComponent(QStringLiteral("nonsense")));
}

QTEST_MAIN(TstSettingsIo)
#include "tst_settingsio.moc"
