-- The tax-indicator model of the settlement workbench: menu groups, their
-- categories (pages) and items, the formulas run when an item is saved, the
-- locked cells, and the working-paper lines of the adjustment items. Every
-- column has a default, so a row may name only the columns it needs.

-- What the workbench reads of an indicator beyond the login's columns.
alter table ZOVO_DM_SWZB add column DisMc text not null default '';

-- Menu groups: one workbench shows one group.
create table zovo_dm_menuxl (
  id  integer not null primary key,
  mc  text not null default ''
);

-- Categories of a group: MXLB 0 is a tab row, 1 a category listed under its tab
-- (ParentId) or directly (ParentId 0). jmlx is the page kind; Col, ColTitle
-- and ColWidth are comma-separated lists of the grid columns to show.
create table ZOVO_DM_SWZBFL (
  id          integer not null primary key,
  Menuxlid    integer not null default 0,
  MXLB        integer not null default 1,
  ParentId    integer not null default 0,
  Dis         integer not null default 1,
  SyKjzd      integer not null default 0,
  nd          integer not null default 0,
  xh          integer not null default 0,
  mc          text not null default '',
  dismc       text not null default '',
  jmlx        integer not null default 0,
  Col         text not null default '',
  ColTitle    text not null default '',
  ColWidth    text not null default '',
  IsCwqs      integer not null default 0,
  IsTbsm      integer not null default 0,
  Xssm        integer not null default 0,
  sm          text not null default '',
  BplName     text not null default '',
  formName    text not null default '',
  IsParam     integer not null default 0,
  ParamValue  text not null default ''
);
create index ZOVO_DM_SWZBFL_group on ZOVO_DM_SWZBFL(Menuxlid, nd, MXLB);

-- Items of a category: one grid row each, showing one indicator.
create table ZOVO_DM_SWZBFLMX (
  id          integer not null primary key,
  Flid        integer not null default 0,
  swzbid      integer not null default 0,
  xh          integer not null default 0,
  DisMc       text not null default '',
  IsBold      integer not null default 0,
  IsReadOnly  integer not null default 0,
  IsCwqs      integer not null default 0,
  IsCtcx      integer not null default 0,
  Ctcxid      integer not null default 0,
  Ctcxidzz    integer not null default 0
);
create index ZOVO_DM_SWZBFLMX_flid on ZOVO_DM_SWZBFLMX(Flid, xh);

-- Formulas of a category, run in xh order whenever an item of it is saved.
create table ZOVO_DM_SWZBCAL (
  id        integer not null primary key,
  swzbflid  integer not null default 0,
  xh        integer not null default 0,
  swzbid    integer not null default 0,
  ColName   text not null default '',
  Cal       text not null default ''
);
create index ZOVO_DM_SWZBCAL_fl on ZOVO_DM_SWZBCAL(swzbflid, xh);

-- Locked cells: the amount column ColName of item row swzbxlid cannot be edited.
create table ZOVO_DM_SWZBBYX (
  id        integer not null primary key,
  swzbxlid  integer not null default 0,
  ColName   text not null default ''
);
create index ZOVO_DM_SWZBBYX_item on ZOVO_DM_SWZBBYX(swzbxlid);

-- Detail lines of the adjustment items (the schedule editors own their
-- content). The workbench looks only at tzzsid: an item row of an
-- adjustment page shows the working-paper mark when a line of the year names
-- its indicator there.
create table ZOVO_DM_TZXMMX (
  id         integer not null primary key,
  tzxmid     integer not null default 0,
  DisMc      text not null default '',
  Cal        text not null default '',
  Datatype   text not null default '',
  DisFormat  text not null default '',
  Istzje     integer not null default 0,
  tzfx       integer not null default 0,
  ssnd       integer not null default 0,
  tzxmdl     integer not null default 0,
  xh         integer not null default 0,
  tzzsid     integer not null default 0
);
create index ZOVO_DM_TZXMMX_year on ZOVO_DM_TZXMMX(ssnd);

-- The indicators of the advertising schedule (附表八) and of its line in the
-- adjustment schedule (附表三 line 27). They are inserted here so that the
-- indicator row file stays as the login's seeding has it; the next issue moves
-- the whole catalogue to its per-form source.
insert into ZOVO_DM_SWZB (id, SyKjzd, DisMc, Tzxmlb, sm) values
  (1001, 0, '本年度广告费和业务宣传费支出', null, '填写纳税人本年度实际发生的广告费和业务宣传费支出（会计核算数）。'),
  (1002, 0, '其中：不允许扣除的广告费和业务宣传费支出', null, '填写税收规定不允许扣除的广告费和业务宣传费支出。'),
  (1003, 0, '本年度符合条件的广告费和业务宣传费支出', null, '第1行减第2行。'),
  (1004, 0, '本年计算广告费和业务宣传费扣除限额的销售（营业）收入', null, '填写按税收规定计算扣除限额的销售（营业）收入。'),
  (1005, 0, '税收规定的扣除率（%）', null, '填写税收规定的扣除率，一般为15；特殊行业按规定填写。'),
  (1006, 0, '本年广告费和业务宣传费扣除限额', null, '第4行乘以第5行的百分比。'),
  (1007, 0, '本年广告费和业务宣传费支出纳税调整额', null, '第3行不大于第6行时为第2行；第3行大于第6行时为第1行减第6行。'),
  (1008, 0, '本年结转以后年度扣除额', null, '第3行大于第6行时为第3行减第6行；否则为0。'),
  (1009, 0, '加：以前年度累计结转扣除额', null, '填写以前年度累计结转至本年的扣除额。'),
  (1010, 0, '减：本年扣除的以前年度结转额', null, '第3行大于第6行时为0；否则为第6行减第3行，但不超过第9行。'),
  (1011, 0, '累计结转以后年度扣除额', null, '第8行加第9行减第10行。'),
  (1027, 0, '广告费和业务宣传费支出', 2, '由附表八计算：账载金额为附表八第1行，调增金额为附表八第7行，调减金额为附表八第10行。');
