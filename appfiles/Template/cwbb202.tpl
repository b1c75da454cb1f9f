gridsheet 1
sheet name="利润表" cols=4 rows=29 hidezero=1 protect=0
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
cell A7 text="一、营业收入" align=33 border=all
cell B7 text="1" align=34 border=all
cell C7 type=number fmt="#,##0.00" input=2 border=all
cell D7 type=number fmt="#,##0.00" input=2 border=all
cell A8 text="减：营业成本" align=33 border=all
cell B8 text="2" align=34 border=all
cell C8 type=number fmt="#,##0.00" input=2 border=all
cell D8 type=number fmt="#,##0.00" input=2 border=all
cell A9 text="营业税金及附加" align=33 border=all
cell B9 text="3" align=34 border=all
cell C9 type=number fmt="#,##0.00" input=2 border=all
cell D9 type=number fmt="#,##0.00" input=2 border=all
cell A10 text="销售费用" align=33 border=all
cell B10 text="4" align=34 border=all
cell C10 type=number fmt="#,##0.00" input=2 border=all
cell D10 type=number fmt="#,##0.00" input=2 border=all
cell A11 text="管理费用" align=33 border=all
cell B11 text="5" align=34 border=all
cell C11 type=number fmt="#,##0.00" input=2 border=all
cell D11 type=number fmt="#,##0.00" input=2 border=all
cell A12 text="财务费用" align=33 border=all
cell B12 text="6" align=34 border=all
cell C12 type=number fmt="#,##0.00" input=2 border=all
cell D12 type=number fmt="#,##0.00" input=2 border=all
cell A13 text="资产减值损失" align=33 border=all
cell B13 text="7" align=34 border=all
cell C13 type=number fmt="#,##0.00" input=2 border=all
cell D13 type=number fmt="#,##0.00" input=2 border=all
cell A14 text="加：公允价值变动收益（损失以“－”号填列）" align=33 border=all
cell B14 text="8" align=34 border=all
cell C14 type=number fmt="#,##0.00" input=2 border=all
cell D14 type=number fmt="#,##0.00" input=2 border=all
cell A15 text="投资收益（损失以“－”号填列）" align=33 border=all
cell B15 text="9" align=34 border=all
cell C15 type=number fmt="#,##0.00" input=2 border=all
cell D15 type=number fmt="#,##0.00" input=2 border=all
cell A16 text="其中：对联营企业和合营企业的投资收益" align=33 border=all
cell B16 text="10" align=34 border=all
cell C16 type=number fmt="#,##0.00" input=2 border=all
cell D16 type=number fmt="#,##0.00" input=2 border=all
cell A17 text="二、营业利润（亏损以“－”号填列）" align=33 border=all bold=1
cell B17 text="11" align=34 border=all
cell C17 type=number fmt="#,##0.00" input=5 border=all formula="C7-C8-C9-C10-C11-C12-C13+C14+C15"
cell D17 type=number fmt="#,##0.00" input=5 border=all formula="D7-D8-D9-D10-D11-D12-D13+D14+D15"
cell A18 text="加：营业外收入" align=33 border=all
cell B18 text="12" align=34 border=all
cell C18 type=number fmt="#,##0.00" input=2 border=all
cell D18 type=number fmt="#,##0.00" input=2 border=all
cell A19 text="减：营业外支出" align=33 border=all
cell B19 text="13" align=34 border=all
cell C19 type=number fmt="#,##0.00" input=2 border=all
cell D19 type=number fmt="#,##0.00" input=2 border=all
cell A20 text="其中：非流动资产处置损失" align=33 border=all
cell B20 text="14" align=34 border=all
cell C20 type=number fmt="#,##0.00" input=2 border=all
cell D20 type=number fmt="#,##0.00" input=2 border=all
cell A21 text="三、利润总额（亏损总额以“－”号填列）" align=33 border=all bold=1
cell B21 text="15" align=34 border=all
cell C21 type=number fmt="#,##0.00" input=5 border=all formula="C17+C18-C19"
cell D21 type=number fmt="#,##0.00" input=5 border=all formula="D17+D18-D19"
cell A22 text="减：所得税费用" align=33 border=all
cell B22 text="16" align=34 border=all
cell C22 type=number fmt="#,##0.00" input=2 border=all
cell D22 type=number fmt="#,##0.00" input=2 border=all
cell A23 text="四、净利润（净亏损以“－”号填列）" align=33 border=all bold=1
cell B23 text="17" align=34 border=all
cell C23 type=number fmt="#,##0.00" input=5 border=all formula="C21-C22"
cell D23 type=number fmt="#,##0.00" input=5 border=all formula="D21-D22"
cell A24 text="五、每股收益：" align=33 border=all bold=1
cell B24 border=all
cell C24 type=number fmt="#,##0.00" input=5 border=all
cell D24 type=number fmt="#,##0.00" input=5 border=all
cell A25 text="（一）基本每股收益" align=33 border=all
cell B25 text="19" align=34 border=all
cell C25 type=number fmt="#,##0.00" input=2 border=all
cell D25 type=number fmt="#,##0.00" input=2 border=all
cell A26 text="（二）稀释每股收益" align=33 border=all
cell B26 text="20" align=34 border=all
cell C26 type=number fmt="#,##0.00" input=2 border=all
cell D26 type=number fmt="#,##0.00" input=2 border=all
row 27 hidden=1
name bb_e A27
