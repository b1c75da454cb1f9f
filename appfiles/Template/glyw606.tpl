gridsheet 1
sheet name="无形资产表" cols=12 rows=34 hidezero=1 protect=0
col A width=60
col B width=220
col C width=95
col D width=95
col E width=95
col F width=95
col G width=95
col H width=95
col I width=95
col J width=95
col K width=95
col L width=95
row 1 height=34
merge A1:L1
cell A1 text="无形资产表" align=34 size=15 bold=1
cell A2 text="纳税人识别号：" align=36
merge B2:E2
cell B2 input=5 align=33
name nsrsbh B2
cell F2 text="纳税人名称：" align=36
merge G2:L2
cell G2 input=5 align=33
name nsrmc G2
merge A9:B10
cell A9 text="项目" align=34 bold=1 border=all bg=#eef2f7
merge C9:G9
cell C9 text="受让" align=34 bold=1 border=all bg=#eef2f7
merge H9:L9
cell H9 text="出让" align=34 bold=1 border=all bg=#eef2f7
cell C10 text="交易总额" align=34 bold=1 border=all bg=#eef2f7
cell D10 text="境外关联交易" align=34 bold=1 border=all bg=#eef2f7
cell E10 text="境外非关联交易" align=34 bold=1 border=all bg=#eef2f7
cell F10 text="境内关联交易" align=34 bold=1 border=all bg=#eef2f7
cell G10 text="境内非关联交易" align=34 bold=1 border=all bg=#eef2f7
cell H10 text="交易总额" align=34 bold=1 border=all bg=#eef2f7
cell I10 text="境外关联交易" align=34 bold=1 border=all bg=#eef2f7
cell J10 text="境外非关联交易" align=34 bold=1 border=all bg=#eef2f7
cell K10 text="境内关联交易" align=34 bold=1 border=all bg=#eef2f7
cell L10 text="境内非关联交易" align=34 bold=1 border=all bg=#eef2f7
row 12 hidden=1
name ba A12
name i_mc B12
name i3 C12
name i4 D12
name i5 E12
name i6 F12
name i7 G12
name i8 H12
name i9 I12
name i10 J12
name i11 K12
name i12 L12
cell B13 text="土地使用权" align=33 border=all input=5
cell C13 type=number fmt="#,##0.00" input=2 border=all
cell D13 type=number fmt="#,##0.00" input=2 border=all
cell E13 type=number fmt="#,##0.00" input=2 border=all
cell F13 type=number fmt="#,##0.00" input=2 border=all
cell G13 type=number fmt="#,##0.00" input=2 border=all
cell H13 type=number fmt="#,##0.00" input=2 border=all
cell I13 type=number fmt="#,##0.00" input=2 border=all
cell J13 type=number fmt="#,##0.00" input=2 border=all
cell K13 type=number fmt="#,##0.00" input=2 border=all
cell L13 type=number fmt="#,##0.00" input=2 border=all
cell C13 formula="SUM(D13:G13)" type=number fmt="#,##0.00" input=5 border=all
cell H13 formula="SUM(I13:L13)" type=number fmt="#,##0.00" input=5 border=all
cell B14 text="专利权" align=33 border=all input=5
cell C14 type=number fmt="#,##0.00" input=2 border=all
cell D14 type=number fmt="#,##0.00" input=2 border=all
cell E14 type=number fmt="#,##0.00" input=2 border=all
cell F14 type=number fmt="#,##0.00" input=2 border=all
cell G14 type=number fmt="#,##0.00" input=2 border=all
cell H14 type=number fmt="#,##0.00" input=2 border=all
cell I14 type=number fmt="#,##0.00" input=2 border=all
cell J14 type=number fmt="#,##0.00" input=2 border=all
cell K14 type=number fmt="#,##0.00" input=2 border=all
cell L14 type=number fmt="#,##0.00" input=2 border=all
cell C14 formula="SUM(D14:G14)" type=number fmt="#,##0.00" input=5 border=all
cell H14 formula="SUM(I14:L14)" type=number fmt="#,##0.00" input=5 border=all
cell B15 text="非专利技术" align=33 border=all input=5
cell C15 type=number fmt="#,##0.00" input=2 border=all
cell D15 type=number fmt="#,##0.00" input=2 border=all
cell E15 type=number fmt="#,##0.00" input=2 border=all
cell F15 type=number fmt="#,##0.00" input=2 border=all
cell G15 type=number fmt="#,##0.00" input=2 border=all
cell H15 type=number fmt="#,##0.00" input=2 border=all
cell I15 type=number fmt="#,##0.00" input=2 border=all
cell J15 type=number fmt="#,##0.00" input=2 border=all
cell K15 type=number fmt="#,##0.00" input=2 border=all
cell L15 type=number fmt="#,##0.00" input=2 border=all
cell C15 formula="SUM(D15:G15)" type=number fmt="#,##0.00" input=5 border=all
cell H15 formula="SUM(I15:L15)" type=number fmt="#,##0.00" input=5 border=all
cell B16 text="商标权" align=33 border=all input=5
cell C16 type=number fmt="#,##0.00" input=2 border=all
cell D16 type=number fmt="#,##0.00" input=2 border=all
cell E16 type=number fmt="#,##0.00" input=2 border=all
cell F16 type=number fmt="#,##0.00" input=2 border=all
cell G16 type=number fmt="#,##0.00" input=2 border=all
cell H16 type=number fmt="#,##0.00" input=2 border=all
cell I16 type=number fmt="#,##0.00" input=2 border=all
cell J16 type=number fmt="#,##0.00" input=2 border=all
cell K16 type=number fmt="#,##0.00" input=2 border=all
cell L16 type=number fmt="#,##0.00" input=2 border=all
cell C16 formula="SUM(D16:G16)" type=number fmt="#,##0.00" input=5 border=all
cell H16 formula="SUM(I16:L16)" type=number fmt="#,##0.00" input=5 border=all
cell B17 text="著作权" align=33 border=all input=5
cell C17 type=number fmt="#,##0.00" input=2 border=all
cell D17 type=number fmt="#,##0.00" input=2 border=all
cell E17 type=number fmt="#,##0.00" input=2 border=all
cell F17 type=number fmt="#,##0.00" input=2 border=all
cell G17 type=number fmt="#,##0.00" input=2 border=all
cell H17 type=number fmt="#,##0.00" input=2 border=all
cell I17 type=number fmt="#,##0.00" input=2 border=all
cell J17 type=number fmt="#,##0.00" input=2 border=all
cell K17 type=number fmt="#,##0.00" input=2 border=all
cell L17 type=number fmt="#,##0.00" input=2 border=all
cell C17 formula="SUM(D17:G17)" type=number fmt="#,##0.00" input=5 border=all
cell H17 formula="SUM(I17:L17)" type=number fmt="#,##0.00" input=5 border=all
cell B18 text="其他" align=33 border=all input=5
cell C18 type=number fmt="#,##0.00" input=2 border=all
cell D18 type=number fmt="#,##0.00" input=2 border=all
cell E18 type=number fmt="#,##0.00" input=2 border=all
cell F18 type=number fmt="#,##0.00" input=2 border=all
cell G18 type=number fmt="#,##0.00" input=2 border=all
cell H18 type=number fmt="#,##0.00" input=2 border=all
cell I18 type=number fmt="#,##0.00" input=2 border=all
cell J18 type=number fmt="#,##0.00" input=2 border=all
cell K18 type=number fmt="#,##0.00" input=2 border=all
cell L18 type=number fmt="#,##0.00" input=2 border=all
cell C18 formula="SUM(D18:G18)" type=number fmt="#,##0.00" input=5 border=all
cell H18 formula="SUM(I18:L18)" type=number fmt="#,##0.00" input=5 border=all
cell B19 text="其中：其他项目" align=33 border=all input=0
cell C19 type=number fmt="#,##0.00" input=2 border=all
cell D19 type=number fmt="#,##0.00" input=2 border=all
cell E19 type=number fmt="#,##0.00" input=2 border=all
cell F19 type=number fmt="#,##0.00" input=2 border=all
cell G19 type=number fmt="#,##0.00" input=2 border=all
cell H19 type=number fmt="#,##0.00" input=2 border=all
cell I19 type=number fmt="#,##0.00" input=2 border=all
cell J19 type=number fmt="#,##0.00" input=2 border=all
cell K19 type=number fmt="#,##0.00" input=2 border=all
cell L19 type=number fmt="#,##0.00" input=2 border=all
cell C19 formula="SUM(D19:G19)" type=number fmt="#,##0.00" input=5 border=all
cell H19 formula="SUM(I19:L19)" type=number fmt="#,##0.00" input=5 border=all
cell B20 text="合计" align=34 bold=1 border=all input=5
cell C20 formula="SUM(C13:C19)" type=number fmt="#,##0.00" input=5 border=all
cell D20 formula="SUM(D13:D19)" type=number fmt="#,##0.00" input=5 border=all
cell E20 formula="SUM(E13:E19)" type=number fmt="#,##0.00" input=5 border=all
cell F20 formula="SUM(F13:F19)" type=number fmt="#,##0.00" input=5 border=all
cell G20 formula="SUM(G13:G19)" type=number fmt="#,##0.00" input=5 border=all
cell H20 formula="SUM(H13:H19)" type=number fmt="#,##0.00" input=5 border=all
cell I20 formula="SUM(I13:I19)" type=number fmt="#,##0.00" input=5 border=all
cell J20 formula="SUM(J13:J19)" type=number fmt="#,##0.00" input=5 border=all
cell K20 formula="SUM(K13:K19)" type=number fmt="#,##0.00" input=5 border=all
cell L20 formula="SUM(L13:L19)" type=number fmt="#,##0.00" input=5 border=all
merge A13:A20
cell A13 text="使用权" align=34 bold=1 border=all
cell B21 text="专利权" align=33 border=all input=5
cell C21 type=number fmt="#,##0.00" input=2 border=all
cell D21 type=number fmt="#,##0.00" input=2 border=all
cell E21 type=number fmt="#,##0.00" input=2 border=all
cell F21 type=number fmt="#,##0.00" input=2 border=all
cell G21 type=number fmt="#,##0.00" input=2 border=all
cell H21 type=number fmt="#,##0.00" input=2 border=all
cell I21 type=number fmt="#,##0.00" input=2 border=all
cell J21 type=number fmt="#,##0.00" input=2 border=all
cell K21 type=number fmt="#,##0.00" input=2 border=all
cell L21 type=number fmt="#,##0.00" input=2 border=all
cell C21 formula="SUM(D21:G21)" type=number fmt="#,##0.00" input=5 border=all
cell H21 formula="SUM(I21:L21)" type=number fmt="#,##0.00" input=5 border=all
cell B22 text="非专利技术" align=33 border=all input=5
cell C22 type=number fmt="#,##0.00" input=2 border=all
cell D22 type=number fmt="#,##0.00" input=2 border=all
cell E22 type=number fmt="#,##0.00" input=2 border=all
cell F22 type=number fmt="#,##0.00" input=2 border=all
cell G22 type=number fmt="#,##0.00" input=2 border=all
cell H22 type=number fmt="#,##0.00" input=2 border=all
cell I22 type=number fmt="#,##0.00" input=2 border=all
cell J22 type=number fmt="#,##0.00" input=2 border=all
cell K22 type=number fmt="#,##0.00" input=2 border=all
cell L22 type=number fmt="#,##0.00" input=2 border=all
cell C22 formula="SUM(D22:G22)" type=number fmt="#,##0.00" input=5 border=all
cell H22 formula="SUM(I22:L22)" type=number fmt="#,##0.00" input=5 border=all
cell B23 text="商标权" align=33 border=all input=5
cell C23 type=number fmt="#,##0.00" input=2 border=all
cell D23 type=number fmt="#,##0.00" input=2 border=all
cell E23 type=number fmt="#,##0.00" input=2 border=all
cell F23 type=number fmt="#,##0.00" input=2 border=all
cell G23 type=number fmt="#,##0.00" input=2 border=all
cell H23 type=number fmt="#,##0.00" input=2 border=all
cell I23 type=number fmt="#,##0.00" input=2 border=all
cell J23 type=number fmt="#,##0.00" input=2 border=all
cell K23 type=number fmt="#,##0.00" input=2 border=all
cell L23 type=number fmt="#,##0.00" input=2 border=all
cell C23 formula="SUM(D23:G23)" type=number fmt="#,##0.00" input=5 border=all
cell H23 formula="SUM(I23:L23)" type=number fmt="#,##0.00" input=5 border=all
cell B24 text="著作权" align=33 border=all input=5
cell C24 type=number fmt="#,##0.00" input=2 border=all
cell D24 type=number fmt="#,##0.00" input=2 border=all
cell E24 type=number fmt="#,##0.00" input=2 border=all
cell F24 type=number fmt="#,##0.00" input=2 border=all
cell G24 type=number fmt="#,##0.00" input=2 border=all
cell H24 type=number fmt="#,##0.00" input=2 border=all
cell I24 type=number fmt="#,##0.00" input=2 border=all
cell J24 type=number fmt="#,##0.00" input=2 border=all
cell K24 type=number fmt="#,##0.00" input=2 border=all
cell L24 type=number fmt="#,##0.00" input=2 border=all
cell C24 formula="SUM(D24:G24)" type=number fmt="#,##0.00" input=5 border=all
cell H24 formula="SUM(I24:L24)" type=number fmt="#,##0.00" input=5 border=all
cell B25 text="其他" align=33 border=all input=5
cell C25 type=number fmt="#,##0.00" input=2 border=all
cell D25 type=number fmt="#,##0.00" input=2 border=all
cell E25 type=number fmt="#,##0.00" input=2 border=all
cell F25 type=number fmt="#,##0.00" input=2 border=all
cell G25 type=number fmt="#,##0.00" input=2 border=all
cell H25 type=number fmt="#,##0.00" input=2 border=all
cell I25 type=number fmt="#,##0.00" input=2 border=all
cell J25 type=number fmt="#,##0.00" input=2 border=all
cell K25 type=number fmt="#,##0.00" input=2 border=all
cell L25 type=number fmt="#,##0.00" input=2 border=all
cell C25 formula="SUM(D25:G25)" type=number fmt="#,##0.00" input=5 border=all
cell H25 formula="SUM(I25:L25)" type=number fmt="#,##0.00" input=5 border=all
cell B26 text="其中：其他项目" align=33 border=all input=0
cell C26 type=number fmt="#,##0.00" input=2 border=all
cell D26 type=number fmt="#,##0.00" input=2 border=all
cell E26 type=number fmt="#,##0.00" input=2 border=all
cell F26 type=number fmt="#,##0.00" input=2 border=all
cell G26 type=number fmt="#,##0.00" input=2 border=all
cell H26 type=number fmt="#,##0.00" input=2 border=all
cell I26 type=number fmt="#,##0.00" input=2 border=all
cell J26 type=number fmt="#,##0.00" input=2 border=all
cell K26 type=number fmt="#,##0.00" input=2 border=all
cell L26 type=number fmt="#,##0.00" input=2 border=all
cell C26 formula="SUM(D26:G26)" type=number fmt="#,##0.00" input=5 border=all
cell H26 formula="SUM(I26:L26)" type=number fmt="#,##0.00" input=5 border=all
cell B27 text="合计" align=34 bold=1 border=all input=5
cell C27 formula="SUM(C21:C26)" type=number fmt="#,##0.00" input=5 border=all
cell D27 formula="SUM(D21:D26)" type=number fmt="#,##0.00" input=5 border=all
cell E27 formula="SUM(E21:E26)" type=number fmt="#,##0.00" input=5 border=all
cell F27 formula="SUM(F21:F26)" type=number fmt="#,##0.00" input=5 border=all
cell G27 formula="SUM(G21:G26)" type=number fmt="#,##0.00" input=5 border=all
cell H27 formula="SUM(H21:H26)" type=number fmt="#,##0.00" input=5 border=all
cell I27 formula="SUM(I21:I26)" type=number fmt="#,##0.00" input=5 border=all
cell J27 formula="SUM(J21:J26)" type=number fmt="#,##0.00" input=5 border=all
cell K27 formula="SUM(K21:K26)" type=number fmt="#,##0.00" input=5 border=all
cell L27 formula="SUM(L21:L26)" type=number fmt="#,##0.00" input=5 border=all
merge A21:A27
cell A21 text="所有权" align=34 bold=1 border=all
cell A28 border=all
cell B28 text="总计" align=34 bold=1 border=all input=5
cell C28 formula="C20+C27" type=number fmt="#,##0.00" input=5 border=all
cell D28 formula="D20+D27" type=number fmt="#,##0.00" input=5 border=all
cell E28 formula="E20+E27" type=number fmt="#,##0.00" input=5 border=all
cell F28 formula="F20+F27" type=number fmt="#,##0.00" input=5 border=all
cell G28 formula="G20+G27" type=number fmt="#,##0.00" input=5 border=all
cell H28 formula="H20+H27" type=number fmt="#,##0.00" input=5 border=all
cell I28 formula="I20+I27" type=number fmt="#,##0.00" input=5 border=all
cell J28 formula="J20+J27" type=number fmt="#,##0.00" input=5 border=all
cell K28 formula="K20+K27" type=number fmt="#,##0.00" input=5 border=all
cell L28 formula="L20+L27" type=number fmt="#,##0.00" input=5 border=all
row 29 hidden=1
name ea A29
