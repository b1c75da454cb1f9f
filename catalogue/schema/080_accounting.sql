-- Accounting data taken from the firm's books, per firm and year.

-- The account balances of an imported account set; the rows of one firm and
-- year are replaced as a whole by each import. Amounts as the books give them.
-- je_bn: the year's amount in the account's own direction, its turnover less
-- the entries closing it to 本年利润 (the year's figure of a profit-and-loss
-- account, whether the books were closed or not); empty when the set holds
-- no voucher of the year.
create table ZOVO_kmyeb (
  nsrid    integer not null,
  ssnd     integer not null,
  kmdm     text not null,
  kmmc     text,
  kmdm_dis text,
  kmmc_dis text,
  ye_qc    real,
  jfje     real,
  dfje     real,
  jf_lj    real,
  df_lj    real,
  ye       real,
  yefx     text,
  kmjc     integer,
  je_bn    real
);
create index ZOVO_kmyeb_firm on ZOVO_kmyeb(nsrid, ssnd, kmdm);

-- The chart of accounts of the imported set, replaced as a whole per firm and
-- year. yefx: 1 debit-balance account, -1 credit-balance account; kmjc: level
-- (1 = top level); parent: code of the parent account.
create table ZOVO_Kjkm (
  id      integer,
  nsrid   integer not null,
  ssnd    integer not null,
  kmdm    text not null,
  kmmc    text,
  kmqc    text,
  yefx    integer,
  kmlb    text,
  ye_nc   real,
  sl_nc   real,
  jf_lj   real,
  df_lj   real,
  jfsl_lj real,
  dfsl_lj real,
  ye_qc   real,
  sl_qc   real,
  parent  text,
  sfmx    text,
  kmjc    integer,
  root    text,
  tybz    text,
  zjm     text,
  zygs    text,
  dw      text,
  bm      text,
  gr      text,
  Sfslhs  text,
  Jldw    text,
  Kmxz    text
);
create index ZOVO_Kjkm_firm on ZOVO_Kjkm(nsrid, ssnd, kmdm);
create index ZOVO_Kjkm_parent on ZOVO_Kjkm(nsrid, ssnd, parent);

-- Fetch-formula templates: for an item, a year and an accounting standard
-- (kjzd 1 会计制度, 2 新会计准则), the level-1 and level-2 account names
-- ("/" between several) and which amount counts (qsxm: 1 cumulative debit,
-- 2 cumulative credit, 3 opening balance, 4 closing balance, 5 the year's
-- amount, je_bn of ZOVO_kmyeb). Only the source '科目余额表' is expanded
-- into a firm's fetch rows.
create table ZOVO_DM_CWQSMX (
  id       integer primary key,
  ItemCode text not null,
  qsly     text,
  kmmc_1   text,
  kmmc_2   text,
  zy       text,
  ysf      text default '+',
  qsxm     text,
  ssnd     integer,
  kjzd     integer
);
create index ZOVO_DM_CWQSMX_item on ZOVO_DM_CWQSMX(ItemCode, ssnd, kjzd);

-- The fetch-formula templates as earlier catalogues shipped them. An upgrade
-- replaces a database's template that is as one of them (or as the new
-- catalogue has it) by the new catalogue's; a template that matches none was
-- edited or added by an administrator and is kept.
create table ZOVO_DM_CWQSMX_HIS (
  id       integer,
  ItemCode text not null,
  qsly     text,
  kmmc_1   text,
  kmmc_2   text,
  zy       text,
  ysf      text,
  qsxm     text,
  ssnd     integer,
  kjzd     integer
);

-- A firm's fetch rows: the accounts (or voucher entries) an item's value is
-- taken from. zqd 2: taken (counts in the item's value), 1: offered, not taken.
-- qsly '科目余额表' for a balance row, '凭证' for a voucher entry (pzz, pzh,
-- je, pzid, pzflxh then name it).
create table ZOVO_YH_CWQSMX (
  id       integer primary key,
  ItemCode text not null,
  ssnd     integer not null,
  nsrid    integer not null,
  kmdm     text,
  qsly     text,
  qsxm     integer,
  zqd      integer,
  ysf      text default '+',
  pzz      text,
  pzh      real,
  je       real,
  pzid     integer,
  pzflxh   integer
);
create index ZOVO_YH_CWQSMX_firm on ZOVO_YH_CWQSMX(nsrid, ssnd, ItemCode, kmdm);

-- The settlement items whose values can be fetched from the books, one row
-- per item and year; the fetch-formula editor changes only ItemDesc.
create table ZOVO_DM_ItemDefine (
  id              integer primary key,
  ItemCode        text not null,
  ItemName        text,
  ItemDesc        text,
  TableName       text,
  FieldName       text,
  Formula         text,
  orderNum        integer,
  CalcItemCodeStr text,
  ItemType        text,
  Kcwtq           integer,
  cwqsmx          text,
  state           text,
  DataRowid       integer,
  ssnd            integer
);
create index ZOVO_DM_ItemDefine_item on ZOVO_DM_ItemDefine(ItemCode, ssnd);

-- What the last import of a firm's books found when it reconciled the
-- fetched figures with the books' own profit of the year (a difference, the
-- profit-and-loss accounts no fetch row takes, the vouchers whose closing
-- entries could not be told from their other business). The fetch panel
-- shows it until the next import replaces or removes it; no row when the
-- import agreed with the books.
create table ZOVO_CWDR_NOTE (
  nsrid integer not null,
  ssnd  integer not null,
  note  text not null,
  primary key (nsrid, ssnd)
);
