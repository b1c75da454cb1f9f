// Shows one related-party table in its editor, for looking at it: a sandbox
// year database with firm 1 of 2008 logged in, the table given as the first
// argument (603 when none).
#include "affiliatedeals.h"
#include "affiliatefixture.h"
#include "testkit.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    testkit::Sandbox box;
    box.openYearDb(2008);
    afftest::loginFirm(QStringLiteral("广州示例贸易有限公司"));
    auto *form = core::newForm<Tfrm_AffiliateDeals>();
    form->FormCreate(form);
    form->ii_bbid = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 603;
    form->is_qysdsbblx = QStringLiteral("6");
    form->FormShow(form);
    form->setWindowState(Qt::WindowNoState);
    form->resize(1200, 760);
    form->show();
    return app.exec();
}
