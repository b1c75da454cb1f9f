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
