#!/usr/bin/python3
"""The six financial statements (balance sheet, income statement, cash-flow
statement, under 企业会计制度 and under 新会计准则) from one line list:

  catalogue  the rows of ZOVO_dm_bbdm, zovo_sys_bbbdy, Zovo_dm_cwbbgs, hsqjdual
  templates  appfiles/Template/cwbb<id>.tpl, laid out like the printed statements
  fixtures   small .xls statement files for the tests (needs python3-xlwt)

Usage: make_statements.py [catalogue] [templates] [fixtures]   (default: all)
Run from anywhere; the outputs are written into the repository and committed.
"""

import csv
import io
import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# A line: (text, line number or None for a heading, formula or None).
# A formula is a list of (sign, line number) of the same side.


def plus(*nums):
    return [(1, n) for n in nums]


def span(a, b, skip=()):
    return [(1, n) for n in range(a, b + 1) if n not in skip]


BS1_ASSETS = [
    ("流动资产：", None, None),
    ("货币资金", 1, None), ("短期投资", 2, None), ("应收票据", 3, None), ("应收股利", 4, None),
    ("应收利息", 5, None), ("应收账款", 6, None), ("其他应收款", 7, None), ("预付账款", 8, None),
    ("应收补贴款", 9, None), ("存货", 10, None), ("待摊费用", 11, None),
    ("一年内到期的长期债权投资", 21, None), ("其他流动资产", 24, None),
    ("流动资产合计", 31, plus(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 21, 24)),
    ("长期投资：", None, None),
    ("长期股权投资", 32, None), ("长期债权投资", 34, None), ("长期投资合计", 38, plus(32, 34)),
    ("固定资产：", None, None),
    ("固定资产原价", 39, None), ("减：累计折旧", 40, None), ("固定资产净值", 41, [(1, 39), (-1, 40)]),
    ("减：固定资产减值准备", 42, None), ("固定资产净额", 43, [(1, 41), (-1, 42)]),
    ("工程物资", 44, None), ("在建工程", 45, None), ("固定资产清理", 46, None),
    ("固定资产合计", 50, plus(43, 44, 45, 46)),
    ("无形资产及其他资产：", None, None),
    ("无形资产", 51, None), ("长期待摊费用", 52, None), ("其他长期资产", 53, None),
    ("无形资产及其他资产合计", 60, plus(51, 52, 53)),
    ("递延税项：", None, None),
    ("递延税款借项", 61, None),
    ("资产总计", 67, plus(31, 38, 50, 60, 61)),
]
BS1_LIABS = [
    ("流动负债：", None, None),
    ("短期借款", 68, None), ("应付票据", 69, None), ("应付账款", 70, None), ("预收账款", 71, None),
    ("应付工资", 72, None), ("应付福利费", 73, None), ("应付股利", 74, None), ("应交税金", 75, None),
    ("其他应交款", 80, None), ("其他应付款", 81, None), ("预提费用", 82, None), ("预计负债", 83, None),
    ("一年内到期的长期负债", 86, None), ("其他流动负债", 90, None),
    ("流动负债合计", 100, plus(68, 69, 70, 71, 72, 73, 74, 75, 80, 81, 82, 83, 86, 90)),
    ("长期负债：", None, None),
    ("长期借款", 101, None), ("应付债券", 102, None), ("长期应付款", 103, None), ("专项应付款", 106, None),
    ("其他长期负债", 108, None), ("长期负债合计", 110, plus(101, 102, 103, 106, 108)),
    ("递延税项：", None, None),
    ("递延税款贷项", 111, None),
    ("负债合计", 114, plus(100, 110, 111)),
    ("所有者权益（或股东权益）：", None, None),
    ("实收资本（或股本）", 115, None), ("减：已归还投资", 116, None),
    ("实收资本（或股本）净额", 117, [(1, 115), (-1, 116)]),
    ("资本公积", 118, None), ("盈余公积", 119, None), ("其中：法定公益金", 120, None),
    ("未分配利润", 121, None),
    ("所有者权益（或股东权益）合计", 122, plus(117, 118, 119, 121)),
    ("负债和所有者权益（或股东权益）总计", 135, plus(114, 122)),
]
BS2_ASSETS = [
    ("流动资产：", None, None),
    ("货币资金", 1, None), ("交易性金融资产", 2, None), ("应收票据", 3, None), ("应收账款", 4, None),
    ("预付款项", 5, None), ("应收利息", 6, None), ("应收股利", 7, None), ("其他应收款", 8, None),
    ("存货", 9, None), ("一年内到期的非流动资产", 10, None), ("其他流动资产", 11, None),
    ("流动资产合计", 12, span(1, 11)),
    ("非流动资产：", None, None),
    ("可供出售金融资产", 13, None), ("持有至到期投资", 14, None), ("长期应收款", 15, None),
    ("长期股权投资", 16, None), ("投资性房地产", 17, None), ("固定资产", 18, None), ("在建工程", 19, None),
    ("工程物资", 20, None), ("固定资产清理", 21, None), ("生产性生物资产", 22, None), ("油气资产", 23, None),
    ("无形资产", 24, None), ("开发支出", 25, None), ("商誉", 26, None), ("长期待摊费用", 27, None),
    ("递延所得税资产", 28, None), ("其他非流动资产", 29, None),
    ("非流动资产合计", 30, span(13, 29)),
    ("资产总计", 31, plus(12, 30)),
]
BS2_LIABS = [
    ("流动负债：", None, None),
    ("短期借款", 32, None), ("交易性金融负债", 33, None), ("应付票据", 34, None), ("应付账款", 35, None),
    ("预收款项", 36, None), ("应付职工薪酬", 37, None), ("应交税费", 38, None), ("应付利息", 39, None),
    ("应付股利", 40, None), ("其他应付款", 41, None), ("一年内到期的非流动负债", 42, None),
    ("其他流动负债", 43, None), ("流动负债合计", 44, span(32, 43)),
    ("非流动负债：", None, None),
    ("长期借款", 45, None), ("应付债券", 46, None), ("长期应付款", 47, None), ("专项应付款", 48, None),
    ("预计负债", 49, None), ("递延所得税负债", 50, None), ("其他非流动负债", 51, None),
    ("非流动负债合计", 52, span(45, 51)),
    ("负债合计", 53, plus(44, 52)),
    ("所有者权益（或股东权益）：", None, None),
    ("实收资本（或股本）", 54, None), ("资本公积", 55, None), ("减：库存股", 56, None),
    ("盈余公积", 57, None), ("未分配利润", 58, None),
    ("所有者权益（或股东权益）合计", 59, [(1, 54), (1, 55), (-1, 56), (1, 57), (1, 58)]),
    ("负债和所有者权益（或股东权益）总计", 60, plus(53, 59)),
]
IS1 = [
    ("一、主营业务收入", 1, None), ("减：主营业务成本", 4, None), ("主营业务税金及附加", 5, None),
    ("二、主营业务利润（亏损以“－”号填列）", 10, [(1, 1), (-1, 4), (-1, 5)]),
    ("加：其他业务利润（亏损以“－”号填列）", 11, None),
    ("减：营业费用", 14, None), ("管理费用", 15, None), ("财务费用", 16, None),
    ("三、营业利润（亏损以“－”号填列）", 18, [(1, 10), (1, 11), (-1, 14), (-1, 15), (-1, 16)]),
    ("加：投资收益（损失以“－”号填列）", 19, None), ("补贴收入", 22, None), ("营业外收入", 23, None),
    ("减：营业外支出", 25, None),
    ("四、利润总额（亏损总额以“－”号填列）", 27, [(1, 18), (1, 19), (1, 22), (1, 23), (-1, 25)]),
    ("减：所得税", 28, None),
    ("五、净利润（净亏损以“－”号填列）", 30, [(1, 27), (-1, 28)]),
]
IS2 = [
    ("一、营业收入", 1, None), ("减：营业成本", 2, None), ("营业税金及附加", 3, None), ("销售费用", 4, None),
    ("管理费用", 5, None), ("财务费用", 6, None), ("资产减值损失", 7, None),
    ("加：公允价值变动收益（损失以“－”号填列）", 8, None), ("投资收益（损失以“－”号填列）", 9, None),
    ("其中：对联营企业和合营企业的投资收益", 10, None),
    ("二、营业利润（亏损以“－”号填列）", 11, [(1, 1), (-1, 2), (-1, 3), (-1, 4), (-1, 5), (-1, 6), (-1, 7),
                                         (1, 8), (1, 9)]),
    ("加：营业外收入", 12, None), ("减：营业外支出", 13, None), ("其中：非流动资产处置损失", 14, None),
    ("三、利润总额（亏损总额以“－”号填列）", 15, [(1, 11), (1, 12), (-1, 13)]),
    ("减：所得税费用", 16, None),
    ("四、净利润（净亏损以“－”号填列）", 17, [(1, 15), (-1, 16)]),
    ("五、每股收益：", None, None),
    ("（一）基本每股收益", 19, None), ("（二）稀释每股收益", 20, None),
]
CF1 = [
    ("一、经营活动产生的现金流量：", None, None),
    ("销售商品、提供劳务收到的现金", 1, None), ("收到的税费返还", 3, None),
    ("收到的其他与经营活动有关的现金", 8, None), ("现金流入小计", 9, plus(1, 3, 8)),
    ("购买商品、接受劳务支付的现金", 10, None), ("支付给职工以及为职工支付的现金", 12, None),
    ("支付的各项税费", 13, None), ("支付的其他与经营活动有关的现金", 18, None),
    ("现金流出小计", 20, plus(10, 12, 13, 18)),
    ("经营活动产生的现金流量净额", 21, [(1, 9), (-1, 20)]),
    ("二、投资活动产生的现金流量：", None, None),
    ("收回投资所收到的现金", 22, None), ("取得投资收益所收到的现金", 23, None),
    ("处置固定资产、无形资产和其他长期资产所收回的现金净额", 25, None),
    ("收到的其他与投资活动有关的现金", 28, None), ("现金流入小计", 29, plus(22, 23, 25, 28)),
    ("购建固定资产、无形资产和其他长期资产所支付的现金", 30, None), ("投资所支付的现金", 31, None),
    ("支付的其他与投资活动有关的现金", 35, None), ("现金流出小计", 36, plus(30, 31, 35)),
    ("投资活动产生的现金流量净额", 37, [(1, 29), (-1, 36)]),
    ("三、筹资活动产生的现金流量：", None, None),
    ("吸收投资所收到的现金", 38, None), ("借款所收到的现金", 40, None),
    ("收到的其他与筹资活动有关的现金", 43, None), ("现金流入小计", 44, plus(38, 40, 43)),
    ("偿还债务所支付的现金", 45, None), ("分配股利、利润或偿付利息所支付的现金", 46, None),
    ("支付的其他与筹资活动有关的现金", 52, None), ("现金流出小计", 53, plus(45, 46, 52)),
    ("筹资活动产生的现金流量净额", 54, [(1, 44), (-1, 53)]),
    ("四、汇率变动对现金的影响", 55, None),
    ("五、现金及现金等价物净增加额", 56, plus(21, 37, 54, 55)),
    ("补充资料", None, None),
    ("1、将净利润调节为经营活动现金流量：", None, None),
    ("净利润", 57, None), ("加：计提的资产减值准备", 58, None), ("固定资产折旧", 59, None),
    ("无形资产摊销", 60, None), ("长期待摊费用摊销", 61, None), ("待摊费用减少（减：增加）", 64, None),
    ("预提费用增加（减：减少）", 65, None),
    ("处置固定资产、无形资产和其他长期资产的损失（减：收益）", 66, None), ("固定资产报废损失", 67, None),
    ("财务费用", 68, None), ("投资损失（减：收益）", 69, None), ("递延税款贷项（减：借项）", 70, None),
    ("存货的减少（减：增加）", 71, None), ("经营性应收项目的减少（减：增加）", 72, None),
    ("经营性应付项目的增加（减：减少）", 73, None), ("其他", 74, None),
    ("经营活动产生的现金流量净额", 75, plus(57, 58, 59, 60, 61, 64, 65, 66, 67, 68, 69, 70, 71, 72, 73, 74)),
    ("2、不涉及现金收支的投资和筹资活动：", None, None),
    ("债务转为资本", 76, None), ("一年内到期的可转换公司债券", 77, None), ("融资租入固定资产", 78, None),
    ("3、现金及现金等价物净增加情况：", None, None),
    ("现金的期末余额", 79, None), ("减：现金的期初余额", 80, None), ("加：现金等价物的期末余额", 81, None),
    ("减：现金等价物的期初余额", 82, None),
    ("现金及现金等价物净增加额", 83, [(1, 79), (-1, 80), (1, 81), (-1, 82)]),
]
CF2 = [
    ("一、经营活动产生的现金流量：", None, None),
    ("销售商品、提供劳务收到的现金", 1, None), ("收到的税费返还", 2, None),
    ("收到其他与经营活动有关的现金", 3, None), ("经营活动现金流入小计", 4, span(1, 3)),
    ("购买商品、接受劳务支付的现金", 5, None), ("支付给职工以及为职工支付的现金", 6, None),
    ("支付的各项税费", 7, None), ("支付其他与经营活动有关的现金", 8, None),
    ("经营活动现金流出小计", 9, span(5, 8)),
    ("经营活动产生的现金流量净额", 10, [(1, 4), (-1, 9)]),
    ("二、投资活动产生的现金流量：", None, None),
    ("收回投资收到的现金", 11, None), ("取得投资收益收到的现金", 12, None),
    ("处置固定资产、无形资产和其他长期资产收回的现金净额", 13, None),
    ("处置子公司及其他营业单位收到的现金净额", 14, None), ("收到其他与投资活动有关的现金", 15, None),
    ("投资活动现金流入小计", 16, span(11, 15)),
    ("购建固定资产、无形资产和其他长期资产支付的现金", 17, None), ("投资支付的现金", 18, None),
    ("取得子公司及其他营业单位支付的现金净额", 19, None), ("支付其他与投资活动有关的现金", 20, None),
    ("投资活动现金流出小计", 21, span(17, 20)),
    ("投资活动产生的现金流量净额", 22, [(1, 16), (-1, 21)]),
    ("三、筹资活动产生的现金流量：", None, None),
    ("吸收投资收到的现金", 23, None), ("取得借款收到的现金", 24, None),
    ("收到其他与筹资活动有关的现金", 25, None), ("筹资活动现金流入小计", 26, span(23, 25)),
    ("偿还债务支付的现金", 27, None), ("分配股利、利润或偿付利息支付的现金", 28, None),
    ("支付其他与筹资活动有关的现金", 29, None), ("筹资活动现金流出小计", 30, span(27, 29)),
    ("筹资活动产生的现金流量净额", 31, [(1, 26), (-1, 30)]),
    ("四、汇率变动对现金及现金等价物的影响", 32, None),
    ("五、现金及现金等价物净增加额", 33, plus(10, 22, 31, 32)),
    ("加：期初现金及现金等价物余额", 34, None),
    ("六、期末现金及现金等价物余额", 35, plus(33, 34)),
]

# id: (kind, standard, caption, header name v2, form code, first line number, sides or lines)
STATEMENTS = [
    (101, "bs", 1, "资产负债表", "资产负载表", "会企01表", 7, (BS1_ASSETS, BS1_LIABS)),
    (102, "is", 1, "利润表", "利润表", "会企02表", 7, IS1),
    (103, "cf", 1, "现金流量表", "现金流量表", "会企03表", 9, CF1),
    (201, "bs", 2, "资产负债表", "资产负载表", "会企01表", 8, (BS2_ASSETS, BS2_LIABS)),
    (202, "is", 2, "利润表", "利润表", "会企02表", 7, IS2),
    (203, "cf", 2, "现金流量表", "现金流量表", "会企03表", 9, CF2),
]

# Columns of each kind: (variable, heading, stored column, is amount)
COLUMNS = {
    "bs": [("zc_xm", "资产", "V1", False), ("zc_hc", "行次", "V2", False), ("zc_nc", "年初数", "V3", True),
           ("zc_qm", "期末数", "V4", True),
           ("fz_xm", "负债和所有者权益（或股东权益）", "V5", False), ("fz_hc", "行次", "V6", False),
           ("fz_nc", "年初数", "V7", True), ("fz_qm", "期末数", "V8", True)],
    "is": [("xm", "项目", "V1", False), ("hc", "行次", "V2", False), ("bq", "本期数", "V3", True),
           ("bnlj", "本年累计数", "V4", True)],
    "cf": [("xm", "项目", "V1", False), ("hc", "行次", "V2", False), ("je", "金额", "V3", True)],
}
# The import keys of each kind, in column order, and their descriptions.
KEYS = {
    "bs": [("BODY_ZCLC", "资产项目所在列"), ("BODY_ZCHCLC", "资产行次所在列"), ("BODY_ZCNCLC", "资产年初数所在列"),
           ("BODY_ZCQMLC", "资产期末数所在列"), ("BODY_FZLC", "负债项目所在列"),
           ("BODY_FZHCLC", "负债行次所在列"), ("BODY_FZNCLC", "负债年初数所在列"),
           ("BODY_FZQMLC", "负债期末数所在列")],
    "is": [("BODY_XMLC", "项目所在列"), ("BODY_HCLC", "行次所在列"), ("BODY_BQSLC", "本期数所在列"),
           ("BODY_BNLJLC", "本年累计数所在列")],
    "cf": [("BODY_XMLC", "项目所在列"), ("BODY_HCLC", "行次所在列"), ("BODY_JELC", "金额所在列")],
}
WIDTHS = {"bs": [230, 40, 100, 100, 250, 40, 100, 100], "is": [340, 40, 130, 130], "cf": [380, 40, 150]}

TEMPLATE_BODY_ROW = 7   # the marker row is 6, hidden; the file formats have no such row
FILE_BODY_ROW = 6


def body_rows(kind, lines):
    """Rows of the body: a list of per-side tuples (text, number, formula)."""
    if kind == "bs":
        left, right = lines
        n = max(len(left), len(right))
        # The two grand totals share the last row, as printed.
        blank = ("", None, None)
        left = left[:-1] + [blank] * (n - len(left)) + left[-1:]
        right = right[:-1] + [blank] * (n - len(right)) + right[-1:]
        return [((left[i] if i < len(left) else ("", None, None)),
                 (right[i] if i < len(right) else ("", None, None))) for i in range(n)]
    return [(line,) for line in lines]


def col_letter(c):
    return chr(ord("A") + c - 1)


def q(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def template_text(sid, kind, caption, code, lines):
    cols = COLUMNS[kind]
    ncol = len(cols)
    rows = body_rows(kind, lines)
    first = TEMPLATE_BODY_ROW
    last = first + len(rows) - 1
    end = last + 1
    out = ["gridsheet 1",
           f"sheet name={q(caption)} cols={ncol} rows={end + 2} hidezero=1 protect=0"]
    for i, w in enumerate(WIDTHS[kind], 1):
        out.append(f"col {col_letter(i)} width={w}")
    L = col_letter(ncol)
    out += [f"row 1 height=36", f"merge A1:{L}1",
            f"cell A1 text={q(caption)} align=34 size=16 bold=1",
            f"cell {L}2 text={q(code)} align=36",
            "cell A3 text=\"编制单位：\" align=33"]
    if kind == "bs":
        out += [f"merge B3:D3", "cell B3 input=5 align=33", "name nsrmc B3",
                "cell E3 text=\"纳税人识别号：\" align=36", "merge F3:H3", "cell F3 input=5 align=33",
                "name nsrsbh F3",
                "cell A4 text=\"所属期起：\" align=36", "cell B4 input=5 align=33", "name ssqr B4",
                "cell C4 text=\"所属期止：\" align=36", "cell D4 input=5 align=33", "name sszr D4",
                "cell E4 text=\"填报日期：\" align=36", "cell F4 input=5 align=33", "name lbrq F4",
                "cell H4 text=\"单位：元\" align=36"]
    elif kind == "is":
        out += ["cell B3 input=5 align=33", "name nsrmc B3",
                "cell C3 text=\"纳税人识别号：\" align=36", "cell D3 input=5 align=33", "name nsrsbh D3",
                "cell A4 text=\"所属期起：\" align=36", "cell B4 input=5 align=33", "name ssqr B4",
                "cell C4 text=\"所属期止：\" align=36", "cell D4 input=5 align=33", "name sszr D4"]
    else:
        out += ["cell B3 input=5 align=33", "name nsrmc B3", "cell C3 input=5 align=33", "name nsrsbh C3",
                "cell A4 text=\"所属期：\" align=36", "cell B4 input=5 align=34", "name ssqr B4",
                "cell C4 input=5 align=34", "name sszr C4"]
    # headings
    for i, (_, head, _, _) in enumerate(cols, 1):
        out.append(f"cell {col_letter(i)}5 text={q(head)} align=34 bold=1 border=all bg=#eef2f7")
    # the marker row: the band's columns by name, hidden
    out.append("row 6 hidden=1")
    for i, (var, _, _, amount) in enumerate(cols, 1):
        if amount:
            out.append(f"cell {col_letter(i)}6 type=number input=2")
        out.append(f"name {var} {col_letter(i)}6")
    # body
    sides = 2 if kind == "bs" else 1
    per = ncol // sides
    lineref = {}
    for r, row in enumerate(rows, first):
        for s in range(sides):
            text, num, formula = row[s]
            if num is not None:
                lineref[(s, num)] = r
    for r, row in enumerate(rows, first):
        for s in range(sides):
            text, num, formula = row[s]
            base = s * per
            ctext, cnum = col_letter(base + 1), col_letter(base + 2)
            out.append(f"cell {ctext}{r} text={q(text)} align=33 border=all" + (" bold=1" if formula or num is None and text else ""))
            if num is not None:
                out.append(f"cell {cnum}{r} text={q(str(num))} align=34 border=all")
            else:
                out.append(f"cell {cnum}{r} border=all")
            for k in range(2, per):
                c = col_letter(base + k + 1)
                if num is None:
                    out.append(f"cell {c}{r} type=number fmt=\"#,##0.00\" input=5 border=all")
                elif formula:
                    expr = "".join(("+" if sign > 0 else "-") + f"{c}{lineref[(s, n)]}" for sign, n in formula)
                    expr = expr[1:] if expr.startswith("+") else expr
                    out.append(f"cell {c}{r} type=number fmt=\"#,##0.00\" input=5 border=all formula={q(expr)}")
                else:
                    out.append(f"cell {c}{r} type=number fmt=\"#,##0.00\" input=2 border=all")
    out.append(f"row {end} hidden=1")
    out.append(f"name bb_e A{end}")
    return "\n".join(out) + "\n"


def catalogue():
    first_var = {k: COLUMNS[k][0][0] for k in COLUMNS}
    bbdm, defs, formats = [], [], []
    for order, (sid, kind, std, caption, head, code, firstxh, lines) in enumerate(STATEMENTS, 1):
        rows = body_rows(kind, lines)
        bbdm.append([sid, f"cwbb{sid}", caption, "", 1, "${ND}", 1, order, 0, f"cwbb{sid}.tpl"])
        cols = COLUMNS[kind]
        names = [c[0] for c in cols]
        stored = [c[2] for c in cols]
        header_del = f"delete from ZOVO_2008NSSBB where NSRID=!nsrid! and SSND=!ssnd! and BBID={sid} and SBBH=!sbbh!"
        header_ins = ("insert into ZOVO_2008NSSBB(NSRID,SSND,BBID,SBBH,BBLX,V1,V2,V3,V4,V5) "
                      f"values(!nsrid!,!ssnd!,{sid},!sbbh!,'{std}','!nsrsbh!','{head}','!lbrq!','!ssqr!','!sszr!')")
        defs.append(["${ND}", sid, 1, "", "", "", 0, "", "", 0, 0, header_del, header_ins, "", ""])
        lines_sel = (f"select {','.join(stored)} from ZOVO_2008NSSBBMX where NSRID=!nsrid! and SBBH=!sbbh! "
                     f"and BBID={sid}")
        lines_del = f"delete from ZOVO_2008NSSBBMX where NSRID=!nsrid! and SSND=!ssnd! and BBID={sid} and SBBH=!sbbh!"
        values = []
        for (var, _, col, amount) in cols:
            values.append(f"!{var}!" if amount else f"'!{var}!'")
        offset = firstxh - TEMPLATE_BODY_ROW
        lines_ins = (f"insert into ZOVO_2008NSSBBMX(NSRID,SSND,SBBH,BBID,BBLX,XH,{','.join(stored)}) "
                     f"values(!nsrid!,!ssnd!,!sbbh!,{sid},'{std}',!cellrow!{offset:+d},{','.join(values)})")
        qvar = "!" + "!".join(names) + "!"
        defs.append(["${ND}", sid, 2, lines_sel, "order by XH", qvar, 1, f"!{first_var[kind]}!", "!bb_e!", 0,
                     len(rows), lines_del, lines_ins, "!cellrow!" + "!".join(names) + "!", ""])
        nrow = len(rows)
        base = sid * 100
        fmt = [(base + 1, "BODY_KSHC", "表体开始行", FILE_BODY_ROW),
               (base + 2, "BODY_JSHC", "表体结束行", FILE_BODY_ROW + nrow - 1),
               (base + 3, "BODY_JSLC", "表体结束行（向导）", FILE_BODY_ROW + nrow - 1)]
        for k, (key, ms) in enumerate(KEYS[kind]):
            fmt.append((base + 4 + k, key, ms, k + 1))
        for fid, key, ms, value in fmt:
            formats.append([fid, sid, 2, key, ms, value, value])
    write_csv("ZOVO_dm_bbdm", ["id", "bbdm", "bbmc", "sm", "bblx", "ssdn", "yxbz", "xh", "Sheetid", "bbfilename"], bbdm)
    write_csv("zovo_sys_bbbdy", ["nd", "bbid", "xh", "Qsql", "OSql", "QVar", "IsMoreRecord", "Brow", "Erow",
                                 "MinRow", "MaxRow", "BDelSql", "ISql", "IVarList", "EDelSql"], defs)
    write_csv("Zovo_dm_cwbbgs", ["id", "bbid", "zdwz", "Dyxm", "Ms", "yhValue", "mrValue"], formats)
    write_csv("hsqjdual", ["x"], [[1]])


def write_csv(table, header, rows):
    buf = io.StringIO()
    w = csv.writer(buf, lineterminator="\n")
    w.writerow(header)
    for r in rows:
        w.writerow(r)
    with open(os.path.join(ROOT, "catalogue", "rows", table + ".csv"), "w", encoding="utf-8") as f:
        f.write(buf.getvalue())


def templates():
    folder = os.path.join(ROOT, "appfiles", "Template")
    os.makedirs(folder, exist_ok=True)
    for sid, kind, std, caption, head, code, firstxh, lines in STATEMENTS:
        with open(os.path.join(folder, f"cwbb{sid}.tpl"), "w", encoding="utf-8") as f:
            f.write(template_text(sid, kind, caption, code, lines))


def fixtures():
    import xlwt
    folder = os.path.join(ROOT, "report_sheets", "tests", "fixtures")
    os.makedirs(folder, exist_ok=True)

    def statement_book(sid, amount_of, rows_limit=None, extra=None, heading_rows=0, numbers=True, unnumbered=None):
        kind, lines = next((s[1], s[7]) for s in STATEMENTS if s[0] == sid)
        caption = next(s[3] for s in STATEMENTS if s[0] == sid)
        cols = COLUMNS[kind]
        book = xlwt.Workbook(encoding="utf-8")
        sh = book.add_sheet(caption, cell_overwrite_ok=True)
        sh.write_merge(0, 0, 0, len(cols) - 1, caption)
        sh.write(2, 0, "编制单位：")
        sh.write(2, 1, "测试公司")
        for i, (_, headtext, _, _) in enumerate(cols):
            sh.write(FILE_BODY_ROW - 2, i, headtext)
        # Rows a file may hold above its lines beyond the format's (a second
        # heading row, as some accounting packages print it).
        for h in range(heading_rows):
            for i, (_, headtext, _, _) in enumerate(cols):
                sh.write(FILE_BODY_ROW - 1 + h, i, headtext)
        first = FILE_BODY_ROW - 1 + heading_rows
        rows = body_rows(kind, lines)
        if rows_limit is not None:
            rows = rows[:rows_limit]
        sides = 2 if kind == "bs" else 1
        per = len(cols) // sides
        for r, row in enumerate(rows):
            for s in range(sides):
                text, num, formula = row[s]
                # A line written under another name and without its 行次
                # (a text once written is not overwritten: xlwt then leaves
                # a string table the reader refuses).
                if unnumbered and num in unnumbered:
                    text = unnumbered[num]
                sh.write(first + r, s * per, text)
                if num is not None:
                    if numbers and not (unnumbered and num in unnumbered):
                        sh.write(first + r, s * per + 1, num)
                    for k in range(2, per):
                        v = amount_of(num, k - 2)
                        if v is not None:
                            sh.write(first + r, s * per + k, v)
        if extra:
            extra(sh)
        return book

    # Amounts a test can recompute: line n, column k (0 opening / current) gives n*100 + k + 0.25.
    def plain(n, k):
        return n * 100 + k + 0.25

    # A balance sheet balances: its 负债和所有者权益总计 states the figures of
    # its 资产总计 (the last line of each side).
    def balanced(sid):
        left, right = next(s[7] for s in STATEMENTS if s[0] == sid)
        assets, claims = left[-1][1], right[-1][1]
        return lambda n, k: plain(assets if n == claims else n, k)

    for sid in (101, 102, 103, 201, 202, 203):
        amounts = balanced(sid) if sid in (101, 201) else plain
        statement_book(sid, amounts).save(os.path.join(folder, f"cwbb{sid}.xls"))

    # A text where an amount belongs: the balance sheet's line 3 opening figure.
    def text_in_amount(sh):
        sh.write(FILE_BODY_ROW - 1 + 3, 2, "壹佰元")
    statement_book(101, balanced(101), extra=text_in_amount).save(os.path.join(folder, "cwbb101_text.xls"))

    # Amounts written as people write them, as texts.
    def written(sh):
        r = FILE_BODY_ROW - 1
        sh.write(r + 1, 2, "１２３.４５")        # full-width digits (line 1 opening)
        sh.write(r + 1, 3, "1,234,567.89")       # thousands separators (line 1 closing)
        sh.write(r + 2, 2, "(1,000.50)")         # a negative in brackets (line 2 opening)
        sh.write(r + 2, 3, "-12")                # a plain negative (line 2 closing)
        sh.write(r + 3, 2, " 7 ")                # blanks around (line 3 opening)
        sh.write(r + 3, 3, xlwt.Formula("100+23"))   # a formula where an amount is (line 3 closing)
        sh.write_merge(r + 4, r + 4, 2, 3, 55)   # a merged amount (line 4 opening and closing)
    path = os.path.join(folder, "cwbb101_written.xls")
    statement_book(101, lambda n, k: None, extra=written).save(path)
    # Excel keeps each formula's last result beside it; xlwt computes none, so
    # the result it leaves is set here as Excel would have saved it.
    cache_formula_results(path, [123.0])

    # A formula no program has calculated yet (marked to be calculated when
    # the file is opened): line 3 closing.
    def uncalculated(sh):
        sh.write(FILE_BODY_ROW - 1 + 3, 3, xlwt.Formula("100+23"))
    path = os.path.join(folder, "cwbb101_uncalculated.xls")
    statement_book(101, balanced(101), extra=uncalculated).save(path)
    mark_formulas_uncalculated(path)

    # Fewer rows than the format expects.
    statement_book(102, plain, rows_limit=5).save(os.path.join(folder, "cwbb102_short.xls"))

    # An income statement whose 营业利润 (line 18) is not the sum of its lines:
    # 350 + 20 - 30 - 100 - 10.50 = 229.50, the file says 239.50; every other
    # total agrees with the lines as the file states them.
    figures = {1: 1000, 4: 600, 5: 50, 10: 350, 11: 20, 14: 30, 15: 100, 16: 10.5, 18: 239.5,
               19: 0, 22: 0, 23: 5, 25: 4.5, 27: 240, 28: 60, 30: 180}
    statement_book(102, lambda n, k: figures[n]).save(os.path.join(folder, "cwbb102_totals.xls"))

    # The income statement with one heading row more than the format expects:
    # every line stands a row lower. Its figures add up: 主营业务收入 1000,
    # 主营业务成本 600, 税金 50 give line 10 350; then line 18 = 350 + 20 - 30
    # - 100 - 10.50 = 229.50, line 27 = 229.50 + 0 + 0 + 5 - 4.50 = 230.00,
    # line 30 = 230.00 - 60 = 170.00.
    added = {**figures, 18: 229.5, 27: 230, 30: 170}
    statement_book(102, lambda n, k: added[n], heading_rows=1).save(os.path.join(folder, "cwbb102_heading.xls"))
    # The same figures with the 行次 column left empty: lines found by name.
    statement_book(102, lambda n, k: added[n], numbers=False).save(os.path.join(folder, "cwbb102_nonumbers.xls"))

    # 管理费用 and 财务费用 under each other's 行次 (15 and 16).
    def swapped(sh):
        sh.write(FILE_BODY_ROW - 1 + 6, 1, 16)
        sh.write(FILE_BODY_ROW - 1 + 7, 1, 15)
    statement_book(102, lambda n, k: added[n], extra=swapped).save(os.path.join(folder, "cwbb102_swapped.xls"))

    # Rows inside the statement's body that do not agree with it: 财务费用
    # (file row 13) under 行次 15 again, or under 行次 17, which the statement
    # has not; 补贴收入 (file row 16) written 政府补助 with its 行次 left out.
    def numbered(at, number):
        def change(sh):
            sh.write(FILE_BODY_ROW - 1 + at, 1, number)
        return change
    for name, change in (("repeated", numbered(7, 15)), ("unknown", numbered(7, 17))):
        statement_book(102, lambda n, k: added[n], extra=change).save(
            os.path.join(folder, f"cwbb102_{name}.xls"))
    statement_book(102, lambda n, k: added[n], unnumbered={22: "政府补助"}).save(
        os.path.join(folder, "cwbb102_unnumbered.xls"))

    # What a 企业会计制度 利润表 prints under 净利润 (file row 21): its 补充资料,
    # items numbered in their names, figures (mostly 0.00) and no 行次.
    def supplement(sh):
        r = FILE_BODY_ROW - 1 + len(IS1) + 1
        sh.write(r, 0, "补充资料：")
        for i, text in enumerate(("项目", "", "本年累计数", "上年实际数")):
            sh.write(r + 1, i, text)
        items = [("1.出售、处置部门或被投资单位所得收益", 0, 0), ("2.自然灾害发生的损失", 0, 0),
                 ("3.会计政策变更增加（或减少）利润总额", 0, 0), ("4.会计估计变更增加（或减少）利润总额", 0, 0),
                 ("5.债务重组损失", 12.5, 0), ("6.其他", 0, 3.2)]
        for i, (text, this_year, last_year) in enumerate(items):
            sh.write(r + 2 + i, 0, text)
            sh.write(r + 2 + i, 2, this_year)
            sh.write(r + 2 + i, 3, last_year)
    statement_book(102, lambda n, k: added[n], extra=supplement).save(
        os.path.join(folder, "cwbb102_supplement.xls"))

    # A 利润分配表 on the same sheet under the statement, numbered from 1
    # again; the statement itself has one heading row more than the format,
    # so its 净利润 stands below the format's body too.
    def appropriation(sh):
        r = FILE_BODY_ROW + len(IS1) + 1
        sh.write(r, 0, "利润分配表")
        for i, text in enumerate(("项目", "行次", "本年实际", "上年实际")):
            sh.write(r + 1, i, text)
        items = [("一、净利润", 1, 170, 150), ("加：年初未分配利润", 2, 500, 380), ("其他转入", 4, 0, 0),
                 ("二、可供分配的利润", 8, 670, 530), ("减：提取法定盈余公积", 9, 17, 15),
                 ("提取法定公益金", 10, 8.5, 7.5), ("三、可供投资者分配的利润", 16, 644.5, 507.5),
                 ("减：应付普通股股利", 19, 100, 0), ("四、未分配利润", 25, 544.5, 507.5)]
        for i, (text, number, this_year, last_year) in enumerate(items):
            sh.write(r + 2 + i, 0, text)
            sh.write(r + 2 + i, 1, number)
            sh.write(r + 2 + i, 2, this_year)
            sh.write(r + 2 + i, 3, last_year)
    statement_book(102, lambda n, k: added[n], heading_rows=1, extra=appropriation).save(
        os.path.join(folder, "cwbb102_appropriation.xls"))

    # The disagreeing 营业利润 of cwbb102_totals.xls again, with lines left
    # empty: 投资收益 and 补贴收入 (which 营业利润 does not count), or
    # 财务费用's 本期数 (which it does).
    statement_book(102, lambda n, k: None if n in (19, 22) else figures[n]).save(
        os.path.join(folder, "cwbb102_totals_blank.xls"))
    statement_book(102, lambda n, k: None if (n, k) == (16, 0) else figures[n]).save(
        os.path.join(folder, "cwbb102_totals_lost.xls"))


# xlwt leaves every formula's result as "not a number, an empty text"
# (bytes 03 00 00 00 00 00 FF FF) with no option flags; the workbook stream is
# written in one run, so the records can be patched in the file in place.
NO_RESULT = bytes.fromhex("030000000000ffff")


def cache_formula_results(path, values):
    import struct
    data = open(path, "rb").read()
    for v in values:
        at = data.index(NO_RESULT)
        data = data[:at] + struct.pack("<d", v) + data[at + 8:]
    open(path, "wb").write(data)


def mark_formulas_uncalculated(path):
    data = open(path, "rb").read()
    data = data.replace(NO_RESULT + b"\x00\x00", NO_RESULT + b"\x02\x00")
    open(path, "wb").write(data)


def main(argv):
    what = set(argv[1:]) or {"catalogue", "templates", "fixtures"}
    if "catalogue" in what:
        catalogue()
    if "templates" in what:
        templates()
    if "fixtures" in what:
        fixtures()


if __name__ == "__main__":
    main(sys.argv)
