gridsheet 1
# A drop-down whose items are "@n" offers the code list n of ZOVO_DM_MX as "code name"
# (18 countries and regions, 19 currencies, 20 share types), filled when the table opens.
sheet name="购销表" cols=8 rows=40 hidezero=1 protect=0
col A width=150
col B width=105
col C width=105
col D width=105
col E width=105
col F width=105
col G width=105
col H width=105
row 1 height=34
merge A1:H1
cell A1 text="购销表" align=34 size=15 bold=1
cell A2 text="纳税人识别号：" align=36
merge B2:C2
cell B2 input=5 align=33
name nsrsbh B2
cell D2 text="纳税人名称：" align=36
merge E2:H2
cell E2 input=5 align=33
name nsrmc E2
merge A4:H4
cell A4 text="一、材料（商品）购销总额" align=33 bold=1
row 5 height=40
cell A5 text="项目" align=34 bold=1 border=all bg=#eef2f7
cell B5 text="总额" align=34 bold=1 border=all bg=#eef2f7
cell C5 text="进（出）口" align=34 bold=1 border=all bg=#eef2f7
cell D5 text="其中：非关联方" align=34 bold=1 border=all bg=#eef2f7
cell E5 text="其中：关联方" align=34 bold=1 border=all bg=#eef2f7
cell F5 text="国内" align=34 bold=1 border=all bg=#eef2f7
cell G5 text="其中：非关联方" align=34 bold=1 border=all bg=#eef2f7
cell H5 text="其中：关联方" align=34 bold=1 border=all bg=#eef2f7
cell A6 text="材料（商品）购入" align=33 border=all bold=1
cell B6 type=number fmt="#,##0.00" input=2 border=all
name p1 B6
cell C6 type=number fmt="#,##0.00" input=2 border=all
name p2 C6
cell D6 type=number fmt="#,##0.00" input=2 border=all
name p3 D6
cell E6 type=number fmt="#,##0.00" input=2 border=all
name p4 E6
cell F6 type=number fmt="#,##0.00" input=2 border=all
name p5 F6
cell G6 type=number fmt="#,##0.00" input=2 border=all
name p6 G6
cell H6 type=number fmt="#,##0.00" input=2 border=all
name p7 H6
cell B6 formula="C6+F6" type=number fmt="#,##0.00" input=5 border=all
cell C6 formula="D6+E6" type=number fmt="#,##0.00" input=5 border=all
cell F6 formula="G6+H6" type=number fmt="#,##0.00" input=5 border=all
cell A7 text="商品（材料）销售" align=33 border=all bold=1
cell B7 type=number fmt="#,##0.00" input=2 border=all
name s1 B7
cell C7 type=number fmt="#,##0.00" input=2 border=all
name s2 C7
cell D7 type=number fmt="#,##0.00" input=2 border=all
name s3 D7
cell E7 type=number fmt="#,##0.00" input=2 border=all
name s4 E7
cell F7 type=number fmt="#,##0.00" input=2 border=all
name s5 F7
cell G7 type=number fmt="#,##0.00" input=2 border=all
name s6 G7
cell H7 type=number fmt="#,##0.00" input=2 border=all
name s7 H7
cell B7 formula="C7+F7" type=number fmt="#,##0.00" input=5 border=all
cell C7 formula="D7+E7" type=number fmt="#,##0.00" input=5 border=all
cell F7 formula="G7+H7" type=number fmt="#,##0.00" input=5 border=all
merge A8:H8
cell A8 text="二、出口销售定价方式" align=33 bold=1
cell A9 text="贸易方式" align=34 bold=1 border=all bg=#eef2f7
cell D9 text="关联交易金额" align=34 bold=1 border=all bg=#eef2f7
cell F9 text="非关联交易金额" align=34 bold=1 border=all bg=#eef2f7
merge A10:C10
cell A10 text="一般贸易" align=33 border=all
merge D10:E10
cell D10 type=number fmt="#,##0.00" input=2 border=all
name e1 D10
merge F10:H10
cell F10 type=number fmt="#,##0.00" input=2 border=all
name e2 F10
merge A11:C11
cell A11 text="其他贸易方式" align=33 border=all
merge D11:E11
cell D11 type=number fmt="#,##0.00" input=2 border=all
name e3 D11
merge F11:H11
cell F11 type=number fmt="#,##0.00" input=2 border=all
name e4 F11
merge A13:H13
cell A13 text="三、占出口销售总额10%以上的境外销售对象及其交易" align=33 bold=1
merge A14:B14
cell A14 text="关联方名称" align=34 bold=1 border=all bg=#eef2f7
cell C14 text="国家（地区）" align=34 bold=1 border=all bg=#eef2f7
cell D14 text="交易金额" align=34 bold=1 border=all bg=#eef2f7
cell E14 text="定价方法" align=34 bold=1 border=all bg=#eef2f7
cell G14 text="备注" align=34 bold=1 border=all bg=#eef2f7
merge E14:F14
merge G14:H14
row 15 hidden=1
area ba2 A15:H15
merge A15:B15
cell A15 border=all align=33
cell C15 border=all align=33 kind=dropdown items="@18"
cell D15 type=number fmt="#,##0.00" input=2 border=all
merge E15:F15
merge G15:H15
cell E15 kind=dropdown items="01 可比非受控价格法|02 再销售价格法|03 成本加成法|04 交易净利润法|05 利润分割法|06 其他方法" border=all align=33
cell G15 border=all align=33
name b2_1 A15
name b2_3 C15
name b2_4 D15
name b2_5 E15
name b2_7 G15
row 16 hidden=1
name ea2 A16
merge A17:B17
cell A17 text="非关联方名称" align=34 bold=1 border=all bg=#eef2f7
cell C17 text="国家（地区）" align=34 bold=1 border=all bg=#eef2f7
cell D17 text="交易金额" align=34 bold=1 border=all bg=#eef2f7
cell E17 text="备注" align=34 bold=1 border=all bg=#eef2f7
merge E17:H17
row 18 hidden=1
area ba3 A18:H18
merge A18:B18
cell A18 border=all align=33
cell C18 border=all align=33 kind=dropdown items="@18"
cell D18 type=number fmt="#,##0.00" input=2 border=all
merge E18:H18
cell E18 border=all align=33
name b3_1 A18
name b3_3 C18
name b3_4 D18
name b3_5 E18
row 19 hidden=1
name ea3 A19
merge A20:H20
cell A20 text="四、占进口采购总额10%以上的境外采购对象及其交易" align=33 bold=1
merge A21:B21
cell A21 text="关联方名称" align=34 bold=1 border=all bg=#eef2f7
cell C21 text="国家（地区）" align=34 bold=1 border=all bg=#eef2f7
cell D21 text="交易金额" align=34 bold=1 border=all bg=#eef2f7
cell E21 text="定价方法" align=34 bold=1 border=all bg=#eef2f7
cell G21 text="备注" align=34 bold=1 border=all bg=#eef2f7
merge E21:F21
merge G21:H21
row 22 hidden=1
area ba4 A22:H22
merge A22:B22
cell A22 border=all align=33
cell C22 border=all align=33 kind=dropdown items="@18"
cell D22 type=number fmt="#,##0.00" input=2 border=all
merge E22:F22
merge G22:H22
cell E22 kind=dropdown items="01 可比非受控价格法|02 再销售价格法|03 成本加成法|04 交易净利润法|05 利润分割法|06 其他方法" border=all align=33
cell G22 border=all align=33
name b4_1 A22
name b4_3 C22
name b4_4 D22
name b4_5 E22
name b4_7 G22
row 23 hidden=1
name ea4 A23
merge A24:B24
cell A24 text="非关联方名称" align=34 bold=1 border=all bg=#eef2f7
cell C24 text="国家（地区）" align=34 bold=1 border=all bg=#eef2f7
cell D24 text="交易金额" align=34 bold=1 border=all bg=#eef2f7
cell E24 text="备注" align=34 bold=1 border=all bg=#eef2f7
merge E24:H24
row 25 hidden=1
area ba5 A25:H25
merge A25:B25
cell A25 border=all align=33
cell C25 border=all align=33 kind=dropdown items="@18"
cell D25 type=number fmt="#,##0.00" input=2 border=all
merge E25:H25
cell E25 border=all align=33
name b5_1 A25
name b5_3 C25
name b5_4 D25
name b5_5 E25
row 26 hidden=1
name ea5 A26
