gridsheet 1
sheet name="对外支付款项情况表" cols=6 rows=40 hidezero=1 protect=0
col A width=50
col B width=230
col C width=140
col D width=160
col E width=130
col F width=120
row 1 height=34
merge A1:F1
cell A1 text="对外支付款项情况表" align=34 size=15 bold=1
cell A2 text="纳税人识别号：" align=36
cell B2 input=5 align=33
name nsrsbh B2
cell C2 text="纳税人名称：" align=36
merge D2:F2
cell D2 input=5 align=33
name nsrmc D2
row 8 height=44
cell A8 text="序号" align=34 bold=1 border=all bg=#eef2f7
cell B8 text="项目" align=34 bold=1 border=all bg=#eef2f7
cell C8 text="本年度向境外支付款项金额" align=34 bold=1 border=all bg=#eef2f7
cell D8 text="其中：向境外关联企业支付款项金额" align=34 bold=1 border=all bg=#eef2f7
cell E8 text="已扣缴企业所得税金额" align=34 bold=1 border=all bg=#eef2f7
cell F8 text="是否享受税收协定优惠" align=34 bold=1 border=all bg=#eef2f7
row 9 hidden=1
name ba1 A9
name p2 B9
name p3 C9
name p4 D9
name p5 E9
name p6 F9
cell A10 text="" border=all
cell B10 text="股息、红利" align=33 border=all input=5
cell C10 type=number fmt="#,##0.00" input=2 border=all
cell D10 type=number fmt="#,##0.00" input=2 border=all
cell E10 type=number fmt="#,##0.00" input=2 border=all
cell F10 kind=dropdown items="是|否" border=all align=34
cell A11 text="" border=all
cell B11 text="利息" align=33 border=all input=5
cell C11 type=number fmt="#,##0.00" input=2 border=all
cell D11 type=number fmt="#,##0.00" input=2 border=all
cell E11 type=number fmt="#,##0.00" input=2 border=all
cell F11 kind=dropdown items="是|否" border=all align=34
cell A12 text="" border=all
cell B12 text="租金" align=33 border=all input=5
cell C12 type=number fmt="#,##0.00" input=2 border=all
cell D12 type=number fmt="#,##0.00" input=2 border=all
cell E12 type=number fmt="#,##0.00" input=2 border=all
cell F12 kind=dropdown items="是|否" border=all align=34
cell A13 text="" border=all
cell B13 text="特许权使用费" align=33 border=all input=5
cell C13 type=number fmt="#,##0.00" input=2 border=all
cell D13 type=number fmt="#,##0.00" input=2 border=all
cell E13 type=number fmt="#,##0.00" input=2 border=all
cell F13 kind=dropdown items="是|否" border=all align=34
cell A14 text="" border=all
cell B14 text="其中：商标费" align=33 border=all input=5
cell C14 type=number fmt="#,##0.00" input=2 border=all
cell D14 type=number fmt="#,##0.00" input=2 border=all
cell E14 type=number fmt="#,##0.00" input=2 border=all
cell F14 kind=dropdown items="是|否" border=all align=34
cell A15 text="" border=all
cell B15 text="技术使用费" align=33 border=all input=5
cell C15 type=number fmt="#,##0.00" input=2 border=all
cell D15 type=number fmt="#,##0.00" input=2 border=all
cell E15 type=number fmt="#,##0.00" input=2 border=all
cell F15 kind=dropdown items="是|否" border=all align=34
cell A16 text="" border=all
cell B16 text="财产转让支出" align=33 border=all input=5
cell C16 type=number fmt="#,##0.00" input=2 border=all
cell D16 type=number fmt="#,##0.00" input=2 border=all
cell E16 type=number fmt="#,##0.00" input=2 border=all
cell F16 kind=dropdown items="是|否" border=all align=34
cell A17 text="" border=all
cell B17 text="佣金" align=33 border=all input=5
cell C17 type=number fmt="#,##0.00" input=2 border=all
cell D17 type=number fmt="#,##0.00" input=2 border=all
cell E17 type=number fmt="#,##0.00" input=2 border=all
cell F17 kind=dropdown items="是|否" border=all align=34
cell A18 text="" border=all
cell B18 text="设计费" align=33 border=all input=5
cell C18 type=number fmt="#,##0.00" input=2 border=all
cell D18 type=number fmt="#,##0.00" input=2 border=all
cell E18 type=number fmt="#,##0.00" input=2 border=all
cell F18 kind=dropdown items="是|否" border=all align=34
cell A19 text="" border=all
cell B19 text="咨询费" align=33 border=all input=5
cell C19 type=number fmt="#,##0.00" input=2 border=all
cell D19 type=number fmt="#,##0.00" input=2 border=all
cell E19 type=number fmt="#,##0.00" input=2 border=all
cell F19 kind=dropdown items="是|否" border=all align=34
cell A20 text="" border=all
cell B20 text="培训费" align=33 border=all input=5
cell C20 type=number fmt="#,##0.00" input=2 border=all
cell D20 type=number fmt="#,##0.00" input=2 border=all
cell E20 type=number fmt="#,##0.00" input=2 border=all
cell F20 kind=dropdown items="是|否" border=all align=34
cell A21 text="" border=all
cell B21 text="管理服务费" align=33 border=all input=5
cell C21 type=number fmt="#,##0.00" input=2 border=all
cell D21 type=number fmt="#,##0.00" input=2 border=all
cell E21 type=number fmt="#,##0.00" input=2 border=all
cell F21 kind=dropdown items="是|否" border=all align=34
cell A22 text="" border=all
cell B22 text="承包工程款" align=33 border=all input=5
cell C22 type=number fmt="#,##0.00" input=2 border=all
cell D22 type=number fmt="#,##0.00" input=2 border=all
cell E22 type=number fmt="#,##0.00" input=2 border=all
cell F22 kind=dropdown items="是|否" border=all align=34
cell A23 text="" border=all
cell B23 text="建筑安装款" align=33 border=all input=5
cell C23 type=number fmt="#,##0.00" input=2 border=all
cell D23 type=number fmt="#,##0.00" input=2 border=all
cell E23 type=number fmt="#,##0.00" input=2 border=all
cell F23 kind=dropdown items="是|否" border=all align=34
cell A24 text="" border=all
cell B24 text="文体演出款" align=33 border=all input=5
cell C24 type=number fmt="#,##0.00" input=2 border=all
cell D24 type=number fmt="#,##0.00" input=2 border=all
cell E24 type=number fmt="#,##0.00" input=2 border=all
cell F24 kind=dropdown items="是|否" border=all align=34
cell A25 text="" border=all
cell B25 text="认证、检测费" align=33 border=all input=5
cell C25 type=number fmt="#,##0.00" input=2 border=all
cell D25 type=number fmt="#,##0.00" input=2 border=all
cell E25 type=number fmt="#,##0.00" input=2 border=all
cell F25 kind=dropdown items="是|否" border=all align=34
cell A26 text="" border=all
cell B26 text="市场推广费" align=33 border=all input=5
cell C26 type=number fmt="#,##0.00" input=2 border=all
cell D26 type=number fmt="#,##0.00" input=2 border=all
cell E26 type=number fmt="#,##0.00" input=2 border=all
cell F26 kind=dropdown items="是|否" border=all align=34
cell A27 text="" border=all
cell B27 text="售后服务费" align=33 border=all input=5
cell C27 type=number fmt="#,##0.00" input=2 border=all
cell D27 type=number fmt="#,##0.00" input=2 border=all
cell E27 type=number fmt="#,##0.00" input=2 border=all
cell F27 kind=dropdown items="是|否" border=all align=34
cell A28 text="" border=all
cell B28 text="其他" align=33 border=all input=5
cell C28 type=number fmt="#,##0.00" input=2 border=all
cell D28 type=number fmt="#,##0.00" input=2 border=all
cell E28 type=number fmt="#,##0.00" input=2 border=all
cell F28 kind=dropdown items="是|否" border=all align=34
cell C28 formula="SUM(C30:C31)" type=number fmt="#,##0.00" input=5 border=all
cell D28 formula="SUM(D30:D31)" type=number fmt="#,##0.00" input=5 border=all
cell E28 formula="SUM(E30:E31)" type=number fmt="#,##0.00" input=5 border=all
row 29 hidden=1
name ea1 A29
row 30 hidden=1
area ba2 A30:F30
cell B30 border=all align=33
cell C30 type=number fmt="#,##0.00" input=2 border=all
cell D30 type=number fmt="#,##0.00" input=2 border=all
cell E30 type=number fmt="#,##0.00" input=2 border=all
cell F30 kind=dropdown items="是|否" border=all align=34
name o2 B30
name o3 C30
name o4 D30
name o5 E30
name o6 F30
row 31 hidden=1
name ea2 A31
cell A32 border=all
cell B32 text="合计" align=34 bold=1 border=all
cell C32 formula="SUM(C10:C13)+SUM(C16:C28)" type=number fmt="#,##0.00" input=5 border=all
name h1 C32
cell D32 formula="SUM(D10:D13)+SUM(D16:D28)" type=number fmt="#,##0.00" input=5 border=all
name h2 D32
cell E32 formula="SUM(E10:E13)+SUM(E16:E28)" type=number fmt="#,##0.00" input=5 border=all
name h3 E32
cell F32 border=all
merge A34:F34
cell A34 text="“其他”一行为下方其他项目明细之和，明细用“插行”增加。" align=33 color=#555555
