gridsheet 1
# A drop-down whose items are "@n" offers the code list n of ZOVO_DM_MX as "code name"
# (18 countries and regions, 19 currencies, 20 share types), filled when the table opens.
sheet name="对外投资情况表" cols=8 rows=60 hidezero=1 protect=0
col A width=120
col B width=110
col C width=110
col D width=100
col E width=110
col F width=110
col G width=120
col H width=110
row 1 height=34
merge A1:H1
cell A1 text="对外投资情况表" align=34 size=15 bold=1
merge A4:H4
cell A4 text="一、企业基本信息" align=33 bold=1
cell A5 text="企业名称" align=36 border=all bold=1
merge B5:E5
cell B5 input=5 border=all align=33
name nsrmc B5
cell F5 text="纳税人识别号" align=36 border=all bold=1
cell G5 input=5 border=all align=33
name nsrsbh G5
merge G5:H5
cell A6 text="地址" align=36 border=all bold=1
merge B6:E6
cell B6 border=all align=33
name q_dz B6
cell F6 text="法定代表人" align=36 border=all bold=1
cell G6 border=all align=33
name q_fddbr G6
merge A11:H11
cell A11 text="二、被投资外国企业信息" align=33 bold=1
cell A12 text="企业名称" align=36 border=all bold=1
merge B12:E12
cell B12 border=all align=33
name b_mc B12
cell F12 text="纳税人识别号" align=36 border=all bold=1
cell G12 border=all align=33
name b_sbh G12
cell A13 text="注册地址" align=36 border=all bold=1
merge B13:E13
cell B13 border=all align=33
name b_zcdz B13
cell F13 text="法定代表人" align=36 border=all bold=1
cell G13 border=all align=33
name b_fddbr G13
cell A14 text="主要经营地址" align=36 border=all bold=1
merge B14:E14
cell B14 border=all align=33
name b_jydz B14
cell F14 text="成立时间" align=36 border=all bold=1
cell G14 border=all align=33
name b_clsj G14
cell A15 text="法定代表人居住地址" align=36 border=all bold=1
merge B15:E15
cell B15 border=all align=33
name b_jzdz B15
cell F15 text="记账本位币" align=36 border=all bold=1
cell G15 kind=dropdown items="@19" border=all align=33
name b_hb G15
cell A16 text="主营业务范围" align=36 border=all bold=1
merge B16:E16
cell B16 border=all align=33
name b_fw B16
cell F16 text="本位币汇率" align=36 border=all bold=1
cell G16 type=number fmt="0.000000" input=2 border=all
name b_hl G16
cell A17 text="纳税年度" align=36 border=all bold=1
merge B17:E17
cell B17 text="起止（八位数字，如 20080101 至 20081231）" align=33 border=all
cell F17 text="起 / 止" align=36 border=all bold=1
cell G17 type=number fmt="0" input=2 border=all
name b_qr G17
cell H17 type=number fmt="0" input=2 border=all
name b_zr H17
merge A18:H18
cell A18 text="三、企业持有被投资外国企业股份信息" align=33 bold=1
row 19 height=30
cell A19 text="总股份量" align=34 bold=1 border=all bg=#eef2f7
cell B19 text="起始日期" align=34 bold=1 border=all bg=#eef2f7
cell C19 text="终止日期" align=34 bold=1 border=all bg=#eef2f7
cell D19 text="股份种类" align=34 bold=1 border=all bg=#eef2f7
cell E19 text="持股起始日期" align=34 bold=1 border=all bg=#eef2f7
cell F19 text="持股终止日期" align=34 bold=1 border=all bg=#eef2f7
cell G19 text="持股数量" align=34 bold=1 border=all bg=#eef2f7
cell H19 text="持股比例" align=34 bold=1 border=all bg=#eef2f7
row 20 hidden=1
area ba2 A20:H20
cell A20 type=number fmt="#,##0.00" input=2 border=all
name g1 A20
cell B20 border=all align=33
name g2 B20
cell C20 border=all align=33
name g3 C20
cell D20 border=all align=33 kind=dropdown items="@20"
name g4 D20
cell E20 border=all align=33
name g5 E20
cell F20 border=all align=33
name g6 F20
cell G20 type=number fmt="#,##0.00" input=2 border=all
name g7 G20
cell H20 type=number fmt="0.000000" input=2 border=all
name g8 H20
row 21 hidden=1
name ea2 A21
merge A22:F22
cell A22 text="四、被投资外国企业是否设立在实际税负低于12.5%的国家（地区）" align=33 border=all
cell G22 kind=check type=number number=0 border=all
name y3 G22
cell H22 kind=check type=number number=1 border=all
merge A23:F23
cell A23 text="五、被投资外国企业年度利润是否不高于500万元" align=33 border=all
cell G23 kind=check type=number number=0 border=all
name y4 G23
cell H23 kind=check type=number number=1 border=all
cell G24 text="是" align=34
cell H24 text="否" align=34
merge A25:F25
cell A25 text="六、被投资外国企业年度企业所得税信息" align=33 bold=1
cell A26 text="应纳税所得额" align=34 bold=1 border=all bg=#eef2f7
cell B26 text="实际缴纳所得税" align=34 bold=1 border=all bg=#eef2f7
cell D26 text="税后利润额" align=34 bold=1 border=all bg=#eef2f7
cell E26 text="实际税负比例" align=34 bold=1 border=all bg=#eef2f7
cell G26 text="法定所得税率" align=34 bold=1 border=all bg=#eef2f7
cell A27 type=number fmt="#,##0.00" input=2 border=all
name t1 A27
cell B27 type=number fmt="#,##0.00" input=2 border=all
name t2 B27
cell D27 type=number fmt="#,##0.00" input=2 border=all
name t4 D27
cell E27 type=number fmt="0.0000" input=2 border=all
name t5 E27
cell G27 type=number fmt="0.0000" input=2 border=all
name t7 G27
merge A28:H28
cell A28 text="七、被投资外国企业全部股东信息" align=33 bold=1
row 29 height=30
cell A29 text="股东名称" align=34 bold=1 border=all bg=#eef2f7
cell C29 text="国家（地区）" align=34 bold=1 border=all bg=#eef2f7
cell D29 text="纳税人识别号" align=34 bold=1 border=all bg=#eef2f7
cell E29 text="持股种类" align=34 bold=1 border=all bg=#eef2f7
cell F29 text="起始日期" align=34 bold=1 border=all bg=#eef2f7
cell G29 text="终止日期" align=34 bold=1 border=all bg=#eef2f7
cell H29 text="占全部股份比例" align=34 bold=1 border=all bg=#eef2f7
row 30 hidden=1
area ba6 A30:H30
merge A30:B30
cell A30 border=all align=33
name h1 A30
cell C30 border=all align=33 kind=dropdown items="@18"
name h3 C30
cell D30 border=all align=33
name h4 D30
cell E30 border=all align=33 kind=dropdown items="@20"
name h5 E30
cell F30 border=all align=33
name h6 F30
cell G30 border=all align=33
name h7 G30
cell H30 type=number fmt="0.000000" input=2 border=all
name h8 H30
row 31 hidden=1
name ea6 A31
merge A32:H32
cell A32 text="八、被投资外国企业年度财务信息" align=33 bold=1
cell A33 text="行次" align=34 bold=1 border=all bg=#eef2f7
cell B33 text="损益表项目" align=34 bold=1 border=all bg=#eef2f7
cell C33 text="金额" align=34 bold=1 border=all bg=#eef2f7
cell D33 text="行次" align=34 bold=1 border=all bg=#eef2f7
cell E33 text="资产负债表项目" align=34 bold=1 border=all bg=#eef2f7
cell G33 text="金额" align=34 bold=1 border=all bg=#eef2f7
merge E33:F33
row 34 hidden=1
name ba7 A34
name k9 A34
name k3 C34
name k8 D34
name k7 G34
cell A35 text="1" align=34 border=all input=5
cell B35 text="收入总额" align=33 border=all
cell C35 type=number fmt="#,##0.00" input=2 border=all
cell D35 text="1" align=34 border=all input=5
merge E35:F35
cell E35 text="现金" align=33 border=all
cell G35 type=number fmt="#,##0.00" input=2 border=all
cell A36 text="2" align=34 border=all input=5
cell B36 text="成本" align=33 border=all
cell C36 type=number fmt="#,##0.00" input=2 border=all
cell D36 text="2" align=34 border=all input=5
merge E36:F36
cell E36 text="应收账款" align=33 border=all
cell G36 type=number fmt="#,##0.00" input=2 border=all
cell A37 text="3" align=34 border=all input=5
cell B37 text="毛利润" align=33 border=all
cell C37 type=number fmt="#,##0.00" input=2 border=all
cell D37 text="3" align=34 border=all input=5
merge E37:F37
cell E37 text="存货" align=33 border=all
cell G37 type=number fmt="#,##0.00" input=2 border=all
cell A38 text="4" align=34 border=all input=5
cell B38 text="股息红利收入" align=33 border=all
cell C38 type=number fmt="#,##0.00" input=2 border=all
cell D38 text="4" align=34 border=all input=5
merge E38:F38
cell E38 text="其他流动资产" align=33 border=all
cell G38 type=number fmt="#,##0.00" input=2 border=all
cell A39 text="5" align=34 border=all input=5
cell B39 text="利息收入" align=33 border=all
cell C39 type=number fmt="#,##0.00" input=2 border=all
cell D39 text="5" align=34 border=all input=5
merge E39:F39
cell E39 text="向关联方的贷款" align=33 border=all
cell G39 type=number fmt="#,##0.00" input=2 border=all
cell A40 text="6" align=34 border=all input=5
cell B40 text="特许权使用费收入" align=33 border=all
cell C40 type=number fmt="#,##0.00" input=2 border=all
cell D40 text="6" align=34 border=all input=5
merge E40:F40
cell E40 text="对附属公司的投资" align=33 border=all
cell G40 type=number fmt="#,##0.00" input=2 border=all
cell A41 text="7" align=34 border=all input=5
cell B41 text="财产转让收益" align=33 border=all
cell C41 type=number fmt="#,##0.00" input=2 border=all
cell D41 text="7" align=34 border=all input=5
merge E41:F41
cell E41 text="其他投资" align=33 border=all
cell G41 type=number fmt="#,##0.00" input=2 border=all
cell A42 text="8" align=34 border=all input=5
cell B42 text="其他收入" align=33 border=all
cell C42 type=number fmt="#,##0.00" input=2 border=all
cell D42 text="8" align=34 border=all input=5
merge E42:F42
cell E42 text="建筑物及其他可折旧资产" align=33 border=all
cell G42 type=number fmt="#,##0.00" input=2 border=all
cell A43 text="9" align=34 border=all input=5
cell B43 text="会计补偿支出" align=33 border=all
cell C43 type=number fmt="#,##0.00" input=2 border=all
cell D43 text="9" align=34 border=all input=5
merge E43:F43
cell E43 text="土地" align=33 border=all
cell G43 type=number fmt="#,##0.00" input=2 border=all
cell A44 text="10" align=34 border=all input=5
cell B44 text="特许权使用费支出" align=33 border=all
cell C44 type=number fmt="#,##0.00" input=2 border=all
cell D44 text="10" align=34 border=all input=5
merge E44:F44
cell E44 text="无形资产" align=33 border=all
cell G44 type=number fmt="#,##0.00" input=2 border=all
cell A45 text="11" align=34 border=all input=5
cell B45 text="利息支出" align=33 border=all
cell C45 type=number fmt="#,##0.00" input=2 border=all
cell D45 text="11" align=34 border=all input=5
merge E45:F45
cell E45 text="其他资产" align=33 border=all
cell G45 type=number fmt="#,##0.00" input=2 border=all
cell A46 text="12" align=34 border=all input=5
cell B46 text="折旧" align=33 border=all
cell C46 type=number fmt="#,##0.00" input=2 border=all
cell D46 text="12" align=34 border=all input=5
merge E46:F46
cell E46 text="资产总计" align=33 border=all
cell G46 type=number fmt="#,##0.00" input=2 border=all
cell A47 text="13" align=34 border=all input=5
cell B47 text="税金" align=33 border=all
cell C47 type=number fmt="#,##0.00" input=2 border=all
cell D47 text="13" align=34 border=all input=5
merge E47:F47
cell E47 text="应付账款" align=33 border=all
cell G47 type=number fmt="#,##0.00" input=2 border=all
cell A48 text="14" align=34 border=all input=5
cell B48 text="其他扣除" align=33 border=all
cell C48 type=number fmt="#,##0.00" input=2 border=all
cell D48 text="14" align=34 border=all input=5
merge E48:F48
cell E48 text="其他流动负债" align=33 border=all
cell G48 type=number fmt="#,##0.00" input=2 border=all
cell A49 text="15" align=34 border=all input=5
cell B49 text="年度利润总额" align=33 border=all
cell C49 type=number fmt="#,##0.00" input=2 border=all
cell D49 text="15" align=34 border=all input=5
merge E49:F49
cell E49 text="关联方贷款" align=33 border=all
cell G49 type=number fmt="#,##0.00" input=2 border=all
cell A50 border=all input=5
cell B50 border=all input=5
cell C50 border=all input=5
cell D50 text="16" align=34 border=all input=5
merge E50:F50
cell E50 text="其他负债" align=33 border=all
cell G50 type=number fmt="#,##0.00" input=2 border=all
cell A51 border=all input=5
cell B51 border=all input=5
cell C51 border=all input=5
cell D51 text="17" align=34 border=all input=5
merge E51:F51
cell E51 text="股本" align=33 border=all
cell G51 type=number fmt="#,##0.00" input=2 border=all
cell A52 border=all input=5
cell B52 border=all input=5
cell C52 border=all input=5
cell D52 text="18" align=34 border=all input=5
merge E52:F52
cell E52 text="未分配利润" align=33 border=all
cell G52 type=number fmt="#,##0.00" input=2 border=all
cell A53 border=all input=5
cell B53 border=all input=5
cell C53 border=all input=5
cell D53 text="19" align=34 border=all input=5
merge E53:F53
cell E53 text="负债及所有者权益总计" align=33 border=all
cell G53 type=number fmt="#,##0.00" input=2 border=all
row 54 hidden=1
name ea7 A54
merge A55:H55
cell A55 text="九、被投资外国企业股息分配" align=33 bold=1
cell A56 text="本年度应分配股息额" align=34 bold=1 border=all bg=#eef2f7
cell C56 text="本年度实际分配股息额" align=34 bold=1 border=all bg=#eef2f7
cell G56 text="分配比例" align=34 bold=1 border=all bg=#eef2f7
cell A57 type=number fmt="#,##0.00" input=2 border=all
name d1 A57
cell C57 type=number fmt="#,##0.00" input=2 border=all
name d3 C57
cell G57 type=number fmt="0.0000" input=2 border=all
name d7 G57
