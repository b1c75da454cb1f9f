-- The report store: the annual return's reports (BBLX '511') and the
-- financial statements, one header per firm, year, report and declaration
-- number, and numbered lines of generic text values whose meaning depends on
-- the report (the return's templates say which V column goes where).
create table ZOVO_2008NSSBB (
  NSRID  integer not null,
  SSND   integer not null,
  BBID   integer not null,
  SBBH   integer not null,
  BBLX   text not null default '',
  SSQR   text,
  SSZR   text,
  V1 text,
  V2 text,
  V3 text,
  V4 text,
  V5 text,
  V6 text,
  V7 text,
  V8 text,
  V9 text,
  V10 text,
  V11 text,
  V12 text,
  V13 text,
  V14 text,
  V15 text,
  V16 text,
  V17 text,
  V18 text,
  V19 text,
  V20 text
);
create index ZOVO_2008NSSBB_firm on ZOVO_2008NSSBB(NSRID, SSND, BBLX);
create index ZOVO_2008NSSBB_sbbh on ZOVO_2008NSSBB(SBBH);

-- The lines are kept in the order of their key, without a row id, so the
-- key is stored once and no second index is needed: the sheet, the e-filing
-- and the statements all look lines up by firm, year and report. The
-- return's widest schedule fills V1 to V17 and the statements V1 to V8; V18
-- to V30 are read by the e-filing's transfer, which copies thirty values of
-- every line, and are never written, so they are computed (always empty)
-- rather than stored: every column of a stored line costs a byte even when
-- empty.
create table ZOVO_2008NSSBBMX (
  NSRID  integer not null,
  SSND   integer not null,
  BBID   integer not null,
  SBBH   integer not null,
  BBLX   text not null default '',
  XH     integer not null default 0,
  V1 text,
  V2 text,
  V3 text,
  V4 text,
  V5 text,
  V6 text,
  V7 text,
  V8 text,
  V9 text,
  V10 text,
  V11 text,
  V12 text,
  V13 text,
  V14 text,
  V15 text,
  V16 text,
  V17 text,
  V18 text generated always as (null) virtual,
  V19 text generated always as (null) virtual,
  V20 text generated always as (null) virtual,
  V21 text generated always as (null) virtual,
  V22 text generated always as (null) virtual,
  V23 text generated always as (null) virtual,
  V24 text generated always as (null) virtual,
  V25 text generated always as (null) virtual,
  V26 text generated always as (null) virtual,
  V27 text generated always as (null) virtual,
  V28 text generated always as (null) virtual,
  V29 text generated always as (null) virtual,
  V30 text generated always as (null) virtual,
  primary key (NSRID, SSND, BBID, XH, SBBH)
) without rowid;

-- The reports of the return and their templates.
create table ZOVO_DM_NSSB (
  BBID          integer not null,
  SSND          integer not null,
  BBMC          text not null default '',
  BBLX          text not null default '',
  NSQX          text not null default '',
  QYLX          text not null default '',
  TEMPLATENAME  text not null default '',
  SHEET         integer not null default 0,
  primary key (BBID, SSND)
);

-- The insert formulas that rebuild a report's rows, and their columns.
create table ZOVO_DM_NSSB_FORMLAR (
  BBID         integer not null,
  SSND         integer not null,
  FORMLARNO    integer not null,
  TABLENAME    text not null default '',
  FORMLARTYPE  integer not null default 0,
  QTABLENAME   text not null default '',
  QUERY        text not null default '',
  primary key (BBID, SSND, FORMLARNO)
);
create table ZOVO_DM_NSSB_FORMLARMX (
  BBID        integer not null,
  SSND        integer not null,
  FORMLARNO   integer not null,
  xh          integer not null,
  COLNAME     text not null default '',
  COLTYPE     integer not null default 0,
  QCOLNMAE    text not null default '',
  CONSTVALUE  text not null default '',
  SWZB        integer not null default 0,
  QTABLENAME  text not null default '',
  QQUERY      text not null default '',
  DTYPE       text not null default '',
  primary key (BBID, SSND, FORMLARNO, xh)
);

-- Where the stored lines go on the template's sheets, and which workbench
-- category a sheet row drills down to.
create table ZOVO_DM_NSSB_CELL (
  BBLX    text not null default '',
  SSND    integer not null,
  SHEET   integer not null,
  XH      integer not null,
  QQUERY  text not null default '',
  MINROW  integer not null default 0,
  MAXROW  integer not null default 0,
  primary key (BBLX, SSND, SHEET, XH)
);
create table ZOVO_DM_NSSB_CELLMX (
  BBLX      text not null default '',
  SSND      integer not null,
  SHEET     integer not null,
  XH        integer not null,
  CELLCOL   integer not null,
  QUERYCOL  text not null default '',
  DTYPE     integer not null default 0
);
create index ZOVO_DM_NSSB_CELLMX_block on ZOVO_DM_NSSB_CELLMX(BBLX, SSND, SHEET, XH);
create table zovo_dm_nssb_ctcx (
  bblx    text not null default '',
  SSND    integer not null,
  Sheet   integer not null,
  row     integer not null,
  treeid  integer not null default 0
);
create index zovo_dm_nssb_ctcx_row on zovo_dm_nssb_ctcx(bblx, SSND, Sheet, row);

-- Schedule 11 as the return reads it.
create view V_ZOVO_2008FB11 as
  select ssnd, nsrid, id, xh, btzqy, je1, je2, je3, je4, je5, je6, je7, je8, je9, je10, je11, je12, je13, je14,
         je15, jllx
  from ZOVO_2008FB11;
create view V_ZOVO_2008FB11_BCZL as
  select ssnd, nsrid, id, nd, dnjzje, ymbje, bnmbje, yhndmbje
  from ZOVO_2008FB11_BCZL;

-- The stored reports per firm and year, as the e-filing lists them.
create view vZoVo_2008NsSbb as
  select h.NSRID as NsrId, h.SSND as SsNd, h.BBID as BBID, coalesce(d.BBMC, '') as BbMc,
         substr(coalesce(h.SSQR, ''), 1, 10) as Qr, substr(coalesce(h.SSZR, ''), 1, 10) as Zr,
         h.SBBH as SBBH, h.BBLX as BBLX
  from ZOVO_2008NSSBB h
  left join ZOVO_DM_NSSB d on d.BBID = h.BBID and d.SSND = h.SSND
  union all
  -- the related-party report by its cover (periods kept as eight digits there)
  select g.nsrid, g.ssnd, g.bbid, '企业年度关联业务往来报告表',
         substr(coalesce(g.v4, ''), 1, 4) || '-' || substr(coalesce(g.v4, ''), 5, 2) || '-' || substr(coalesce(g.v4, ''), 7, 2),
         substr(coalesce(g.v5, ''), 1, 4) || '-' || substr(coalesce(g.v5, ''), 5, 2) || '-' || substr(coalesce(g.v5, ''), 7, 2),
         g.sbbh, '6'
  from Zovo_2008glywbb g
  where g.bbid = 601;
