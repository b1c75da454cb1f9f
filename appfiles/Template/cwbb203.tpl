gridsheet 1
sheet name="现金流量表" cols=3 rows=47 hidezero=1 protect=0
col A width=380
col B width=40
col C width=150
row 1 height=36
merge A1:C1
cell A1 text="现金流量表" align=34 size=16 bold=1
cell C2 text="会企03表" align=36
cell A3 text="编制单位：" align=33
cell B3 input=5 align=33
name nsrmc B3
cell C3 input=5 align=33
name nsrsbh C3
cell A4 text="所属期：" align=36
cell B4 input=5 align=34
name ssqr B4
cell C4 input=5 align=34
name sszr C4
cell A5 text="项目" align=34 bold=1 border=all bg=#eef2f7
cell B5 text="行次" align=34 bold=1 border=all bg=#eef2f7
cell C5 text="金额" align=34 bold=1 border=all bg=#eef2f7
row 6 hidden=1
name xm A6
name hc B6
cell C6 type=number input=2
name je C6
cell A7 text="一、经营活动产生的现金流量：" align=33 border=all bold=1
cell B7 border=all
cell C7 type=number fmt="#,##0.00" input=5 border=all
cell A8 text="销售商品、提供劳务收到的现金" align=33 border=all
cell B8 text="1" align=34 border=all
cell C8 type=number fmt="#,##0.00" input=2 border=all
cell A9 text="收到的税费返还" align=33 border=all
cell B9 text="2" align=34 border=all
cell C9 type=number fmt="#,##0.00" input=2 border=all
cell A10 text="收到其他与经营活动有关的现金" align=33 border=all
cell B10 text="3" align=34 border=all
cell C10 type=number fmt="#,##0.00" input=2 border=all
cell A11 text="经营活动现金流入小计" align=33 border=all bold=1
cell B11 text="4" align=34 border=all
cell C11 type=number fmt="#,##0.00" input=5 border=all formula="C8+C9+C10"
cell A12 text="购买商品、接受劳务支付的现金" align=33 border=all
cell B12 text="5" align=34 border=all
cell C12 type=number fmt="#,##0.00" input=2 border=all
cell A13 text="支付给职工以及为职工支付的现金" align=33 border=all
cell B13 text="6" align=34 border=all
cell C13 type=number fmt="#,##0.00" input=2 border=all
cell A14 text="支付的各项税费" align=33 border=all
cell B14 text="7" align=34 border=all
cell C14 type=number fmt="#,##0.00" input=2 border=all
cell A15 text="支付其他与经营活动有关的现金" align=33 border=all
cell B15 text="8" align=34 border=all
cell C15 type=number fmt="#,##0.00" input=2 border=all
cell A16 text="经营活动现金流出小计" align=33 border=all bold=1
cell B16 text="9" align=34 border=all
cell C16 type=number fmt="#,##0.00" input=5 border=all formula="C12+C13+C14+C15"
cell A17 text="经营活动产生的现金流量净额" align=33 border=all bold=1
cell B17 text="10" align=34 border=all
cell C17 type=number fmt="#,##0.00" input=5 border=all formula="C11-C16"
cell A18 text="二、投资活动产生的现金流量：" align=33 border=all bold=1
cell B18 border=all
cell C18 type=number fmt="#,##0.00" input=5 border=all
cell A19 text="收回投资收到的现金" align=33 border=all
cell B19 text="11" align=34 border=all
cell C19 type=number fmt="#,##0.00" input=2 border=all
cell A20 text="取得投资收益收到的现金" align=33 border=all
cell B20 text="12" align=34 border=all
cell C20 type=number fmt="#,##0.00" input=2 border=all
cell A21 text="处置固定资产、无形资产和其他长期资产收回的现金净额" align=33 border=all
cell B21 text="13" align=34 border=all
cell C21 type=number fmt="#,##0.00" input=2 border=all
cell A22 text="处置子公司及其他营业单位收到的现金净额" align=33 border=all
cell B22 text="14" align=34 border=all
cell C22 type=number fmt="#,##0.00" input=2 border=all
cell A23 text="收到其他与投资活动有关的现金" align=33 border=all
cell B23 text="15" align=34 border=all
cell C23 type=number fmt="#,##0.00" input=2 border=all
cell A24 text="投资活动现金流入小计" align=33 border=all bold=1
cell B24 text="16" align=34 border=all
cell C24 type=number fmt="#,##0.00" input=5 border=all formula="C19+C20+C21+C22+C23"
cell A25 text="购建固定资产、无形资产和其他长期资产支付的现金" align=33 border=all
cell B25 text="17" align=34 border=all
cell C25 type=number fmt="#,##0.00" input=2 border=all
cell A26 text="投资支付的现金" align=33 border=all
cell B26 text="18" align=34 border=all
cell C26 type=number fmt="#,##0.00" input=2 border=all
cell A27 text="取得子公司及其他营业单位支付的现金净额" align=33 border=all
cell B27 text="19" align=34 border=all
cell C27 type=number fmt="#,##0.00" input=2 border=all
cell A28 text="支付其他与投资活动有关的现金" align=33 border=all
cell B28 text="20" align=34 border=all
cell C28 type=number fmt="#,##0.00" input=2 border=all
cell A29 text="投资活动现金流出小计" align=33 border=all bold=1
cell B29 text="21" align=34 border=all
cell C29 type=number fmt="#,##0.00" input=5 border=all formula="C25+C26+C27+C28"
cell A30 text="投资活动产生的现金流量净额" align=33 border=all bold=1
cell B30 text="22" align=34 border=all
cell C30 type=number fmt="#,##0.00" input=5 border=all formula="C24-C29"
cell A31 text="三、筹资活动产生的现金流量：" align=33 border=all bold=1
cell B31 border=all
cell C31 type=number fmt="#,##0.00" input=5 border=all
cell A32 text="吸收投资收到的现金" align=33 border=all
cell B32 text="23" align=34 border=all
cell C32 type=number fmt="#,##0.00" input=2 border=all
cell A33 text="取得借款收到的现金" align=33 border=all
cell B33 text="24" align=34 border=all
cell C33 type=number fmt="#,##0.00" input=2 border=all
cell A34 text="收到其他与筹资活动有关的现金" align=33 border=all
cell B34 text="25" align=34 border=all
cell C34 type=number fmt="#,##0.00" input=2 border=all
cell A35 text="筹资活动现金流入小计" align=33 border=all bold=1
cell B35 text="26" align=34 border=all
cell C35 type=number fmt="#,##0.00" input=5 border=all formula="C32+C33+C34"
cell A36 text="偿还债务支付的现金" align=33 border=all
cell B36 text="27" align=34 border=all
cell C36 type=number fmt="#,##0.00" input=2 border=all
cell A37 text="分配股利、利润或偿付利息支付的现金" align=33 border=all
cell B37 text="28" align=34 border=all
cell C37 type=number fmt="#,##0.00" input=2 border=all
cell A38 text="支付其他与筹资活动有关的现金" align=33 border=all
cell B38 text="29" align=34 border=all
cell C38 type=number fmt="#,##0.00" input=2 border=all
cell A39 text="筹资活动现金流出小计" align=33 border=all bold=1
cell B39 text="30" align=34 border=all
cell C39 type=number fmt="#,##0.00" input=5 border=all formula="C36+C37+C38"
cell A40 text="筹资活动产生的现金流量净额" align=33 border=all bold=1
cell B40 text="31" align=34 border=all
cell C40 type=number fmt="#,##0.00" input=5 border=all formula="C35-C39"
cell A41 text="四、汇率变动对现金及现金等价物的影响" align=33 border=all
cell B41 text="32" align=34 border=all
cell C41 type=number fmt="#,##0.00" input=2 border=all
cell A42 text="五、现金及现金等价物净增加额" align=33 border=all bold=1
cell B42 text="33" align=34 border=all
cell C42 type=number fmt="#,##0.00" input=5 border=all formula="C17+C30+C40+C41"
cell A43 text="加：期初现金及现金等价物余额" align=33 border=all
cell B43 text="34" align=34 border=all
cell C43 type=number fmt="#,##0.00" input=2 border=all
cell A44 text="六、期末现金及现金等价物余额" align=33 border=all bold=1
cell B44 text="35" align=34 border=all
cell C44 type=number fmt="#,##0.00" input=5 border=all formula="C42+C43"
row 45 hidden=1
name bb_e A45
