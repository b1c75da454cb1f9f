gridsheet 1
sheet name="资产负债表" cols=8 rows=42 hidezero=1 protect=0
col A width=230
col B width=40
col C width=100
col D width=100
col E width=250
col F width=40
col G width=100
col H width=100
row 1 height=36
merge A1:H1
cell A1 text="资产负债表" align=34 size=16 bold=1
cell H2 text="会企01表" align=36
cell A3 text="编制单位：" align=33
merge B3:D3
cell B3 input=5 align=33
name nsrmc B3
cell E3 text="纳税人识别号：" align=36
merge F3:H3
cell F3 input=5 align=33
name nsrsbh F3
cell A4 text="所属期起：" align=36
cell B4 input=5 align=33
name ssqr B4
cell C4 text="所属期止：" align=36
cell D4 input=5 align=33
name sszr D4
cell E4 text="填报日期：" align=36
cell F4 input=5 align=33
name lbrq F4
cell H4 text="单位：元" align=36
cell A5 text="资产" align=34 bold=1 border=all bg=#eef2f7
cell B5 text="行次" align=34 bold=1 border=all bg=#eef2f7
cell C5 text="年初数" align=34 bold=1 border=all bg=#eef2f7
cell D5 text="期末数" align=34 bold=1 border=all bg=#eef2f7
cell E5 text="负债和所有者权益（或股东权益）" align=34 bold=1 border=all bg=#eef2f7
cell F5 text="行次" align=34 bold=1 border=all bg=#eef2f7
cell G5 text="年初数" align=34 bold=1 border=all bg=#eef2f7
cell H5 text="期末数" align=34 bold=1 border=all bg=#eef2f7
row 6 hidden=1
name zc_xm A6
name zc_hc B6
cell C6 type=number input=2
name zc_nc C6
cell D6 type=number input=2
name zc_qm D6
name fz_xm E6
name fz_hc F6
cell G6 type=number input=2
name fz_nc G6
cell H6 type=number input=2
name fz_qm H6
cell A7 text="流动资产：" align=33 border=all bold=1
cell B7 border=all
cell C7 type=number fmt="#,##0.00" input=5 border=all
cell D7 type=number fmt="#,##0.00" input=5 border=all
cell E7 text="流动负债：" align=33 border=all bold=1
cell F7 border=all
cell G7 type=number fmt="#,##0.00" input=5 border=all
cell H7 type=number fmt="#,##0.00" input=5 border=all
cell A8 text="货币资金" align=33 border=all
cell B8 text="1" align=34 border=all
cell C8 type=number fmt="#,##0.00" input=2 border=all
cell D8 type=number fmt="#,##0.00" input=2 border=all
cell E8 text="短期借款" align=33 border=all
cell F8 text="32" align=34 border=all
cell G8 type=number fmt="#,##0.00" input=2 border=all
cell H8 type=number fmt="#,##0.00" input=2 border=all
cell A9 text="交易性金融资产" align=33 border=all
cell B9 text="2" align=34 border=all
cell C9 type=number fmt="#,##0.00" input=2 border=all
cell D9 type=number fmt="#,##0.00" input=2 border=all
cell E9 text="交易性金融负债" align=33 border=all
cell F9 text="33" align=34 border=all
cell G9 type=number fmt="#,##0.00" input=2 border=all
cell H9 type=number fmt="#,##0.00" input=2 border=all
cell A10 text="应收票据" align=33 border=all
cell B10 text="3" align=34 border=all
cell C10 type=number fmt="#,##0.00" input=2 border=all
cell D10 type=number fmt="#,##0.00" input=2 border=all
cell E10 text="应付票据" align=33 border=all
cell F10 text="34" align=34 border=all
cell G10 type=number fmt="#,##0.00" input=2 border=all
cell H10 type=number fmt="#,##0.00" input=2 border=all
cell A11 text="应收账款" align=33 border=all
cell B11 text="4" align=34 border=all
cell C11 type=number fmt="#,##0.00" input=2 border=all
cell D11 type=number fmt="#,##0.00" input=2 border=all
cell E11 text="应付账款" align=33 border=all
cell F11 text="35" align=34 border=all
cell G11 type=number fmt="#,##0.00" input=2 border=all
cell H11 type=number fmt="#,##0.00" input=2 border=all
cell A12 text="预付款项" align=33 border=all
cell B12 text="5" align=34 border=all
cell C12 type=number fmt="#,##0.00" input=2 border=all
cell D12 type=number fmt="#,##0.00" input=2 border=all
cell E12 text="预收款项" align=33 border=all
cell F12 text="36" align=34 border=all
cell G12 type=number fmt="#,##0.00" input=2 border=all
cell H12 type=number fmt="#,##0.00" input=2 border=all
cell A13 text="应收利息" align=33 border=all
cell B13 text="6" align=34 border=all
cell C13 type=number fmt="#,##0.00" input=2 border=all
cell D13 type=number fmt="#,##0.00" input=2 border=all
cell E13 text="应付职工薪酬" align=33 border=all
cell F13 text="37" align=34 border=all
cell G13 type=number fmt="#,##0.00" input=2 border=all
cell H13 type=number fmt="#,##0.00" input=2 border=all
cell A14 text="应收股利" align=33 border=all
cell B14 text="7" align=34 border=all
cell C14 type=number fmt="#,##0.00" input=2 border=all
cell D14 type=number fmt="#,##0.00" input=2 border=all
cell E14 text="应交税费" align=33 border=all
cell F14 text="38" align=34 border=all
cell G14 type=number fmt="#,##0.00" input=2 border=all
cell H14 type=number fmt="#,##0.00" input=2 border=all
cell A15 text="其他应收款" align=33 border=all
cell B15 text="8" align=34 border=all
cell C15 type=number fmt="#,##0.00" input=2 border=all
cell D15 type=number fmt="#,##0.00" input=2 border=all
cell E15 text="应付利息" align=33 border=all
cell F15 text="39" align=34 border=all
cell G15 type=number fmt="#,##0.00" input=2 border=all
cell H15 type=number fmt="#,##0.00" input=2 border=all
cell A16 text="存货" align=33 border=all
cell B16 text="9" align=34 border=all
cell C16 type=number fmt="#,##0.00" input=2 border=all
cell D16 type=number fmt="#,##0.00" input=2 border=all
cell E16 text="应付股利" align=33 border=all
cell F16 text="40" align=34 border=all
cell G16 type=number fmt="#,##0.00" input=2 border=all
cell H16 type=number fmt="#,##0.00" input=2 border=all
cell A17 text="一年内到期的非流动资产" align=33 border=all
cell B17 text="10" align=34 border=all
cell C17 type=number fmt="#,##0.00" input=2 border=all
cell D17 type=number fmt="#,##0.00" input=2 border=all
cell E17 text="其他应付款" align=33 border=all
cell F17 text="41" align=34 border=all
cell G17 type=number fmt="#,##0.00" input=2 border=all
cell H17 type=number fmt="#,##0.00" input=2 border=all
cell A18 text="其他流动资产" align=33 border=all
cell B18 text="11" align=34 border=all
cell C18 type=number fmt="#,##0.00" input=2 border=all
cell D18 type=number fmt="#,##0.00" input=2 border=all
cell E18 text="一年内到期的非流动负债" align=33 border=all
cell F18 text="42" align=34 border=all
cell G18 type=number fmt="#,##0.00" input=2 border=all
cell H18 type=number fmt="#,##0.00" input=2 border=all
cell A19 text="流动资产合计" align=33 border=all bold=1
cell B19 text="12" align=34 border=all
cell C19 type=number fmt="#,##0.00" input=5 border=all formula="C8+C9+C10+C11+C12+C13+C14+C15+C16+C17+C18"
cell D19 type=number fmt="#,##0.00" input=5 border=all formula="D8+D9+D10+D11+D12+D13+D14+D15+D16+D17+D18"
cell E19 text="其他流动负债" align=33 border=all
cell F19 text="43" align=34 border=all
cell G19 type=number fmt="#,##0.00" input=2 border=all
cell H19 type=number fmt="#,##0.00" input=2 border=all
cell A20 text="非流动资产：" align=33 border=all bold=1
cell B20 border=all
cell C20 type=number fmt="#,##0.00" input=5 border=all
cell D20 type=number fmt="#,##0.00" input=5 border=all
cell E20 text="流动负债合计" align=33 border=all bold=1
cell F20 text="44" align=34 border=all
cell G20 type=number fmt="#,##0.00" input=5 border=all formula="G8+G9+G10+G11+G12+G13+G14+G15+G16+G17+G18+G19"
cell H20 type=number fmt="#,##0.00" input=5 border=all formula="H8+H9+H10+H11+H12+H13+H14+H15+H16+H17+H18+H19"
cell A21 text="可供出售金融资产" align=33 border=all
cell B21 text="13" align=34 border=all
cell C21 type=number fmt="#,##0.00" input=2 border=all
cell D21 type=number fmt="#,##0.00" input=2 border=all
cell E21 text="非流动负债：" align=33 border=all bold=1
cell F21 border=all
cell G21 type=number fmt="#,##0.00" input=5 border=all
cell H21 type=number fmt="#,##0.00" input=5 border=all
cell A22 text="持有至到期投资" align=33 border=all
cell B22 text="14" align=34 border=all
cell C22 type=number fmt="#,##0.00" input=2 border=all
cell D22 type=number fmt="#,##0.00" input=2 border=all
cell E22 text="长期借款" align=33 border=all
cell F22 text="45" align=34 border=all
cell G22 type=number fmt="#,##0.00" input=2 border=all
cell H22 type=number fmt="#,##0.00" input=2 border=all
cell A23 text="长期应收款" align=33 border=all
cell B23 text="15" align=34 border=all
cell C23 type=number fmt="#,##0.00" input=2 border=all
cell D23 type=number fmt="#,##0.00" input=2 border=all
cell E23 text="应付债券" align=33 border=all
cell F23 text="46" align=34 border=all
cell G23 type=number fmt="#,##0.00" input=2 border=all
cell H23 type=number fmt="#,##0.00" input=2 border=all
cell A24 text="长期股权投资" align=33 border=all
cell B24 text="16" align=34 border=all
cell C24 type=number fmt="#,##0.00" input=2 border=all
cell D24 type=number fmt="#,##0.00" input=2 border=all
cell E24 text="长期应付款" align=33 border=all
cell F24 text="47" align=34 border=all
cell G24 type=number fmt="#,##0.00" input=2 border=all
cell H24 type=number fmt="#,##0.00" input=2 border=all
cell A25 text="投资性房地产" align=33 border=all
cell B25 text="17" align=34 border=all
cell C25 type=number fmt="#,##0.00" input=2 border=all
cell D25 type=number fmt="#,##0.00" input=2 border=all
cell E25 text="专项应付款" align=33 border=all
cell F25 text="48" align=34 border=all
cell G25 type=number fmt="#,##0.00" input=2 border=all
cell H25 type=number fmt="#,##0.00" input=2 border=all
cell A26 text="固定资产" align=33 border=all
cell B26 text="18" align=34 border=all
cell C26 type=number fmt="#,##0.00" input=2 border=all
cell D26 type=number fmt="#,##0.00" input=2 border=all
cell E26 text="预计负债" align=33 border=all
cell F26 text="49" align=34 border=all
cell G26 type=number fmt="#,##0.00" input=2 border=all
cell H26 type=number fmt="#,##0.00" input=2 border=all
cell A27 text="在建工程" align=33 border=all
cell B27 text="19" align=34 border=all
cell C27 type=number fmt="#,##0.00" input=2 border=all
cell D27 type=number fmt="#,##0.00" input=2 border=all
cell E27 text="递延所得税负债" align=33 border=all
cell F27 text="50" align=34 border=all
cell G27 type=number fmt="#,##0.00" input=2 border=all
cell H27 type=number fmt="#,##0.00" input=2 border=all
cell A28 text="工程物资" align=33 border=all
cell B28 text="20" align=34 border=all
cell C28 type=number fmt="#,##0.00" input=2 border=all
cell D28 type=number fmt="#,##0.00" input=2 border=all
cell E28 text="其他非流动负债" align=33 border=all
cell F28 text="51" align=34 border=all
cell G28 type=number fmt="#,##0.00" input=2 border=all
cell H28 type=number fmt="#,##0.00" input=2 border=all
cell A29 text="固定资产清理" align=33 border=all
cell B29 text="21" align=34 border=all
cell C29 type=number fmt="#,##0.00" input=2 border=all
cell D29 type=number fmt="#,##0.00" input=2 border=all
cell E29 text="非流动负债合计" align=33 border=all bold=1
cell F29 text="52" align=34 border=all
cell G29 type=number fmt="#,##0.00" input=5 border=all formula="G22+G23+G24+G25+G26+G27+G28"
cell H29 type=number fmt="#,##0.00" input=5 border=all formula="H22+H23+H24+H25+H26+H27+H28"
cell A30 text="生产性生物资产" align=33 border=all
cell B30 text="22" align=34 border=all
cell C30 type=number fmt="#,##0.00" input=2 border=all
cell D30 type=number fmt="#,##0.00" input=2 border=all
cell E30 text="负债合计" align=33 border=all bold=1
cell F30 text="53" align=34 border=all
cell G30 type=number fmt="#,##0.00" input=5 border=all formula="G20+G29"
cell H30 type=number fmt="#,##0.00" input=5 border=all formula="H20+H29"
cell A31 text="油气资产" align=33 border=all
cell B31 text="23" align=34 border=all
cell C31 type=number fmt="#,##0.00" input=2 border=all
cell D31 type=number fmt="#,##0.00" input=2 border=all
cell E31 text="所有者权益（或股东权益）：" align=33 border=all bold=1
cell F31 border=all
cell G31 type=number fmt="#,##0.00" input=5 border=all
cell H31 type=number fmt="#,##0.00" input=5 border=all
cell A32 text="无形资产" align=33 border=all
cell B32 text="24" align=34 border=all
cell C32 type=number fmt="#,##0.00" input=2 border=all
cell D32 type=number fmt="#,##0.00" input=2 border=all
cell E32 text="实收资本（或股本）" align=33 border=all
cell F32 text="54" align=34 border=all
cell G32 type=number fmt="#,##0.00" input=2 border=all
cell H32 type=number fmt="#,##0.00" input=2 border=all
cell A33 text="开发支出" align=33 border=all
cell B33 text="25" align=34 border=all
cell C33 type=number fmt="#,##0.00" input=2 border=all
cell D33 type=number fmt="#,##0.00" input=2 border=all
cell E33 text="资本公积" align=33 border=all
cell F33 text="55" align=34 border=all
cell G33 type=number fmt="#,##0.00" input=2 border=all
cell H33 type=number fmt="#,##0.00" input=2 border=all
cell A34 text="商誉" align=33 border=all
cell B34 text="26" align=34 border=all
cell C34 type=number fmt="#,##0.00" input=2 border=all
cell D34 type=number fmt="#,##0.00" input=2 border=all
cell E34 text="减：库存股" align=33 border=all
cell F34 text="56" align=34 border=all
cell G34 type=number fmt="#,##0.00" input=2 border=all
cell H34 type=number fmt="#,##0.00" input=2 border=all
cell A35 text="长期待摊费用" align=33 border=all
cell B35 text="27" align=34 border=all
cell C35 type=number fmt="#,##0.00" input=2 border=all
cell D35 type=number fmt="#,##0.00" input=2 border=all
cell E35 text="盈余公积" align=33 border=all
cell F35 text="57" align=34 border=all
cell G35 type=number fmt="#,##0.00" input=2 border=all
cell H35 type=number fmt="#,##0.00" input=2 border=all
cell A36 text="递延所得税资产" align=33 border=all
cell B36 text="28" align=34 border=all
cell C36 type=number fmt="#,##0.00" input=2 border=all
cell D36 type=number fmt="#,##0.00" input=2 border=all
cell E36 text="未分配利润" align=33 border=all
cell F36 text="58" align=34 border=all
cell G36 type=number fmt="#,##0.00" input=2 border=all
cell H36 type=number fmt="#,##0.00" input=2 border=all
cell A37 text="其他非流动资产" align=33 border=all
cell B37 text="29" align=34 border=all
cell C37 type=number fmt="#,##0.00" input=2 border=all
cell D37 type=number fmt="#,##0.00" input=2 border=all
cell E37 text="所有者权益（或股东权益）合计" align=33 border=all bold=1
cell F37 text="59" align=34 border=all
cell G37 type=number fmt="#,##0.00" input=5 border=all formula="G32+G33-G34+G35+G36"
cell H37 type=number fmt="#,##0.00" input=5 border=all formula="H32+H33-H34+H35+H36"
cell A38 text="非流动资产合计" align=33 border=all bold=1
cell B38 text="30" align=34 border=all
cell C38 type=number fmt="#,##0.00" input=5 border=all formula="C21+C22+C23+C24+C25+C26+C27+C28+C29+C30+C31+C32+C33+C34+C35+C36+C37"
cell D38 type=number fmt="#,##0.00" input=5 border=all formula="D21+D22+D23+D24+D25+D26+D27+D28+D29+D30+D31+D32+D33+D34+D35+D36+D37"
cell E38 text="" align=33 border=all
cell F38 border=all
cell G38 type=number fmt="#,##0.00" input=5 border=all
cell H38 type=number fmt="#,##0.00" input=5 border=all
cell A39 text="资产总计" align=33 border=all bold=1
cell B39 text="31" align=34 border=all
cell C39 type=number fmt="#,##0.00" input=5 border=all formula="C19+C38"
cell D39 type=number fmt="#,##0.00" input=5 border=all formula="D19+D38"
cell E39 text="负债和所有者权益（或股东权益）总计" align=33 border=all bold=1
cell F39 text="60" align=34 border=all
cell G39 type=number fmt="#,##0.00" input=5 border=all formula="G30+G37"
cell H39 type=number fmt="#,##0.00" input=5 border=all formula="H30+H37"
row 40 hidden=1
name bb_e A40
