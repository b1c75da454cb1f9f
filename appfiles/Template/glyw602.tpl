gridsheet 1
# A drop-down whose items are "@n" offers the code list n of ZOVO_DM_MX as "code name"
# (18 countries and regions, 19 currencies, 20 share types), filled when the table opens.
sheet name="关联关系表" cols=8 rows=12 hidezero=1 protect=0
# Narrow enough that the row's "选择" button shows beside the help pane in
# the editor's default size, not behind a scroll bar.
col A width=150
col B width=135
col C width=95
col D width=145
col E width=80
col F width=100
col G width=90
col H width=45
row 1 height=34
merge A1:H1
cell A1 text="关联关系表" align=34 size=15 bold=1
cell A2 text="纳税人识别号：" align=36
merge B2:C2
cell B2 input=5 align=33
name nsrsbh B2
cell D2 text="纳税人名称：" align=36
merge E2:H2
cell E2 input=5 align=33
name nsrmc E2
row 3 height=30
cell A3 text="关联方名称" align=34 bold=1 border=all bg=#eef2f7
cell B3 text="纳税人识别号" align=34 bold=1 border=all bg=#eef2f7
cell C3 text="国家（地区）" align=34 bold=1 border=all bg=#eef2f7
cell D3 text="地址" align=34 bold=1 border=all bg=#eef2f7
cell E3 text="法定代表人" align=34 bold=1 border=all bg=#eef2f7
cell F3 text="关联关系类型" align=34 bold=1 border=all bg=#eef2f7
cell G3 text="关联关系代码" align=34 bold=1 border=all bg=#eef2f7
cell H3 text="选择" align=34 bold=1 border=all bg=#eef2f7
row 4 hidden=1
area ba1 A4:H4
cell A4 border=all align=33
name r_mc A4
cell B4 border=all align=33
name r_sbh B4
cell C4 border=all align=33 kind=dropdown items="@18"
name r_gj C4
cell D4 border=all align=33
name r_dz D4
cell E4 border=all align=33
name r_fddbr E4
cell F4 border=all align=33
name r_lx F4
cell G4 border=all align=33
name r_dm G4
cell F4 input=5
cell G4 input=5
cell H4 kind=button caption="选择" border=all align=34
row 5 hidden=1
name ea1 A5
merge A7:H7
cell A7 text="关联关系类型用“选择”按钮填写（A 至 H，可多选）。" align=33 color=#555555
