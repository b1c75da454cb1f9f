gridsheet 1
sheet name="利润表" cols=4 rows=25 hidezero=1 protect=0
col A width=340
col B width=40
col C width=130
col D width=130
row 1 height=36
merge A1:D1
cell A1 text="利润表" align=34 size=16 bold=1
cell D2 text="会企02表" align=36
cell A3 text="编制单位：" align=33
cell B3 input=5 align=33
name nsrmc B3
cell C3 text="纳税人识别号：" align=36
cell D3 input=5 align=33
name nsrsbh D3
cell A4 text="所属期起：" align=36
cell B4 input=5 align=33
name ssqr B4
cell C4 text="所属期止：" align=36
cell D4 input=5 align=33
name sszr D4
cell A5 text="项目" align=34 bold=1 border=all bg=#eef2f7
cell B5 text="行次" align=34 bold=1 border=all bg=#eef2f7
cell C5 text="本期数" align=34 bold=1 border=all bg=#eef2f7
cell D5 text="本年累计数" align=34 bold=1 border=all bg=#eef2f7
row 6 hidden=1
name xm A6
name hc B6
cell C6 type=number input=2
name bq C6
cell D6 type=number input=2
name bnlj D6
cell A7 text="一、主营业务收入" align=33 border=all
cell B7 text="1" align=34 border=all
cell C7 type=number fmt="#,##0.00" input=2 border=all
cell D7 type=number fmt="#,##0.00" input=2 border=all
cell A8 text="减：主营业务成本" align=33 border=all
cell B8 text="4" align=34 border=all
cell C8 type=number fmt="#,##0.00" input=2 border=all
cell D8 type=number fmt="#,##0.00" input=2 border=all
cell A9 text="主营业务税金及附加" align=33 border=all
cell B9 text="5" align=34 border=all
cell C9 type=number fmt="#,##0.00" input=2 border=all
cell D9 type=number fmt="#,##0.00" input=2 border=all
cell A10 text="二、主营业务利润（亏损以“－”号填列）" align=33 border=all bold=1
cell B10 text="10" align=34 border=all
cell C10 type=number fmt="#,##0.00" input=5 border=all formula="C7-C8-C9"
cell D10 type=number fmt="#,##0.00" input=5 border=all formula="D7-D8-D9"
cell A11 text="加：其他业务利润（亏损以“－”号填列）" align=33 border=all
cell B11 text="11" align=34 border=all
cell C11 type=number fmt="#,##0.00" input=2 border=all
cell D11 type=number fmt="#,##0.00" input=2 border=all
cell A12 text="减：营业费用" align=33 border=all
cell B12 text="14" align=34 border=all
cell C12 type=number fmt="#,##0.00" input=2 border=all
cell D12 type=number fmt="#,##0.00" input=2 border=all
cell A13 text="管理费用" align=33 border=all
cell B13 text="15" align=34 border=all
cell C13 type=number fmt="#,##0.00" input=2 border=all
cell D13 type=number fmt="#,##0.00" input=2 border=all
cell A14 text="财务费用" align=33 border=all
cell B14 text="16" align=34 border=all
cell C14 type=number fmt="#,##0.00" input=2 border=all
cell D14 type=number fmt="#,##0.00" input=2 border=all
cell A15 text="三、营业利润（亏损以“－”号填列）" align=33 border=all bold=1
cell B15 text="18" align=34 border=all
cell C15 type=number fmt="#,##0.00" input=5 border=all formula="C10+C11-C12-C13-C14"
cell D15 type=number fmt="#,##0.00" input=5 border=all formula="D10+D11-D12-D13-D14"
cell A16 text="加：投资收益（损失以“－”号填列）" align=33 border=all
cell B16 text="19" align=34 border=all
cell C16 type=number fmt="#,##0.00" input=2 border=all
cell D16 type=number fmt="#,##0.00" input=2 border=all
cell A17 text="补贴收入" align=33 border=all
cell B17 text="22" align=34 border=all
cell C17 type=number fmt="#,##0.00" input=2 border=all
cell D17 type=number fmt="#,##0.00" input=2 border=all
cell A18 text="营业外收入" align=33 border=all
cell B18 text="23" align=34 border=all
cell C18 type=number fmt="#,##0.00" input=2 border=all
cell D18 type=number fmt="#,##0.00" input=2 border=all
cell A19 text="减：营业外支出" align=33 border=all
cell B19 text="25" align=34 border=all
cell C19 type=number fmt="#,##0.00" input=2 border=all
cell D19 type=number fmt="#,##0.00" input=2 border=all
cell A20 text="四、利润总额（亏损总额以“－”号填列）" align=33 border=all bold=1
cell B20 text="27" align=34 border=all
cell C20 type=number fmt="#,##0.00" input=5 border=all formula="C15+C16+C17+C18-C19"
cell D20 type=number fmt="#,##0.00" input=5 border=all formula="D15+D16+D17+D18-D19"
cell A21 text="减：所得税" align=33 border=all
cell B21 text="28" align=34 border=all
cell C21 type=number fmt="#,##0.00" input=2 border=all
cell D21 type=number fmt="#,##0.00" input=2 border=all
cell A22 text="五、净利润（净亏损以“－”号填列）" align=33 border=all bold=1
cell B22 text="30" align=34 border=all
cell C22 type=number fmt="#,##0.00" input=5 border=all formula="C20-C21"
cell D22 type=number fmt="#,##0.00" input=5 border=all formula="D20-D21"
row 23 hidden=1
name bb_e A23
