#pragma once
// A small, fixed tax-service tree for the tests of the browser's workings
// (tree modes, law lists, search, pages): categories 29-33, 41-43, 51, 61-63,
// eight notes, three answers and eight laws (3008 repeats the document
// number of 3002, so a list of one row per number has something to fold).
// The tests load it in place of the shipped content, inside their
// transaction, so that what they check does not move when the content is
// edited; the shipped content has tests of its own.

#include "sqlconnection.h"

#include <QString>
#include <QStringList>

namespace servicefixture {

inline const char *const kTree = R"sql(
insert into ZOVO_SSFW(id,parentid,MC,xh,IsMx,lx,YXBZ,BT,ZH,FWRQ,FWDW,nd,GdsBZ) values (29,0,'纳税申报辅导实务',1,0,1,1,'纳税申报辅导实务','','','',0,0);
insert into ZOVO_SSFW(id,parentid,MC,xh,IsMx,lx,YXBZ,BT,ZH,FWRQ,FWDW,nd,GdsBZ) values (30,0,'汇算清缴实务问答',2,0,2,1,'汇算清缴实务问答','','','',0,0);
insert into ZOVO_SSFW(id,parentid,MC,xh,IsMx,lx,YXBZ,BT,ZH,FWRQ,FWDW,nd,GdsBZ) values (31,0,'税收法规',3,0,3,1,'税收法规','','','',0,0);
insert into ZOVO_SSFW(id,parentid,MC,xh,IsMx,lx,YXBZ,BT,ZH,FWRQ,FWDW,nd,GdsBZ) values (32,31,'国税法规',1,0,3,1,'国税法规','','','',0,0);
insert into ZOVO_SSFW(id,parentid,MC,xh,IsMx,lx,YXBZ,BT,ZH,FWRQ,FWDW,nd,GdsBZ) values (33,31,'地税法规',2,0,3,1,'地税法规','','','',0,0);
insert into ZOVO_SSFW(id,parentid,MC,xh,IsMx,lx,YXBZ,BT,ZH,FWRQ,FWDW,nd,GdsBZ) values (41,29,'主表及附表填报',1,0,1,1,'主表及附表填报','','','',0,0);
insert into ZOVO_SSFW(id,parentid,MC,xh,IsMx,lx,YXBZ,BT,ZH,FWRQ,FWDW,nd,GdsBZ) values (42,29,'常见纳税调整',2,0,1,1,'常见纳税调整','','','',0,0);
insert into ZOVO_SSFW(id,parentid,MC,xh,IsMx,lx,YXBZ,BT,ZH,FWRQ,FWDW,nd,GdsBZ) values (43,29,'税收优惠',3,0,1,1,'税收优惠','','','',0,0);
insert into ZOVO_SSFW(id,parentid,MC,xh,IsMx,lx,YXBZ,BT,ZH,FWRQ,FWDW,nd,GdsBZ) values (51,30,'申报常见问题',1,0,2,1,'申报常见问题','','','',0,0);
insert into ZOVO_SSFW(id,parentid,MC,xh,IsMx,lx,YXBZ,BT,ZH,FWRQ,FWDW,nd,GdsBZ) values (61,31,'法律和行政法规',3,0,3,1,'法律和行政法规','','','',0,0);
insert into ZOVO_SSFW(id,parentid,MC,xh,IsMx,lx,YXBZ,BT,ZH,FWRQ,FWDW,nd,GdsBZ) values (62,31,'申报和征收管理',4,0,3,1,'申报和征收管理','','','',0,0);
insert into ZOVO_SSFW(id,parentid,MC,xh,IsMx,lx,YXBZ,BT,ZH,FWRQ,FWDW,nd,GdsBZ) values (63,31,'税前扣除和税收优惠',5,0,3,1,'税前扣除和税收优惠','','','',0,0);
insert into ZOVO_SSFW(id,parentid,MC,xh,IsMx,lx,YXBZ,BT,ZH,FWRQ,FWDW,nd,GdsBZ) values (1001,41,'主表的结构',1,1,1,1,'年度纳税申报表主表的结构','','','',0,0);
insert into ZOVO_SSFW(id,parentid,MC,xh,IsMx,lx,YXBZ,BT,ZH,FWRQ,FWDW,nd,GdsBZ) values (1002,41,'附表三 纳税调整项目明细表',2,1,1,1,'附表三《纳税调整项目明细表》的填法','','','',0,0);
insert into ZOVO_SSFW(id,parentid,MC,xh,IsMx,lx,YXBZ,BT,ZH,FWRQ,FWDW,nd,GdsBZ) values (1003,42,'业务招待费',1,1,1,1,'业务招待费的扣除限额','','','',0,0);
insert into ZOVO_SSFW(id,parentid,MC,xh,IsMx,lx,YXBZ,BT,ZH,FWRQ,FWDW,nd,GdsBZ) values (1004,42,'广告费和业务宣传费',2,1,1,1,'广告费和业务宣传费的扣除','','','',0,0);
insert into ZOVO_SSFW(id,parentid,MC,xh,IsMx,lx,YXBZ,BT,ZH,FWRQ,FWDW,nd,GdsBZ) values (1005,42,'固定资产折旧年限',3,1,1,1,'固定资产计算折旧的最低年限','','','',0,0);
insert into ZOVO_SSFW(id,parentid,MC,xh,IsMx,lx,YXBZ,BT,ZH,FWRQ,FWDW,nd,GdsBZ) values (1006,42,'亏损弥补',4,1,1,1,'以前年度亏损的弥补','','','',0,0);
insert into ZOVO_SSFW(id,parentid,MC,xh,IsMx,lx,YXBZ,BT,ZH,FWRQ,FWDW,nd,GdsBZ) values (1007,43,'小型微利企业',1,1,1,1,'小型微利企业的条件和税率','','','',0,0);
insert into ZOVO_SSFW(id,parentid,MC,xh,IsMx,lx,YXBZ,BT,ZH,FWRQ,FWDW,nd,GdsBZ) values (1008,43,'高新技术企业',2,1,1,1,'高新技术企业的优惠税率','','','',0,0);
insert into ZOVO_SSFW(id,parentid,MC,xh,IsMx,lx,YXBZ,BT,ZH,FWRQ,FWDW,nd,GdsBZ) values (2101,51,'亏损企业要不要年度申报',1,1,2,1,'亏损企业还需要办理年度申报吗？','','','',0,0);
insert into ZOVO_SSFW(id,parentid,MC,xh,IsMx,lx,YXBZ,BT,ZH,FWRQ,FWDW,nd,GdsBZ) values (2102,51,'年度申报的期限',2,1,2,1,'年度申报的期限是什么时候？','','','',0,0);
insert into ZOVO_SSFW(id,parentid,MC,xh,IsMx,lx,YXBZ,BT,ZH,FWRQ,FWDW,nd,GdsBZ) values (2103,51,'职工福利费等三项经费',3,1,2,1,'职工福利费、工会经费和职工教育经费怎样扣除？','','','',0,0);
insert into ZOVO_SSFW(id,parentid,MC,xh,IsMx,lx,YXBZ,BT,ZH,FWRQ,FWDW,nd,GdsBZ) values (3001,61,'中华人民共和国企业所得税法',1,1,3,1,'中华人民共和国企业所得税法','中华人民共和国主席令第63号','2007-03-16','全国人民代表大会',2007,3);
insert into ZOVO_SSFW(id,parentid,MC,xh,IsMx,lx,YXBZ,BT,ZH,FWRQ,FWDW,nd,GdsBZ) values (3002,61,'中华人民共和国企业所得税法实施条例',2,1,3,1,'中华人民共和国企业所得税法实施条例','国务院令第512号','2007-12-06','国务院',2007,3);
insert into ZOVO_SSFW(id,parentid,MC,xh,IsMx,lx,YXBZ,BT,ZH,FWRQ,FWDW,nd,GdsBZ) values (3003,62,'关于印发《中华人民共和国企业所得税年度纳税申报表》的通知',1,1,3,1,'关于印发《中华人民共和国企业所得税年度纳税申报表》的通知','国税发〔2008〕101号','2008-10-30','国家税务总局',2008,1);
insert into ZOVO_SSFW(id,parentid,MC,xh,IsMx,lx,YXBZ,BT,ZH,FWRQ,FWDW,nd,GdsBZ) values (3004,62,'关于印发《企业所得税汇算清缴管理办法》的通知',2,1,3,1,'关于印发《企业所得税汇算清缴管理办法》的通知','国税发〔2009〕79号','2009-04-16','国家税务总局',2009,1);
insert into ZOVO_SSFW(id,parentid,MC,xh,IsMx,lx,YXBZ,BT,ZH,FWRQ,FWDW,nd,GdsBZ) values (3005,63,'关于执行企业所得税优惠政策若干问题的通知',1,1,3,1,'关于执行企业所得税优惠政策若干问题的通知','财税〔2009〕69号','2009-04-24','财政部 国家税务总局',2009,3);
insert into ZOVO_SSFW(id,parentid,MC,xh,IsMx,lx,YXBZ,BT,ZH,FWRQ,FWDW,nd,GdsBZ) values (3006,63,'关于小型微利企业有关企业所得税政策的通知',2,1,3,1,'关于小型微利企业有关企业所得税政策的通知','财税〔2009〕133号','2009-12-02','财政部 国家税务总局',2009,3);
insert into ZOVO_SSFW(id,parentid,MC,xh,IsMx,lx,YXBZ,BT,ZH,FWRQ,FWDW,nd,GdsBZ) values (3007,63,'关于部分行业广告费和业务宣传费税前扣除政策的通知',3,1,3,1,'关于部分行业广告费和业务宣传费税前扣除政策的通知','财税〔2009〕72号','2009-07-31','财政部 国家税务总局',2009,3);
insert into ZOVO_SSFW(id,parentid,MC,xh,IsMx,lx,YXBZ,BT,ZH,FWRQ,FWDW,nd,GdsBZ) values (3008,63,'中华人民共和国企业所得税法实施条例',4,1,3,1,'中华人民共和国企业所得税法实施条例','国务院令第512号','2007-12-06','国务院',2007,3);
insert into ZOVO_SSFWMX(id,xh,nr) values (1001,1,'（示例）主表分为利润总额计算、应纳税所得额计算、应纳税额计算和附列资料四个部分。' || ?);
insert into ZOVO_SSFWMX(id,xh,nr) values (1001,2,'利润总额部分的数字主要来自附表一、附表二和财务报表；纳税调整的数字来自附表三。');
insert into ZOVO_SSFWMX(id,xh,nr) values (1002,1,'（示例）附表三按收入类、扣除类、资产类、准备金等类别列示调整项目。' || ?);
insert into ZOVO_SSFWMX(id,xh,nr) values (1002,2,'账载金额填会计核算的数字，税收金额填按税法计算的数字，两者的差额填入调增金额或调减金额。');
insert into ZOVO_SSFWMX(id,xh,nr) values (1003,1,'（示例）业务招待费按发生额的60%扣除，但最高不得超过当年销售（营业）收入的5‰（实施条例第四十三条）。' || ?);
insert into ZOVO_SSFWMX(id,xh,nr) values (1003,2,'超过限额的部分在附表三调增，不得结转以后年度。');
insert into ZOVO_SSFWMX(id,xh,nr) values (1004,1,'（示例）不超过当年销售（营业）收入15%的部分准予扣除；超过部分准予结转以后纳税年度扣除（实施条例第四十四条）。' || ?);
insert into ZOVO_SSFWMX(id,xh,nr) values (1004,2,'计算过程填在附表八，结果转入附表三。');
insert into ZOVO_SSFWMX(id,xh,nr) values (1005,1,'（示例）实施条例第六十条规定的最低年限：' || ?);
insert into ZOVO_SSFWMX(id,xh,nr) values (1005,2,'    房屋、建筑物 20年；' || ?);
insert into ZOVO_SSFWMX(id,xh,nr) values (1005,3,'    飞机、火车、轮船、机器、机械和其他生产设备 10年；' || ?);
insert into ZOVO_SSFWMX(id,xh,nr) values (1005,4,'    与生产经营活动有关的器具、工具、家具等 5年；' || ?);
insert into ZOVO_SSFWMX(id,xh,nr) values (1005,5,'    飞机、火车、轮船以外的运输工具 4年；' || ?);
insert into ZOVO_SSFWMX(id,xh,nr) values (1005,6,'    电子设备 3年。' || ?);
insert into ZOVO_SSFWMX(id,xh,nr) values (1005,7,'会计折旧年限短于上述年限的，差额在附表九调整。');
insert into ZOVO_SSFWMX(id,xh,nr) values (1006,1,'（示例）纳税年度发生的亏损准予向以后年度结转，用以后年度的所得弥补，但结转年限最长不得超过五年（企业所得税法第十八条）。' || ?);
insert into ZOVO_SSFWMX(id,xh,nr) values (1006,2,'弥补情况填在附表四，结果转入主表第24行。');
insert into ZOVO_SSFWMX(id,xh,nr) values (1007,1,'（示例）符合条件的小型微利企业减按20%的税率征收企业所得税（企业所得税法第二十八条）。' || ?);
insert into ZOVO_SSFWMX(id,xh,nr) values (1007,2,'条件（实施条例第九十二条）：工业企业年度应纳税所得额不超过30万元、从业人数不超过100人、资产总额不超过3000万元；其他企业不超过30万元、80人、1000万元。');
insert into ZOVO_SSFWMX(id,xh,nr) values (1008,1,'（示例）国家需要重点扶持的高新技术企业减按15%的税率征收企业所得税（企业所得税法第二十八条）。' || ?);
insert into ZOVO_SSFWMX(id,xh,nr) values (1008,2,'减免的税额填在附表五。');
insert into ZOVO_SSFWMX(id,xh,nr) values (2101,1,'（示例）需要。企业在纳税年度内无论盈利或者亏损，都应当按期报送年度企业所得税纳税申报表（实施条例第一百二十九条）。');
insert into ZOVO_SSFWMX(id,xh,nr) values (2102,1,'（示例）企业应当自年度终了之日起五个月内报送年度企业所得税纳税申报表，并汇算清缴，结清应缴应退税款（企业所得税法第五十四条）。');
insert into ZOVO_SSFWMX(id,xh,nr) values (2103,1,'（示例）职工福利费不超过工资薪金总额14%的部分准予扣除（实施条例第四十条）；' || ?);
insert into ZOVO_SSFWMX(id,xh,nr) values (2103,2,'工会经费不超过2%的部分准予扣除（第四十一条）；' || ?);
insert into ZOVO_SSFWMX(id,xh,nr) values (2103,3,'职工教育经费不超过2.5%的部分准予扣除，超过部分准予结转以后年度扣除（第四十二条）。');
insert into ZOVO_SSFWMX(id,xh,nr) values (3001,1,'（摘要示例）规定企业所得税的纳税人、25%的税率、应纳税所得额的计算、应纳税额、税收优惠、源泉扣缴、特别纳税调整和征收管理，自2008年1月1日起施行。');
insert into ZOVO_SSFWMX(id,xh,nr) values (3002,1,'（摘要示例）对企业所得税法的各项规定作出具体解释，包括收入的确认、各项扣除的范围和标准、资产的税务处理和税收优惠的条件。');
insert into ZOVO_SSFWMX(id,xh,nr) values (3003,1,'（摘要示例）发布2008年度起使用的年度纳税申报表（主表和十一张附表）及其填报说明。');
insert into ZOVO_SSFWMX(id,xh,nr) values (3004,1,'（摘要示例）规定汇算清缴的范围、期限、纳税人应报送的资料和税务机关的管理要求。');
insert into ZOVO_SSFWMX(id,xh,nr) values (3005,1,'（摘要示例）明确执行税收优惠时的若干具体问题，其中包括过渡优惠与新税法优惠不得叠加享受。');
insert into ZOVO_SSFWMX(id,xh,nr) values (3006,1,'（摘要示例）2010年对年应纳税所得额低于3万元（含）的小型微利企业，其所得减按50%计入应纳税所得额，按20%的税率缴纳企业所得税。');
insert into ZOVO_SSFWMX(id,xh,nr) values (3007,1,'（摘要示例）化妆品制造、医药制造和饮料制造（不含酒类制造）企业的广告费和业务宣传费，不超过当年销售（营业）收入30%的部分准予扣除。');
insert into ZOVO_SSFWMX(id,xh,nr) values (3008,1,'（摘要示例）第四十条至第四十四条规定职工福利费、工会经费、职工教育经费、业务招待费和广告费的扣除标准。');
)sql";

// Replaces the tree and its lines by the fixture (inside the caller's transaction).
// A line ending in "|| ?" gets the carriage return the content's lines end
// with, bound (the engines name the function that makes one differently).
inline void load(sqlsrv::SqlConnection &conn)
{
    conn.exec(QStringLiteral("delete from ZOVO_SSFWMX"));
    conn.exec(QStringLiteral("delete from ZOVO_SSFW"));
    for (const QString &line : QString::fromUtf8(kTree).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QString sql = line.trimmed();
        conn.exec(sql, sql.endsWith(QLatin1String("|| ?);")) ? QVariantList{QStringLiteral("\r")} : QVariantList{});
    }
}

} // namespace servicefixture
