gridsheet 1
sheet name="封面" cols=4 rows=16 hidezero=1 protect=0
col A width=170
col B width=200
col C width=170
col D width=200
row 1 height=34
merge A1:D1
cell A1 text="企业年度关联业务往来报告表" align=34 size=15 bold=1
row 3 height=24
row 4 height=26
cell A4 text="纳税人识别号：" align=36 border=all bold=1
merge B4:D4
cell B4 input=5 align=33 border=all
name nsrsbh B4
row 5 height=26
cell A5 text="纳税人名称：" align=36 border=all bold=1
merge B5:D5
cell B5 input=5 align=33 border=all
name nsrmc B5
row 6 height=26
cell A6 text="所属年度：" align=36 border=all bold=1
merge B6:D6
cell B6 input=5 align=33 border=all
name ssnd B6
row 7 height=26
cell A7 text="所属期起：" align=36 border=all bold=1
merge B7:D7
cell B7 input=5 align=33 border=all
name ssqr B7
row 8 height=26
cell A8 text="所属期止：" align=36 border=all bold=1
merge B8:D8
cell B8 input=5 align=33 border=all
name sszr B8
row 9 height=26
cell A9 text="法定代表人：" align=36 border=all bold=1
merge B9:D9
cell B9 input=0 align=33 border=all
name fddbr B9
row 10 height=26
cell A10 text="联系电话：" align=36 border=all bold=1
merge B10:D10
cell B10 input=0 align=33 border=all
name lxdh B10
row 11 height=26
cell A11 text="填报日期：" align=36 border=all bold=1
merge B11:D11
cell B11 input=0 align=33 border=all
name tbrq B11
merge A13:D13
cell A13 text="所属期与填报日期写作八位数字（年月日），如 20081231。" align=33 color=#555555
