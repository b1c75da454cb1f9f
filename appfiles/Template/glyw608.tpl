gridsheet 1
# A drop-down whose items are "@n" offers the code list n of ZOVO_DM_MX as "code name"
# (18 countries and regions, 19 currencies, 20 share types), filled when the table opens.
sheet name="融通资金表" cols=14 rows=40 hidezero=1 protect=0
col A width=40
col B width=160
col C width=90
col D width=70
col E width=100
col F width=100
col G width=70
col H width=90
col I width=90
col J width=100
col K width=100
col L width=120
col M width=90
col N width=80
row 1 height=34
merge A1:N1
cell A1 text="融通资金表" align=34 size=15 bold=1
cell A2 text="纳税人识别号：" align=36
merge B2:F2
cell B2 input=5 align=33
name nsrsbh B2
cell G2 text="纳税人名称：" align=36
merge H2:N2
cell H2 input=5 align=33
name nsrmc H2
cell A3 text="关联债资比例：" align=36
merge A3:B3
cell C3 type=number fmt="0.0000" input=2 border=all
name tzbl C3
merge A5:N5
cell A5 text="一、境外关联方" align=33 bold=1
row 6 height=30
cell A6 text="序号" align=34 bold=1 border=all bg=#eef2f7
cell B6 text="关联方名称" align=34 bold=1 border=all bg=#eef2f7
cell C6 text="国家（地区）" align=34 bold=1 border=all bg=#eef2f7
cell D6 text="币种" align=34 bold=1 border=all bg=#eef2f7
cell E6 text="融入金额" align=34 bold=1 border=all bg=#eef2f7
cell F6 text="融出金额" align=34 bold=1 border=all bg=#eef2f7
cell G6 text="利率" align=34 bold=1 border=all bg=#eef2f7
cell H6 text="起始日期" align=34 bold=1 border=all bg=#eef2f7
cell I6 text="终止日期" align=34 bold=1 border=all bg=#eef2f7
cell J6 text="应计利息支出" align=34 bold=1 border=all bg=#eef2f7
cell K6 text="应计利息收入" align=34 bold=1 border=all bg=#eef2f7
cell L6 text="担保方名称" align=34 bold=1 border=all bg=#eef2f7
cell M6 text="担保费" align=34 bold=1 border=all bg=#eef2f7
cell N6 text="担保费率" align=34 bold=1 border=all bg=#eef2f7
row 7 hidden=1
area be1 A7:N7
cell A7 formula="ROW()-ROW($A$7)" type=number input=5 border=all align=34
cell B7 border=all align=33
name w2 B7
cell C7 border=all align=33 kind=dropdown items="@18"
name w3 C7
cell D7 border=all align=33 kind=dropdown items="@19"
name w4 D7
cell E7 type=number fmt="#,##0.00" input=2 border=all
name w5 E7
cell F7 type=number fmt="#,##0.00" input=2 border=all
name w6 F7
cell G7 type=number fmt="0.0000" input=2 border=all
name w7 G7
cell H7 border=all align=33
name w8 H7
cell I7 border=all align=33
name w9 I7
cell J7 type=number fmt="#,##0.00" input=2 border=all
name w10 J7
cell K7 type=number fmt="#,##0.00" input=2 border=all
name w11 K7
cell L7 border=all align=33
name w12 L7
cell M7 type=number fmt="#,##0.00" input=2 border=all
name w13 M7
cell N7 type=number fmt="0.0000" input=2 border=all
name w14 N7
row 8 hidden=1
name eb1 A8
merge A9:D9
cell A9 text="其他融资合计" align=33 border=all
cell E9 type=number fmt="#,##0.00" input=2 border=all
name wo1 E9
cell F9 type=number fmt="#,##0.00" input=2 border=all
name wo2 F9
cell J9 type=number fmt="#,##0.00" input=2 border=all
name wo3 J9
cell K9 type=number fmt="#,##0.00" input=2 border=all
name wo4 K9
cell M9 type=number fmt="#,##0.00" input=2 border=all
name wo5 M9
cell N9 type=number fmt="#,##0.00" input=2 border=all
name wo6 N9
merge A10:D10
cell A10 text="合计" align=34 bold=1 border=all
cell E10 formula="SUM(E7:E8)+E9" type=number fmt="#,##0.00" input=5 border=all
name wh1 E10
cell F10 formula="SUM(F7:F8)+F9" type=number fmt="#,##0.00" input=5 border=all
name wh2 F10
cell J10 formula="SUM(J7:J8)+J9" type=number fmt="#,##0.00" input=5 border=all
name wh3 J10
cell K10 formula="SUM(K7:K8)+K9" type=number fmt="#,##0.00" input=5 border=all
name wh4 K10
cell M10 formula="SUM(M7:M8)+M9" type=number fmt="#,##0.00" input=5 border=all
name wh5 M10
merge A12:N12
cell A12 text="二、境内关联方" align=33 bold=1
row 13 height=30
cell A13 text="序号" align=34 bold=1 border=all bg=#eef2f7
cell B13 text="关联方名称" align=34 bold=1 border=all bg=#eef2f7
cell C13 text="国家（地区）" align=34 bold=1 border=all bg=#eef2f7
cell D13 text="币种" align=34 bold=1 border=all bg=#eef2f7
cell E13 text="融入金额" align=34 bold=1 border=all bg=#eef2f7
cell F13 text="融出金额" align=34 bold=1 border=all bg=#eef2f7
cell G13 text="利率" align=34 bold=1 border=all bg=#eef2f7
cell H13 text="起始日期" align=34 bold=1 border=all bg=#eef2f7
cell I13 text="终止日期" align=34 bold=1 border=all bg=#eef2f7
cell J13 text="应计利息支出" align=34 bold=1 border=all bg=#eef2f7
cell K13 text="应计利息收入" align=34 bold=1 border=all bg=#eef2f7
cell L13 text="担保方名称" align=34 bold=1 border=all bg=#eef2f7
cell M13 text="担保费" align=34 bold=1 border=all bg=#eef2f7
cell N13 text="担保费率" align=34 bold=1 border=all bg=#eef2f7
row 14 hidden=1
area be4 A14:N14
cell A14 formula="ROW()-ROW($A$14)" type=number input=5 border=all align=34
cell B14 border=all align=33
name n2 B14
cell C14 border=all align=33 kind=dropdown items="@18"
name n3 C14
cell D14 border=all align=33 kind=dropdown items="@19"
name n4 D14
cell E14 type=number fmt="#,##0.00" input=2 border=all
name n5 E14
cell F14 type=number fmt="#,##0.00" input=2 border=all
name n6 F14
cell G14 type=number fmt="0.0000" input=2 border=all
name n7 G14
cell H14 border=all align=33
name n8 H14
cell I14 border=all align=33
name n9 I14
cell J14 type=number fmt="#,##0.00" input=2 border=all
name n10 J14
cell K14 type=number fmt="#,##0.00" input=2 border=all
name n11 K14
cell L14 border=all align=33
name n12 L14
cell M14 type=number fmt="#,##0.00" input=2 border=all
name n13 M14
cell N14 type=number fmt="0.0000" input=2 border=all
name n14 N14
row 15 hidden=1
name eb4 A15
merge A16:D16
cell A16 text="其他融资合计" align=33 border=all
cell E16 type=number fmt="#,##0.00" input=2 border=all
name no1 E16
cell F16 type=number fmt="#,##0.00" input=2 border=all
name no2 F16
cell J16 type=number fmt="#,##0.00" input=2 border=all
name no3 J16
cell K16 type=number fmt="#,##0.00" input=2 border=all
name no4 K16
cell M16 type=number fmt="#,##0.00" input=2 border=all
name no5 M16
cell N16 type=number fmt="#,##0.00" input=2 border=all
name no6 N16
merge A17:D17
cell A17 text="合计" align=34 bold=1 border=all
cell E17 formula="SUM(E14:E15)+E16" type=number fmt="#,##0.00" input=5 border=all
name nh1 E17
cell F17 formula="SUM(F14:F15)+F16" type=number fmt="#,##0.00" input=5 border=all
name nh2 F17
cell J17 formula="SUM(J14:J15)+J16" type=number fmt="#,##0.00" input=5 border=all
name nh3 J17
cell K17 formula="SUM(K14:K15)+K16" type=number fmt="#,##0.00" input=5 border=all
name nh4 K17
cell M17 formula="SUM(M14:M15)+M16" type=number fmt="#,##0.00" input=5 border=all
name nh5 M17
merge A19:D19
cell A19 text="总计" align=34 bold=1 border=all
cell E19 formula="E10+E17" type=number fmt="#,##0.00" input=5 border=all
name z1 E19
cell F19 formula="F10+F17" type=number fmt="#,##0.00" input=5 border=all
name z2 F19
cell J19 formula="J10+J17" type=number fmt="#,##0.00" input=5 border=all
name z3 J19
cell K19 formula="K10+K17" type=number fmt="#,##0.00" input=5 border=all
name z4 K19
cell M19 formula="M10+M17" type=number fmt="#,##0.00" input=5 border=all
name z5 M19
