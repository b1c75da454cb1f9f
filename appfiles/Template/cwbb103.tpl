gridsheet 1
sheet name="现金流量表" cols=3 rows=72 hidezero=1 protect=0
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
cell B9 text="3" align=34 border=all
cell C9 type=number fmt="#,##0.00" input=2 border=all
cell A10 text="收到的其他与经营活动有关的现金" align=33 border=all
cell B10 text="8" align=34 border=all
cell C10 type=number fmt="#,##0.00" input=2 border=all
cell A11 text="现金流入小计" align=33 border=all bold=1
cell B11 text="9" align=34 border=all
cell C11 type=number fmt="#,##0.00" input=5 border=all formula="C8+C9+C10"
cell A12 text="购买商品、接受劳务支付的现金" align=33 border=all
cell B12 text="10" align=34 border=all
cell C12 type=number fmt="#,##0.00" input=2 border=all
cell A13 text="支付给职工以及为职工支付的现金" align=33 border=all
cell B13 text="12" align=34 border=all
cell C13 type=number fmt="#,##0.00" input=2 border=all
cell A14 text="支付的各项税费" align=33 border=all
cell B14 text="13" align=34 border=all
cell C14 type=number fmt="#,##0.00" input=2 border=all
cell A15 text="支付的其他与经营活动有关的现金" align=33 border=all
cell B15 text="18" align=34 border=all
cell C15 type=number fmt="#,##0.00" input=2 border=all
cell A16 text="现金流出小计" align=33 border=all bold=1
cell B16 text="20" align=34 border=all
cell C16 type=number fmt="#,##0.00" input=5 border=all formula="C12+C13+C14+C15"
cell A17 text="经营活动产生的现金流量净额" align=33 border=all bold=1
cell B17 text="21" align=34 border=all
cell C17 type=number fmt="#,##0.00" input=5 border=all formula="C11-C16"
cell A18 text="二、投资活动产生的现金流量：" align=33 border=all bold=1
cell B18 border=all
cell C18 type=number fmt="#,##0.00" input=5 border=all
cell A19 text="收回投资所收到的现金" align=33 border=all
cell B19 text="22" align=34 border=all
cell C19 type=number fmt="#,##0.00" input=2 border=all
cell A20 text="取得投资收益所收到的现金" align=33 border=all
cell B20 text="23" align=34 border=all
cell C20 type=number fmt="#,##0.00" input=2 border=all
cell A21 text="处置固定资产、无形资产和其他长期资产所收回的现金净额" align=33 border=all
cell B21 text="25" align=34 border=all
cell C21 type=number fmt="#,##0.00" input=2 border=all
cell A22 text="收到的其他与投资活动有关的现金" align=33 border=all
cell B22 text="28" align=34 border=all
cell C22 type=number fmt="#,##0.00" input=2 border=all
cell A23 text="现金流入小计" align=33 border=all bold=1
cell B23 text="29" align=34 border=all
cell C23 type=number fmt="#,##0.00" input=5 border=all formula="C19+C20+C21+C22"
cell A24 text="购建固定资产、无形资产和其他长期资产所支付的现金" align=33 border=all
cell B24 text="30" align=34 border=all
cell C24 type=number fmt="#,##0.00" input=2 border=all
cell A25 text="投资所支付的现金" align=33 border=all
cell B25 text="31" align=34 border=all
cell C25 type=number fmt="#,##0.00" input=2 border=all
cell A26 text="支付的其他与投资活动有关的现金" align=33 border=all
cell B26 text="35" align=34 border=all
cell C26 type=number fmt="#,##0.00" input=2 border=all
cell A27 text="现金流出小计" align=33 border=all bold=1
cell B27 text="36" align=34 border=all
cell C27 type=number fmt="#,##0.00" input=5 border=all formula="C24+C25+C26"
cell A28 text="投资活动产生的现金流量净额" align=33 border=all bold=1
cell B28 text="37" align=34 border=all
cell C28 type=number fmt="#,##0.00" input=5 border=all formula="C23-C27"
cell A29 text="三、筹资活动产生的现金流量：" align=33 border=all bold=1
cell B29 border=all
cell C29 type=number fmt="#,##0.00" input=5 border=all
cell A30 text="吸收投资所收到的现金" align=33 border=all
cell B30 text="38" align=34 border=all
cell C30 type=number fmt="#,##0.00" input=2 border=all
cell A31 text="借款所收到的现金" align=33 border=all
cell B31 text="40" align=34 border=all
cell C31 type=number fmt="#,##0.00" input=2 border=all
cell A32 text="收到的其他与筹资活动有关的现金" align=33 border=all
cell B32 text="43" align=34 border=all
cell C32 type=number fmt="#,##0.00" input=2 border=all
cell A33 text="现金流入小计" align=33 border=all bold=1
cell B33 text="44" align=34 border=all
cell C33 type=number fmt="#,##0.00" input=5 border=all formula="C30+C31+C32"
cell A34 text="偿还债务所支付的现金" align=33 border=all
cell B34 text="45" align=34 border=all
cell C34 type=number fmt="#,##0.00" input=2 border=all
cell A35 text="分配股利、利润或偿付利息所支付的现金" align=33 border=all
cell B35 text="46" align=34 border=all
cell C35 type=number fmt="#,##0.00" input=2 border=all
cell A36 text="支付的其他与筹资活动有关的现金" align=33 border=all
cell B36 text="52" align=34 border=all
cell C36 type=number fmt="#,##0.00" input=2 border=all
cell A37 text="现金流出小计" align=33 border=all bold=1
cell B37 text="53" align=34 border=all
cell C37 type=number fmt="#,##0.00" input=5 border=all formula="C34+C35+C36"
cell A38 text="筹资活动产生的现金流量净额" align=33 border=all bold=1
cell B38 text="54" align=34 border=all
cell C38 type=number fmt="#,##0.00" input=5 border=all formula="C33-C37"
cell A39 text="四、汇率变动对现金的影响" align=33 border=all
cell B39 text="55" align=34 border=all
cell C39 type=number fmt="#,##0.00" input=2 border=all
cell A40 text="五、现金及现金等价物净增加额" align=33 border=all bold=1
cell B40 text="56" align=34 border=all
cell C40 type=number fmt="#,##0.00" input=5 border=all formula="C17+C28+C38+C39"
cell A41 text="补充资料" align=33 border=all bold=1
cell B41 border=all
cell C41 type=number fmt="#,##0.00" input=5 border=all
cell A42 text="1、将净利润调节为经营活动现金流量：" align=33 border=all bold=1
cell B42 border=all
cell C42 type=number fmt="#,##0.00" input=5 border=all
cell A43 text="净利润" align=33 border=all
cell B43 text="57" align=34 border=all
cell C43 type=number fmt="#,##0.00" input=2 border=all
cell A44 text="加：计提的资产减值准备" align=33 border=all
cell B44 text="58" align=34 border=all
cell C44 type=number fmt="#,##0.00" input=2 border=all
cell A45 text="固定资产折旧" align=33 border=all
cell B45 text="59" align=34 border=all
cell C45 type=number fmt="#,##0.00" input=2 border=all
cell A46 text="无形资产摊销" align=33 border=all
cell B46 text="60" align=34 border=all
cell C46 type=number fmt="#,##0.00" input=2 border=all
cell A47 text="长期待摊费用摊销" align=33 border=all
cell B47 text="61" align=34 border=all
cell C47 type=number fmt="#,##0.00" input=2 border=all
cell A48 text="待摊费用减少（减：增加）" align=33 border=all
cell B48 text="64" align=34 border=all
cell C48 type=number fmt="#,##0.00" input=2 border=all
cell A49 text="预提费用增加（减：减少）" align=33 border=all
cell B49 text="65" align=34 border=all
cell C49 type=number fmt="#,##0.00" input=2 border=all
cell A50 text="处置固定资产、无形资产和其他长期资产的损失（减：收益）" align=33 border=all
cell B50 text="66" align=34 border=all
cell C50 type=number fmt="#,##0.00" input=2 border=all
cell A51 text="固定资产报废损失" align=33 border=all
cell B51 text="67" align=34 border=all
cell C51 type=number fmt="#,##0.00" input=2 border=all
cell A52 text="财务费用" align=33 border=all
cell B52 text="68" align=34 border=all
cell C52 type=number fmt="#,##0.00" input=2 border=all
cell A53 text="投资损失（减：收益）" align=33 border=all
cell B53 text="69" align=34 border=all
cell C53 type=number fmt="#,##0.00" input=2 border=all
cell A54 text="递延税款贷项（减：借项）" align=33 border=all
cell B54 text="70" align=34 border=all
cell C54 type=number fmt="#,##0.00" input=2 border=all
cell A55 text="存货的减少（减：增加）" align=33 border=all
cell B55 text="71" align=34 border=all
cell C55 type=number fmt="#,##0.00" input=2 border=all
cell A56 text="经营性应收项目的减少（减：增加）" align=33 border=all
cell B56 text="72" align=34 border=all
cell C56 type=number fmt="#,##0.00" input=2 border=all
cell A57 text="经营性应付项目的增加（减：减少）" align=33 border=all
cell B57 text="73" align=34 border=all
cell C57 type=number fmt="#,##0.00" input=2 border=all
cell A58 text="其他" align=33 border=all
cell B58 text="74" align=34 border=all
cell C58 type=number fmt="#,##0.00" input=2 border=all
cell A59 text="经营活动产生的现金流量净额" align=33 border=all bold=1
cell B59 text="75" align=34 border=all
cell C59 type=number fmt="#,##0.00" input=5 border=all formula="C43+C44+C45+C46+C47+C48+C49+C50+C51+C52+C53+C54+C55+C56+C57+C58"
cell A60 text="2、不涉及现金收支的投资和筹资活动：" align=33 border=all bold=1
cell B60 border=all
cell C60 type=number fmt="#,##0.00" input=5 border=all
cell A61 text="债务转为资本" align=33 border=all
cell B61 text="76" align=34 border=all
cell C61 type=number fmt="#,##0.00" input=2 border=all
cell A62 text="一年内到期的可转换公司债券" align=33 border=all
cell B62 text="77" align=34 border=all
cell C62 type=number fmt="#,##0.00" input=2 border=all
cell A63 text="融资租入固定资产" align=33 border=all
cell B63 text="78" align=34 border=all
cell C63 type=number fmt="#,##0.00" input=2 border=all
cell A64 text="3、现金及现金等价物净增加情况：" align=33 border=all bold=1
cell B64 border=all
cell C64 type=number fmt="#,##0.00" input=5 border=all
cell A65 text="现金的期末余额" align=33 border=all
cell B65 text="79" align=34 border=all
cell C65 type=number fmt="#,##0.00" input=2 border=all
cell A66 text="减：现金的期初余额" align=33 border=all
cell B66 text="80" align=34 border=all
cell C66 type=number fmt="#,##0.00" input=2 border=all
cell A67 text="加：现金等价物的期末余额" align=33 border=all
cell B67 text="81" align=34 border=all
cell C67 type=number fmt="#,##0.00" input=2 border=all
cell A68 text="减：现金等价物的期初余额" align=33 border=all
cell B68 text="82" align=34 border=all
cell C68 type=number fmt="#,##0.00" input=2 border=all
cell A69 text="现金及现金等价物净增加额" align=33 border=all bold=1
cell B69 text="83" align=34 border=all
cell C69 type=number fmt="#,##0.00" input=5 border=all formula="C65-C66+C67-C68"
row 70 hidden=1
name bb_e A70
