gridsheet 1
sheet name="关联交易汇总表" cols=12 rows=30 hidezero=1 protect=0
col A width=170
col B width=105
col C width=105
col D width=70
col E width=105
col F width=70
col G width=70
col H width=105
col I width=70
col J width=70
col K width=40
col L width=40
row 1 height=34
merge A1:L1
cell A1 text="关联交易汇总表" align=34 size=15 bold=1
cell A2 text="纳税人识别号：" align=36
merge B2:D2
cell B2 input=5 align=33
name nsrsbh B2
merge E2:F2
cell E2 text="纳税人名称：" align=36
merge G2:L2
cell G2 input=5 align=33
name nsrmc G2
row 4 height=40
merge A4:B4
cell A4 text="本年度是否已准备同期资料" align=33 border=all
cell C5 text="是" align=34
cell D5 text="否" align=34
cell C4 kind=check type=number number=0 border=all
cell D4 kind=check type=number number=1 border=all
name q1y C4
name q1n D4
merge E4:F4
cell E4 text="本年度是否免于准备同期资料" align=33 border=all
cell G5 text="是" align=34
cell H5 text="否" align=34
cell G4 kind=check type=number number=0 border=all
cell H4 kind=check type=number number=1 border=all
name q2y G4
name q2n H4
merge I4:J4
cell I4 text="本年度是否签订成本分摊协议" align=33 border=all
cell K5 text="是" align=34
cell L5 text="否" align=34
cell K4 kind=check type=number number=0 border=all
cell L4 kind=check type=number number=1 border=all
name q3y K4
name q3n L4
cell A7 text="自动计算合计" align=36
cell B7 kind=check type=number number=1 border=all
name aotucal B7
row 10 height=44
cell A10 text="交易类型" align=34 bold=1 border=all bg=#eef2f7
cell B10 text="交易总金额" align=34 bold=1 border=all bg=#eef2f7
cell C10 text="关联交易金额" align=34 bold=1 border=all bg=#eef2f7
cell D10 text="关联交易比例" align=34 bold=1 border=all bg=#eef2f7
cell E10 text="境外关联交易金额" align=34 bold=1 border=all bg=#eef2f7
cell F10 text="占交易总额比例" align=34 bold=1 border=all bg=#eef2f7
cell G10 text="占关联交易比例" align=34 bold=1 border=all bg=#eef2f7
cell H10 text="境内关联交易金额" align=34 bold=1 border=all bg=#eef2f7
cell I10 text="占交易总额比例" align=34 bold=1 border=all bg=#eef2f7
cell J10 text="占关联交易比例" align=34 bold=1 border=all bg=#eef2f7
cell A11 text="" align=34 bold=1 border=all bg=#eef2f7
cell B11 text="1" align=34 bold=1 border=all bg=#eef2f7
cell C11 text="2=4+7" align=34 bold=1 border=all bg=#eef2f7
cell D11 text="3=2/1" align=34 bold=1 border=all bg=#eef2f7
cell E11 text="4" align=34 bold=1 border=all bg=#eef2f7
cell F11 text="5=4/1" align=34 bold=1 border=all bg=#eef2f7
cell G11 text="6=4/2" align=34 bold=1 border=all bg=#eef2f7
cell H11 text="7" align=34 bold=1 border=all bg=#eef2f7
cell I11 text="8=7/1" align=34 bold=1 border=all bg=#eef2f7
cell J11 text="9=7/2" align=34 bold=1 border=all bg=#eef2f7
row 12 hidden=1
name ba A12
name s_mc A12
name s1 B12
name s2 C12
name s3 D12
name s4 E12
name s5 F12
name s6 G12
name s7 H12
name s8 I12
name s9 J12
cell A13 text="材料（商品）购入" align=33 border=all bold=0
cell B13 type=number fmt="#,##0.00" input=5 border=all
cell E13 type=number fmt="#,##0.00" input=5 border=all
cell H13 type=number fmt="#,##0.00" input=5 border=all
cell C13 formula="E13+H13" type=number fmt="#,##0.00" input=5 border=all
cell D13 formula="IF(B13=0,0,ROUND(C13/B13,4))" type=number fmt="0.00%" input=5 border=all
cell F13 formula="IF(B13=0,0,ROUND(E13/B13,4))" type=number fmt="0.00%" input=5 border=all
cell G13 formula="IF(C13=0,0,ROUND(E13/C13,4))" type=number fmt="0.00%" input=5 border=all
cell I13 formula="IF(B13=0,0,ROUND(H13/B13,4))" type=number fmt="0.00%" input=5 border=all
cell J13 formula="IF(C13=0,0,ROUND(H13/C13,4))" type=number fmt="0.00%" input=5 border=all
cell A14 text="商品（材料）销售" align=33 border=all bold=0
cell B14 type=number fmt="#,##0.00" input=5 border=all
cell E14 type=number fmt="#,##0.00" input=5 border=all
cell H14 type=number fmt="#,##0.00" input=5 border=all
cell C14 formula="E14+H14" type=number fmt="#,##0.00" input=5 border=all
cell D14 formula="IF(B14=0,0,ROUND(C14/B14,4))" type=number fmt="0.00%" input=5 border=all
cell F14 formula="IF(B14=0,0,ROUND(E14/B14,4))" type=number fmt="0.00%" input=5 border=all
cell G14 formula="IF(C14=0,0,ROUND(E14/C14,4))" type=number fmt="0.00%" input=5 border=all
cell I14 formula="IF(B14=0,0,ROUND(H14/B14,4))" type=number fmt="0.00%" input=5 border=all
cell J14 formula="IF(C14=0,0,ROUND(H14/C14,4))" type=number fmt="0.00%" input=5 border=all
cell A15 text="劳务收入" align=33 border=all bold=0
cell B15 type=number fmt="#,##0.00" input=5 border=all
cell E15 type=number fmt="#,##0.00" input=5 border=all
cell H15 type=number fmt="#,##0.00" input=5 border=all
cell C15 formula="E15+H15" type=number fmt="#,##0.00" input=5 border=all
cell D15 formula="IF(B15=0,0,ROUND(C15/B15,4))" type=number fmt="0.00%" input=5 border=all
cell F15 formula="IF(B15=0,0,ROUND(E15/B15,4))" type=number fmt="0.00%" input=5 border=all
cell G15 formula="IF(C15=0,0,ROUND(E15/C15,4))" type=number fmt="0.00%" input=5 border=all
cell I15 formula="IF(B15=0,0,ROUND(H15/B15,4))" type=number fmt="0.00%" input=5 border=all
cell J15 formula="IF(C15=0,0,ROUND(H15/C15,4))" type=number fmt="0.00%" input=5 border=all
cell A16 text="劳务支出" align=33 border=all bold=0
cell B16 type=number fmt="#,##0.00" input=5 border=all
cell E16 type=number fmt="#,##0.00" input=5 border=all
cell H16 type=number fmt="#,##0.00" input=5 border=all
cell C16 formula="E16+H16" type=number fmt="#,##0.00" input=5 border=all
cell D16 formula="IF(B16=0,0,ROUND(C16/B16,4))" type=number fmt="0.00%" input=5 border=all
cell F16 formula="IF(B16=0,0,ROUND(E16/B16,4))" type=number fmt="0.00%" input=5 border=all
cell G16 formula="IF(C16=0,0,ROUND(E16/C16,4))" type=number fmt="0.00%" input=5 border=all
cell I16 formula="IF(B16=0,0,ROUND(H16/B16,4))" type=number fmt="0.00%" input=5 border=all
cell J16 formula="IF(C16=0,0,ROUND(H16/C16,4))" type=number fmt="0.00%" input=5 border=all
cell A17 text="受让无形资产" align=33 border=all bold=0
cell B17 type=number fmt="#,##0.00" input=5 border=all
cell E17 type=number fmt="#,##0.00" input=5 border=all
cell H17 type=number fmt="#,##0.00" input=5 border=all
cell C17 formula="E17+H17" type=number fmt="#,##0.00" input=5 border=all
cell D17 formula="IF(B17=0,0,ROUND(C17/B17,4))" type=number fmt="0.00%" input=5 border=all
cell F17 formula="IF(B17=0,0,ROUND(E17/B17,4))" type=number fmt="0.00%" input=5 border=all
cell G17 formula="IF(C17=0,0,ROUND(E17/C17,4))" type=number fmt="0.00%" input=5 border=all
cell I17 formula="IF(B17=0,0,ROUND(H17/B17,4))" type=number fmt="0.00%" input=5 border=all
cell J17 formula="IF(C17=0,0,ROUND(H17/C17,4))" type=number fmt="0.00%" input=5 border=all
cell A18 text="出让无形资产" align=33 border=all bold=0
cell B18 type=number fmt="#,##0.00" input=5 border=all
cell E18 type=number fmt="#,##0.00" input=5 border=all
cell H18 type=number fmt="#,##0.00" input=5 border=all
cell C18 formula="E18+H18" type=number fmt="#,##0.00" input=5 border=all
cell D18 formula="IF(B18=0,0,ROUND(C18/B18,4))" type=number fmt="0.00%" input=5 border=all
cell F18 formula="IF(B18=0,0,ROUND(E18/B18,4))" type=number fmt="0.00%" input=5 border=all
cell G18 formula="IF(C18=0,0,ROUND(E18/C18,4))" type=number fmt="0.00%" input=5 border=all
cell I18 formula="IF(B18=0,0,ROUND(H18/B18,4))" type=number fmt="0.00%" input=5 border=all
cell J18 formula="IF(C18=0,0,ROUND(H18/C18,4))" type=number fmt="0.00%" input=5 border=all
cell A19 text="受让固定资产" align=33 border=all bold=0
cell B19 type=number fmt="#,##0.00" input=5 border=all
cell E19 type=number fmt="#,##0.00" input=5 border=all
cell H19 type=number fmt="#,##0.00" input=5 border=all
cell C19 formula="E19+H19" type=number fmt="#,##0.00" input=5 border=all
cell D19 formula="IF(B19=0,0,ROUND(C19/B19,4))" type=number fmt="0.00%" input=5 border=all
cell F19 formula="IF(B19=0,0,ROUND(E19/B19,4))" type=number fmt="0.00%" input=5 border=all
cell G19 formula="IF(C19=0,0,ROUND(E19/C19,4))" type=number fmt="0.00%" input=5 border=all
cell I19 formula="IF(B19=0,0,ROUND(H19/B19,4))" type=number fmt="0.00%" input=5 border=all
cell J19 formula="IF(C19=0,0,ROUND(H19/C19,4))" type=number fmt="0.00%" input=5 border=all
cell A20 text="出让固定资产" align=33 border=all bold=0
cell B20 type=number fmt="#,##0.00" input=5 border=all
cell E20 type=number fmt="#,##0.00" input=5 border=all
cell H20 type=number fmt="#,##0.00" input=5 border=all
cell C20 formula="E20+H20" type=number fmt="#,##0.00" input=5 border=all
cell D20 formula="IF(B20=0,0,ROUND(C20/B20,4))" type=number fmt="0.00%" input=5 border=all
cell F20 formula="IF(B20=0,0,ROUND(E20/B20,4))" type=number fmt="0.00%" input=5 border=all
cell G20 formula="IF(C20=0,0,ROUND(E20/C20,4))" type=number fmt="0.00%" input=5 border=all
cell I20 formula="IF(B20=0,0,ROUND(H20/B20,4))" type=number fmt="0.00%" input=5 border=all
cell J20 formula="IF(C20=0,0,ROUND(H20/C20,4))" type=number fmt="0.00%" input=5 border=all
cell A21 text="融资应计利息收入" align=33 border=all bold=0
cell B21 type=number fmt="#,##0.00" input=2 border=all
cell E21 type=number fmt="#,##0.00" input=5 border=all
cell H21 type=number fmt="#,##0.00" input=5 border=all
cell C21 formula="E21+H21" type=number fmt="#,##0.00" input=5 border=all
cell D21 formula="IF(B21=0,0,ROUND(C21/B21,4))" type=number fmt="0.00%" input=5 border=all
cell F21 formula="IF(B21=0,0,ROUND(E21/B21,4))" type=number fmt="0.00%" input=5 border=all
cell G21 formula="IF(C21=0,0,ROUND(E21/C21,4))" type=number fmt="0.00%" input=5 border=all
cell I21 formula="IF(B21=0,0,ROUND(H21/B21,4))" type=number fmt="0.00%" input=5 border=all
cell J21 formula="IF(C21=0,0,ROUND(H21/C21,4))" type=number fmt="0.00%" input=5 border=all
cell A22 text="融资应计利息支出" align=33 border=all bold=0
cell B22 type=number fmt="#,##0.00" input=2 border=all
cell E22 type=number fmt="#,##0.00" input=5 border=all
cell H22 type=number fmt="#,##0.00" input=5 border=all
cell C22 formula="E22+H22" type=number fmt="#,##0.00" input=5 border=all
cell D22 formula="IF(B22=0,0,ROUND(C22/B22,4))" type=number fmt="0.00%" input=5 border=all
cell F22 formula="IF(B22=0,0,ROUND(E22/B22,4))" type=number fmt="0.00%" input=5 border=all
cell G22 formula="IF(C22=0,0,ROUND(E22/C22,4))" type=number fmt="0.00%" input=5 border=all
cell I22 formula="IF(B22=0,0,ROUND(H22/B22,4))" type=number fmt="0.00%" input=5 border=all
cell J22 formula="IF(C22=0,0,ROUND(H22/C22,4))" type=number fmt="0.00%" input=5 border=all
cell A23 text="其他" align=33 border=all bold=0
cell B23 type=number fmt="#,##0.00" input=2 border=all
cell E23 type=number fmt="#,##0.00" input=2 border=all
cell H23 type=number fmt="#,##0.00" input=2 border=all
cell C23 formula="E23+H23" type=number fmt="#,##0.00" input=5 border=all
cell D23 formula="IF(B23=0,0,ROUND(C23/B23,4))" type=number fmt="0.00%" input=5 border=all
cell F23 formula="IF(B23=0,0,ROUND(E23/B23,4))" type=number fmt="0.00%" input=5 border=all
cell G23 formula="IF(C23=0,0,ROUND(E23/C23,4))" type=number fmt="0.00%" input=5 border=all
cell I23 formula="IF(B23=0,0,ROUND(H23/B23,4))" type=number fmt="0.00%" input=5 border=all
cell J23 formula="IF(C23=0,0,ROUND(H23/C23,4))" type=number fmt="0.00%" input=5 border=all
cell A24 text="合计" align=33 border=all bold=1
cell B24 type=number fmt="#,##0.00" input=5 border=all
cell E24 type=number fmt="#,##0.00" input=5 border=all
cell H24 type=number fmt="#,##0.00" input=5 border=all
cell C24 formula="E24+H24" type=number fmt="#,##0.00" input=5 border=all
cell D24 formula="IF(B24=0,0,ROUND(C24/B24,4))" type=number fmt="0.00%" input=5 border=all
cell F24 formula="IF(B24=0,0,ROUND(E24/B24,4))" type=number fmt="0.00%" input=5 border=all
cell G24 formula="IF(C24=0,0,ROUND(E24/C24,4))" type=number fmt="0.00%" input=5 border=all
cell I24 formula="IF(B24=0,0,ROUND(H24/B24,4))" type=number fmt="0.00%" input=5 border=all
cell J24 formula="IF(C24=0,0,ROUND(H24/C24,4))" type=number fmt="0.00%" input=5 border=all
row 25 hidden=1
name ea A25
merge A27:J27
cell A27 text="第1至10行的金额取自购销表、劳务表、无形资产表、固定资产表和融通资金表，“重算”重新取数。" align=33 color=#555555
