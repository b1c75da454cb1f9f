// Firms whose figures come from their books, worked out by hand
// (accounting/tests/cases/*.txt, the working is in each file): the account
// set of the case is imported through 财务数据导入 as a person does it, the
// figures the books cannot give are typed into the workbench, the workbench
// pages work the rest out, and every expected line, to the main table, must
// match to the cent. Then: every item the books feed reaches a line a person
// types into, on a page that shows the fetch panel, and the panel there
// fetches the figure again.

#include "accountset.h"
#include "boardkit.h"
#include "bookimport.h"
#include "frm_sds_cwimport.h"
#include "frm_sds_nssb.h"
#include "mainwindow.h"
#include "returncells.h"
#include "sheetcontrol.h"
#include "settlecalc.h"
#include "shellapp.h"
#include "shelltestkit.h"
#include "workedcase.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QPlainTextEdit>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QtTest>

using namespace core;
using namespace wbtest;
using namespace workedcase;

namespace {

QString bookCasesDir()
{
    return qEnvironmentVariable("TAXDESK_SOURCE_DIR") + QStringLiteral("/accounting/tests/cases");
}

// The account set of a case: the chart and opening balances of the firm's
// standard, named by the "set" record, changed by its "account" records
// ("account <code> <name> <direction> <category>", an account added or
// replaced: a firm's own account, another name or category), with the
// case's "voucher" records ("voucher <date> <summary> <code>=<amount> …",
// debit positive; "<code>=d<amount>" a debit and "<code>=c<amount>" a
// credit of that amount, for red ink) and its "closing" records (the
// vouchers that close the year, written the same way; a line marked "*" in
// one is other business the accountant booked in the closing voucher; a
// "|" in one divides the lines an accountant may book in one voucher or in
// two: `split` writes what follows it as a voucher of its own, otherwise it
// stays in the voucher). Open books keep of a closing record only its
// business lines. `reversed` writes each voucher's lines the other way round.
accountset::SetContents bookOf(const WorkedCase &c, int standard, bool closed, bool reversed = false,
                               bool split = false)
{
    accountset::SetContents s = accountset::small(standard, c.year);
    s.vouchers.clear();
    QHash<int, int> numbers;   // month -> last voucher number
    for (const auto &[line, words] : c.records) {
        if (words.first() == QLatin1String("set")) {
            for (const auto &[k, v] : pairs(words.mid(1))) {
                if (k == QLatin1String("code"))
                    s.code = v;
                else if (k == QLatin1String("name"))
                    s.name = v;
                else if (k == QLatin1String("database"))
                    s.database = v;
            }
        } else if (words.first() == QLatin1String("account") && words.size() == 5) {
            accountset::setAccount(s, {words.at(1), words.at(2), words.at(3).toInt(), words.at(4), 0});
        } else if ((words.first() == QLatin1String("voucher") || words.first() == QLatin1String("closing"))
                   && words.size() >= 5) {
            const bool closing = words.first() == QLatin1String("closing");
            accountset::Voucher v;
            v.date = QDate::fromString(words.at(1), QStringLiteral("yyyy-MM-dd"));
            auto book = [&] {
                if (v.lines.isEmpty())
                    return;
                v.number = ++numbers[v.date.month()];
                s.vouchers << v;
                v.lines.clear();
            };
            for (const QString &word : words.mid(3)) {
                if (word == QLatin1String("|")) {
                    if (split)
                        book();
                    continue;
                }
                const auto parts = pairs({word});
                if (parts.isEmpty())
                    continue;
                const auto &[code, amount] = parts.first();
                const bool business = code.startsWith(QLatin1Char('*'));
                if (closing && !closed && !business)
                    continue;
                const accountset::Line l = accountset::lineOf(business ? code.mid(1) : code, amount, words.at(2));
                if (reversed)
                    v.lines.prepend(l);
                else
                    v.lines.append(l);
            }
            book();
        }
    }
    return s;
}

// 财务数据导入 as a person uses it: the server typed and confirmed, the set
// picked from the list, "下一步", then "完 成". Answers whether it imported.
bool importThroughTheDialog(const QString &server, const QString &setName)
{
    QPointer<TFrm_Sds_CwImport> f = newForm<TFrm_Sds_CwImport>();
    f->show();
    f->cx_Fwq->setEditText(server);
    QTest::keyClick(f->cx_Fwq->lineEdit(), Qt::Key_Return);
    f->cx_Ztmc->setCurrentIndex(f->cx_Ztmc->findText(setName));
    QTest::mouseClick(f->btn_next, Qt::LeftButton);
    const bool imported = f->imported();
    if (imported)
        QTest::mouseClick(f->btn_finish, Qt::LeftButton);
    if (f)
        freeForm(f);
    return imported;
}

// The firm of a case set up and its books imported; empty, or what went
// wrong. The closing box is expected to lead with `lead`.
QString firmWithItsBooks(const QString &path, WorkedCase &c, int *standard, bool closed = true, bool reversed = false,
                         const QString &lead = QStringLiteral("导入成功！"), bool split = false)
{
    c = readCase(path);
    if (c.firm.isEmpty() || c.expected.isEmpty())
        return QStringLiteral("%1: no firm or no expected figure").arg(path);
    *standard = setUpFirm(c.firm, c.year);
    const accountset::SetContents book = bookOf(c, *standard, closed, reversed, split);
    const QString folder = CaseSandbox::current()->root() + QStringLiteral("/books");
    accountset::write(folder, book);
    CaseSandbox::current()->boxes.expect(lead);
    if (!importThroughTheDialog(folder, book.name))
        return QStringLiteral("%1: the set was not imported").arg(path);
    return {};
}

// The main table's lines of a case as the opened return shows them: every
// "main.N" expectation against its cell (a zero line blank, the rate as a
// percentage). The lines it checked go into *lines.
QStringList returnSheetMismatches(const WorkedCase &c, QSet<int> *lines = nullptr)
{
    TFrm_Sds_NSSB form;
    if (!returncells::openReport(form, 51101))
        return {QStringLiteral("the return did not open")};
    QStringList wrongLines;
    for (const Expectation &e : c.expected) {
        if (!e.ref.startsWith(QLatin1String("main.")))
            continue;
        bool percent = false;
        const int line = e.ref.mid(5).toInt();
        if (lines)
            lines->insert(line);
        const QString v = returncells::indicatorColumn(51101, line, e.indicator, e.column, &percent);
        int sheet = 0, row = 0, col = 0;
        if (v.isEmpty() || !returncells::cellOf(51101, line, 1, v, &sheet, &row, &col)) {
            wrongLines << QStringLiteral("%1: not printed").arg(e.ref);
            continue;
        }
        const double shown = form.sheet()->GetCellDouble(col, row, sheet) * (percent ? 100 : 1);
        if (qRound64(shown * 100) != qRound64(e.amount * 100))
            wrongLines << QStringLiteral("%1 (line %2 of the case): expected %3, shows %4")
                              .arg(e.ref)
                              .arg(e.line)
                              .arg(e.amount, 0, 'f', 2)
                              .arg(shown, 0, 'f', 2);
    }
    return wrongLines;
}

// The words the closing box leads its list of unclear vouchers with.
const QString kUnclear = QStringLiteral("以下凭证既结转损益又记录其他业务");

// Whether a case books lines of a closing voucher that an accountant may
// book in a voucher of their own ("|").
bool dividesAVoucher(const WorkedCase &c)
{
    for (const auto &[line, words] : c.records)
        if (words.first() == QLatin1String("closing") && words.contains(QStringLiteral("|")))
            return true;
    return false;
}

// What a case says of the closing box of books closed or open: its lead and
// the parts it holds ("box <when> <text>", when: all, closed or open).
std::pair<QString, QStringList> boxOfCase(const WorkedCase &c, bool closed)
{
    QString lead;
    QStringList parts;
    for (const auto &[line, words] : c.records)
        if (words.first() == QLatin1String("box") && words.size() >= 3
            && (words.at(1) == QLatin1String("all") || words.at(1) == QLatin1String(closed ? "closed" : "open"))) {
            const QString text = words.mid(2).join(QLatin1Char(' '));
            if (lead.isEmpty())
                lead = text;
            else
                parts << text;
        }
    return {lead, parts};
}

// The first item row of an indicator on the workbench's page.
int rowOfIndicator(TFrmZovoMain *form, int swzbid)
{
    const auto &rows = form->CdsSwzb->rows();
    for (int i = 0; i < rows.size(); ++i)
        if (rows.at(i).swzbid == swzbid)
            return i;
    return -1;
}

} // namespace

class TestBooksWorked : public QObject {
    Q_OBJECT

private:
    CaseSandbox cs;

private slots:
    void initTestCase() { TESTKIT_REQUIRE_ENGINE(); }
    void init() { cs.init(); }
    void cleanup() { cs.cleanup(); }

    // Books closed to 本年利润 at the year's end, as they are when the return
    // is made, and the same books before the closing vouchers: the same
    // figures, to the cent, under both standards.
    void everyLineToTheCent_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("closed");
        QTest::newRow("会计制度 closed") << bookCasesDir() + QStringLiteral("/books-kjzd.txt") << true;
        QTest::newRow("会计制度 open") << bookCasesDir() + QStringLiteral("/books-kjzd.txt") << false;
        QTest::newRow("新会计准则 closed") << bookCasesDir() + QStringLiteral("/books-xkjzz.txt") << true;
        QTest::newRow("新会计准则 open") << bookCasesDir() + QStringLiteral("/books-xkjzz.txt") << false;
    }
    void everyLineToTheCent()
    {
        QFETCH(QString, path);
        QFETCH(bool, closed);
        WorkedCase c;
        int standard = 0;
        const QString problem = firmWithItsBooks(path, c, &standard, closed);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QCOMPARE(standard, path.endsWith(QLatin1String("kjzd.txt")) ? 1 : 2);
        {
            OpenPage open;
            for (const auto &[line, words] : c.records) {
                if (words.first() != QLatin1String("input"))
                    continue;
                const QString typed = words.size() == 4
                    ? enter(open, c.year, standard, indicatorOf(words.at(1)), words.at(2).toLower(), words.at(3))
                    : QStringLiteral("not an input");
                QVERIFY2(typed.isEmpty(), qPrintable(QStringLiteral("line %1: %2").arg(line).arg(typed)));
            }
        }
        // The pages show the figures current: opening the main table works
        // out whatever is out of date.
        TFrmZovoMain *main = openWorkbench(1009, 10091);
        QCOMPARE(main->currentCategory(), QStringLiteral("10091"));
        freeForm(main);
        const QStringList wrong = mismatches(c);
        QVERIFY2(listMismatches(path, wrong),
                 qPrintable(QStringLiteral("%1 figures differ, each listed above").arg(wrong.size())));
        // Another calculation keeps every fetched figure.
        QCOMPARE(ZovoCalAll(1, c.year), QStringLiteral("ok"));
        QVERIFY(mismatches(c).isEmpty());

        // The return opened: every line of the main table stands on its sheet
        // as worked out by hand (a zero line blank, the rate as a percentage).
        QSet<int> lines;
        QStringList wrongLines = returnSheetMismatches(c, &lines);
        // The case works out every line from 1 to 40.
        for (int line = 1; line <= 40; ++line)
            if (!lines.contains(line))
                wrongLines << QStringLiteral("main.%1: not worked out in the case").arg(line);
        QVERIFY2(wrongLines.isEmpty(), qPrintable(wrongLines.join(QLatin1Char('\n'))));
    }

    // Books as accountants close them, shape by shape (cases/shapes): each
    // set imported through 财务数据导入 as a person does it, closed (in the
    // vouchers' line order, and each voucher's lines reversed) and the same
    // business left open, then calculated: the return's lines 1 to 13 are
    // those of the hand calculation in the case. The closing box says what
    // the case's "box <when> <text>" records say (when: all, closed or open;
    // the first is the box's lead), and the fetch panel under a workbench
    // page shows the import's note exactly when the box had one.
    // A case whose closing vouchers an accountant may book joined or split
    // ("|") runs both ways.
    void voucherShapes_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<bool>("reversed");
        QTest::addColumn<bool>("split");
        const QDir dir(bookCasesDir() + QStringLiteral("/shapes"));
        const QStringList files = dir.entryList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name);
        QVERIFY2(files.size() >= 6, qPrintable(QStringLiteral("voucher shapes missing in ") + dir.path()));
        for (const QString &f : files) {
            if (dividesAVoucher(readCase(dir.filePath(f)))) {
                for (const bool split : {false, true}) {
                    const char *how = split ? "split" : "joined";
                    QTest::addRow("%s closed, %s", qPrintable(f), how) << dir.filePath(f) << true << false << split;
                    QTest::addRow("%s closed, %s, lines reversed", qPrintable(f), how) << dir.filePath(f) << true << true << split;
                }
            } else {
                QTest::addRow("%s closed", qPrintable(f)) << dir.filePath(f) << true << false << false;
                QTest::addRow("%s closed, lines reversed", qPrintable(f)) << dir.filePath(f) << true << true << false;
            }
            QTest::addRow("%s open", qPrintable(f)) << dir.filePath(f) << false << false << false;
        }
    }
    void voucherShapes()
    {
        QFETCH(QString, path);
        QFETCH(bool, closed);
        QFETCH(bool, reversed);
        QFETCH(bool, split);
        const auto [lead, parts] = boxOfCase(readCase(path), closed);
        QVERIFY2(!lead.isEmpty(), "the case says nothing of the closing box");
        WorkedCase c;
        int standard = 0;
        const QString problem = firmWithItsBooks(path, c, &standard, closed, reversed, lead, split);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        const QString box = cs.sb->boxes.texts().last();
        QVERIFY2(box.startsWith(lead), qPrintable(box));
        for (const QString &part : std::as_const(parts))
            QVERIFY2(box.contains(part), qPrintable(QStringLiteral("box lacks “%1”:\n%2").arg(part, box)));
        // A voucher is called unclear only where the case says so.
        QVERIFY2(box.contains(kUnclear) == (lead.contains(kUnclear) || !parts.filter(kUnclear).isEmpty()), qPrintable(box));

        // The panel under 附表一, on the line of 销售货物.
        {
            TFrmZovoMain *form = openWorkbench(1009, 10092);
            const int row = rowOfIndicator(form, 4104);
            QVERIFY(row >= 0);
            form->DGSwzb->setCurrentIndex(form->CdsSwzb->index(row, settle::ColZzje));
            TFrm_Sds_Base *panel = form->fetchPanel();
            QVERIFY(panel);
            auto *note = panel->findChild<QPlainTextEdit *>(QStringLiteral("lb_note"));
            QVERIFY(note);
            const bool noted = box.contains(QStringLiteral("请在取数窗口中勾选"));
            QCOMPARE(!note->isHidden(), noted);
            if (noted)
                QVERIFY2(QString(box).replace(QStringLiteral("\n\n"), QStringLiteral("\n")).contains(note->toPlainText()),
                         qPrintable(note->toPlainText()));
            freeForm(form);
        }

        TFrmZovoMain *main = openWorkbench(1009, 10091);
        freeForm(main);
        const QStringList wrong = mismatches(c);
        QVERIFY2(listMismatches(path, wrong),
                 qPrintable(QStringLiteral("%1 figures differ, each listed above").arg(wrong.size())));
        QSet<int> lines;
        const QStringList wrongLines = returnSheetMismatches(c, &lines);
        QVERIFY2(wrongLines.isEmpty(), qPrintable(wrongLines.join(QLatin1Char('\n'))));
        for (int line = 1; line <= 13; ++line)
            QVERIFY2(lines.contains(line), qPrintable(QStringLiteral("main.%1: not worked out in the case").arg(line)));
    }

    // The accountant who booked lines in the closing voucher that could
    // stand in a voucher of their own ("|": 以前年度损益调整 carried to
    // 利润分配) books them apart and imports the set again into the same
    // firm, answering Yes to the overwrite: the closing box, the note the
    // fetch panel keeps and the return's lines stay exactly as they were.
    void joinedOrSplitTheSameBox_data()
    {
        QTest::addColumn<QString>("path");
        const QDir dir(bookCasesDir() + QStringLiteral("/shapes"));
        for (const QString &f : dir.entryList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name))
            if (dividesAVoucher(readCase(dir.filePath(f))))
                QTest::newRow(qPrintable(f)) << dir.filePath(f);
    }
    void joinedOrSplitTheSameBox()
    {
        QFETCH(QString, path);
        const QString lead = boxOfCase(readCase(path), true).first;
        WorkedCase c;
        int standard = 0;
        const QString problem = firmWithItsBooks(path, c, &standard, true, false, lead, false);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        const QString joinedBox = cs.sb->boxes.texts().last();
        const QString joinedNote = books::importNote(1, c.year);
        QVERIFY2(joinedBox.startsWith(lead), qPrintable(joinedBox));

        const accountset::SetContents book = bookOf(c, standard, true, false, true);
        const QString folder = CaseSandbox::current()->root() + QStringLiteral("/books");
        accountset::write(folder, book);
        cs.sb->boxes.expect(QStringLiteral("财务数据已经存在是否覆盖？"), 1);
        cs.sb->boxes.expect(lead);
        QVERIFY(importThroughTheDialog(folder, book.name));
        QCOMPARE(cs.sb->boxes.texts().last(), joinedBox);
        QCOMPARE(books::importNote(1, c.year), joinedNote);

        TFrmZovoMain *main = openWorkbench(1009, 10091);
        freeForm(main);
        const QStringList wrong = mismatches(c);
        QVERIFY2(listMismatches(path, wrong),
                 qPrintable(QStringLiteral("%1 figures differ, each listed above").arg(wrong.size())));
        const QStringList wrongLines = returnSheetMismatches(c);
        QVERIFY2(wrongLines.isEmpty(), qPrintable(wrongLines.join(QLatin1Char('\n'))));
    }

    // The home page after 财务数据导入 from the main window's menu, on the
    // dashboard and on a home board shown in a tab: the firm's 应纳税额
    // before (its revenue typed, 3,000,000.00 on 附表一 line 4: 3,000,000 x
    // 25% = 750,000.00), then, once the import said "导入成功！" and while its
    // window is still open, that figure marked out of date, and after "完 成"
    // (the calculation runs as the window closes) the case's main line 30,
    // worked out by hand, with no mark.
    void homePageAfterTheImport_data()
    {
        QTest::addColumn<int>("tab");
        QTest::newRow("首页") << 1;
        QTest::newRow("纳税申报 board") << 6;
    }
    void homePageAfterTheImport()
    {
        QFETCH(int, tab);
        shelltest::g_timedOut = false;
        const QString path = bookCasesDir() + QStringLiteral("/shapes/penalties-xkjzz.txt");
        WorkedCase c = readCase(path);
        double expected = -1;
        for (const Expectation &e : std::as_const(c.expected))
            if (e.ref == QLatin1String("main.30"))
                expected = e.amount;
        QVERIFY2(expected > 0, "the case works out no main line 30");
        const int standard = setUpFirm(c.firm, c.year);
        {
            OpenPage open;
            QCOMPARE(enter(open, c.year, standard, 4104, QStringLiteral("zzje"), QStringLiteral("3000000")), QString());
        }
        const accountset::SetContents book = bookOf(c, standard, true);
        const QString folder = CaseSandbox::current()->root() + QStringLiteral("/books");
        accountset::write(folder, book);

        shell::registerShellForms();
        const QString savedPath = GVs_Bpl_Path;
        GVs_Bpl_Path = qEnvironmentVariable("TAXDESK_PROGRAM_DIR") + QStringLiteral("/bpl/");
        GVs_Isyj = 0;
        QPointer<shell::TFrm_QyTaxHub> w = new shell::TFrm_QyTaxHub();
        struct Restore {
            QPointer<shell::TFrm_QyTaxHub> &w;
            QString path;
            ~Restore()
            {
                if (w)
                    freeForm(w);
                for (QObject *o : FormRegistry::instance().components())
                    if (auto *f = qobject_cast<TFrm_Sds_Base *>(o))
                        freeForm(f);
                shelltest::unloadAll();
                GVs_Bpl_Path = path;
            }
        } restore{w, savedPath};
        w->show();
        w->switchTab(w->tabLabel(tab));
        QLabel *shown = w->LDhtYnseValue;
        if (tab != 1) {
            TFrm_Sds_Base *board = shelltest::visibleForm("FrmTaxHub4");
            QVERIFY(board);
            shown = board->findChild<QLabel *>(QStringLiteral("LDhtYnseValue"));
        }
        QVERIFY(shown && shown->isVisible());
        QLabel *mark = hub::taxPayableMark(shown);
        QVERIFY(mark);
        QCOMPARE(shown->text(), QStringLiteral("750,000.00"));
        QVERIFY(mark->isHidden());

        // 财务数据导入 as a person uses it from the menu: the server typed and
        // confirmed, the set picked, "下一步", the box, then "完 成".
        QStringList seen;
        auto button = [](QWidget *form, const QString &text) -> QPushButton * {
            for (QPushButton *b : form->findChildren<QPushButton *>())
                if (b->text() == text && b->isVisible())
                    return b;
            return nullptr;
        };
        cs.sb->boxes.expect(QStringLiteral("导入成功！"));
        shelltest::when([] { return shelltest::visibleForm("Frm_Sds_CwImport") != nullptr; }, [&] {
            TFrm_Sds_Base *f = shelltest::visibleForm("Frm_Sds_CwImport");
            auto *server = f->findChild<QComboBox *>(QStringLiteral("cx_Fwq"));
            auto *sets = f->findChild<QComboBox *>(QStringLiteral("cx_Ztmc"));
            server->setEditText(folder);
            QTest::keyClick(server->lineEdit(), Qt::Key_Return);
            sets->setCurrentIndex(sets->findText(book.name));
            QTest::mouseClick(button(f, QStringLiteral("下一步")), Qt::LeftButton);
            // The window stays open on its second step: the figure behind it
            // is the old one, marked out of date once the import has ended.
            shelltest::when([mark] { return mark->isVisible(); }, [&, f] {
                seen << shown->text() + QStringLiteral(" marked");
                QTest::mouseClick(button(f, QStringLiteral("完 成")), Qt::LeftButton);
            }, 5000);
        });
        qobject_cast<QAction *>(hub::ownedControls(w).value(QStringLiteral("micwsjdr")))->trigger();
        QVERIFY(!shelltest::g_timedOut);
        QCOMPARE(seen, QStringList{QStringLiteral("750,000.00 marked")});
        QCOMPARE(shown->text(), QLocale(QLocale::English).toString(expected, 'f', 2));
        QVERIFY(mark->isHidden());
        QCOMPARE(ZovoCheckIsCalNstz(1, c.year), 1);
        // What the page shows is what is stored.
        QCOMPARE(value(2030, QStringLiteral("zzje")), expected);
    }

    // Every item code of the fetch templates names a column of a line a
    // person types into (no calculation step writes it) and that line sits,
    // editable in that column, on a page that shows the fetch panel, for each
    // standard with templates. A line's fetch codes name its amount columns
    // in the order its pages show them.
    void everyFetchedItemReachesATypedLine()
    {
        static const QStringList amountColumns{QStringLiteral("zzje"), QStringLiteral("ssje"), QStringLiteral("tzje"),
                                               QStringLiteral("tjje")};
        QStringList problems;
        QSqlQuery t = DMSds->Conn->exec(QStringLiteral("select distinct ItemCode, kjzd from ZOVO_DM_CWQSMX where ssnd = 2008 "
                                                       "order by ItemCode, kjzd"));
        QList<QPair<QString, int>> codes;
        while (t.next())
            codes.append({t.value(0).toString(), t.value(1).toInt()});
        QVERIFY(codes.size() >= 24);
        for (const auto &[code, standard] : codes) {
            QVariant target;
            int k = 0;
            for (k = 1; k <= 4 && !target.isValid(); ++k)
                target = scalar(QStringLiteral("select id from ZOVO_DM_SWZB where DataTypeCol%1 = ? and SyKjzd in (0, ?)").arg(k),
                                {code, standard});
            if (!target.isValid()) {
                problems << QStringLiteral("%1 (%2): no line takes it").arg(code).arg(standard);
                continue;
            }
            const QString column = amountColumns.at(k - 2);
            if (scalar(QStringLiteral("select count(*) from ZOVO_DM_CALSTEP where swzbid = ? and lower(ColName) = ? "
                                      "and nd = 2008"),
                       {target, column})
                    .toInt()
                > 0)
                problems << QStringLiteral("%1 (%2): line %3 %4 is worked out by the calculation").arg(code).arg(standard).arg(target.toInt()).arg(column);
            const int pages = scalar(QStringLiteral(
                                         "select count(*) from ZOVO_DM_SWZBFLMX i join ZOVO_DM_SWZBFL f on f.id = i.Flid "
                                         "where i.swzbid = ? and f.IsCwqs = 1 and f.Dis = 1 and f.MXLB = 1 and f.nd = 2008 "
                                         "and f.SyKjzd in (0, ?) and f.jmlx in (0, 1, 4) and coalesce(i.IsReadOnly, 0) = 0 "
                                         "and lower(f.Col) like ? and not exists (select 1 from ZOVO_DM_SWZBBYX b "
                                         "where b.swzbxlid = i.id and lower(b.ColName) = ?)"),
                                     {target, standard, QStringLiteral("dismc,") + amountColumns.mid(0, k - 1).join(QLatin1Char(',')) + QLatin1Char('%'),
                                      column})
                                  .toInt();
            if (pages == 0)
                problems << QStringLiteral("%1 (%2): line %3 %4 is on no page with the fetch panel").arg(code).arg(standard).arg(target.toInt()).arg(column);
        }
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }

    // On the page where a person sees the line, the panel lists the item's
    // rows with the figure of the books, and takes it over again after the
    // line was changed by hand.
    void panelFetchesTheLineAgain_data()
    {
        QTest::addColumn<int>("group");
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("indicator");
        QTest::addColumn<QString>("total");
        QTest::addColumn<double>("amount");
        // The figures of books-kjzd.txt.
        QTest::newRow("费用明细 advertising") << 1004 << 100442 << 1001 << "320,000.00" << 320000.0;
        QTest::newRow("费用明细 donations") << 1004 << 100442 << 3101 << "50,000.00" << 50000.0;
        QTest::newRow("固定资产折旧") << 1004 << 100413 << 3105 << "60,000.00" << 60000.0;
        QTest::newRow("附表一 line 4") << 1009 << 10092 << 4104 << "2,000,000.00" << 2000000.0;
        QTest::newRow("附表二 line 28") << 1009 << 10093 << 4228 << "16,320.00" << 16320.0;
        QTest::newRow("附表八 line 1") << 1008 << 1081 << 1001 << "320,000.00" << 320000.0;
        QTest::newRow("捐赠支出 public-welfare") << 1006 << 10063 << 3101 << "50,000.00" << 50000.0;
    }
    void panelFetchesTheLineAgain()
    {
        QFETCH(int, group);
        QFETCH(int, page);
        QFETCH(int, indicator);
        QFETCH(QString, total);
        QFETCH(double, amount);
        WorkedCase c;
        int standard = 0;
        const QString problem = firmWithItsBooks(bookCasesDir() + QStringLiteral("/books-kjzd.txt"), c, &standard);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));

        TFrmZovoMain *form = openWorkbench(group, page);
        QCOMPARE(form->currentCategory(), QString::number(page));
        const int row = rowOfIndicator(form, indicator);
        QVERIFY(row >= 0);
        form->SaveSwzb(form->CdsSwzb->rows().at(row).id, QStringLiteral("zzje"), QStringLiteral("1"));
        QCOMPARE(value(indicator, QStringLiteral("zzje")), 1.0);

        form->DGSwzb->setCurrentIndex(form->CdsSwzb->index(row, settle::ColZzje));
        TFrm_Sds_Base *panel = form->fetchPanel();
        QVERIFY(panel);
        QLineEdit *sum = panel->findChild<QLineEdit *>();
        QVERIFY(sum);
        QCOMPARE(sum->text(), total);
        QPushButton *take = nullptr;
        for (QPushButton *b : panel->findChildren<QPushButton *>())
            if (b->text() == QStringLiteral("计入当前指标"))
                take = b;
        QVERIFY(take);
        cs.sb->boxes.expect(QStringLiteral("确定把所选数据合计值：") + total + QStringLiteral(", 计入到当前指标项吗？"), 1);
        QTest::mouseClick(take, Qt::LeftButton);
        QCOMPARE(value(indicator, QStringLiteral("zzje")), amount);
        freeForm(form);
    }
};

QTEST_MAIN(TestBooksWorked)
#include "tst_booksworked.moc"
