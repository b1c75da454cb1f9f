// The tax-service browser at size: 5,000 practice notes and answers with three
// content lines each, and one item of 2,000 lines.
// Goals: the tree under 300 ms, a keyword search under 200 ms, the long page
// rendered and shown under 200 ms.
//
//   bench_taxservice [items]

#include "benchfirms.h"
#include "frm_ssfwpopu.h"
#include "scriptedmessages.h"
#include "servicepage.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTextBrowser>
#include <cstdio>

using namespace benchfirms;

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // A missing argument gives 5,000 items; an argument that is not a number gives 0, so only the
    // long item is added.
    const int count = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 5000;
    QTemporaryDir dir;
    if (!openScratchYearDb(dir))
        return 1;
    desk::ScriptedMessages boxes;
    boxes.allowAny();
    core::Connection &conn = *DMSds->Conn;

    // Categories of 50 items each under the practice notes and the answers.
    conn.BeginTrans();
    // Item ids run from 600000 and category ids from 500000, so 900000 stays clear of both while
    // the count is under 300,000.
    const int longItem = 900000;
    for (int i = 0; i < count; ++i) {
        const int lx = i % 2 ? 2 : 1;
        const int category = 500000 + i / 50;
        // A category row is written before the first of each 50 items; item 120, for example, goes
        // under category 500000 + 120 / 50 = 500002.
        if (i % 50 == 0)
            conn.exec(QStringLiteral("insert into ZOVO_SSFW (id, parentid, MC, xh, IsMx, lx) values (?,?,?,?,0,?)"),
                      {category, lx == 1 ? 29 : 30, QStringLiteral("类别%1").arg(category), i / 50, lx});
        const int id = 600000 + i;
        conn.exec(QStringLiteral("insert into ZOVO_SSFW (id, parentid, MC, xh, IsMx, lx, BT) values (?,?,?,?,1,?,?)"),
                  {id, category, QStringLiteral("条目%1").arg(i), i, lx, QStringLiteral("条目标题%1").arg(i)});
        // The closing number i * 7 % 1000 gives the search something to find: item 111 ends its
        // lines with 777, as does every item 1000 apart from it.
        for (int k = 1; k <= 3; ++k)
            conn.exec(QStringLiteral("insert into ZOVO_SSFWMX (id, xh, nr) values (?,?,?)"),
                      {id, k, QStringLiteral("第%1条的第%2行：应纳税所得额的计算与纳税调整 %3").arg(i).arg(k).arg(i * 7 % 1000)});
    }
    conn.exec(QStringLiteral("insert into ZOVO_SSFW (id, parentid, MC, xh, IsMx, lx, BT) values (?,29,'长',0,1,1,'长页')"),
              {longItem});
    // Each line holds <, > and &, which the page must carry through as text and not as markup.
    for (int k = 1; k <= 2000; ++k)
        conn.exec(QStringLiteral("insert into ZOVO_SSFWMX (id, xh, nr) values (?,?,?)"),
                  {longItem, k, QStringLiteral("第%1行  内容 <说明> & 附注").arg(k)});
    // One transaction around every insert, so the filling costs a single commit.
    conn.CommitTrans();

    auto *form = core::newForm<TFrm_SsfwPopu>();
    form->ii_Mode = 1;
    form->ii_ParamId = 29;

    QElapsedTimer t;
    t.start();
    form->InitTree(29, 1);
    const qint64 tree = t.elapsed();

    form->cxText->setText(QStringLiteral("调整 777"));
    t.restart();
    form->InitTree(31, 3);
    const qint64 search = t.elapsed();
    // The rows the tree shows after the search are counted as found.
    const int found = form->treeRows().size();

    t.restart();
    form->Refress(longItem);
    const qint64 page = t.elapsed();

    std::printf("tree of %d items: %lld ms (goal 300)\n", count, static_cast<long long>(tree));
    std::printf("search over %d items: %lld ms, %d found (goal 200)\n", count, static_cast<long long>(search), found);
    std::printf("page of 2000 lines: %lld ms, %d characters (goal 200)\n", static_cast<long long>(page),
                int(form->WebBrowser1->toPlainText().size()));
    core::freeForm(form);
    // Exit code 2 when any goal is missed, apart from the 1 returned when the scratch database
    // cannot be opened.
    return tree <= 300 && search <= 200 && page <= 200 ? 0 : 2;
}
