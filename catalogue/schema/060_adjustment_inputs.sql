-- The per-firm tables the settlement calculation reads besides the indicator
-- values: other adjustments, the interest list and the schedules 6, 9 and 11.
-- Their editors fill them; the calculation only reads them.

-- Other adjustments a user entered, by category (code list 11: 396 收入类,
-- 397 扣除类, 398 资产类, 399 其他).
create table ZOVO_USERTZXM (
  id       integer not null primary key,
  nsrid    integer not null,
  nd       integer not null,
  tzxmmc   text not null default '',
  sslb     integer not null default 399,
  zzje     real not null default 0,
  ssje     real not null default 0,
  tzje     real not null default 0,
  tjje     real not null default 0,
  sm       text not null default ''
);
create index ZOVO_USERTZXM_firm on ZOVO_USERTZXM(nsrid, nd);

-- Loans from lenders that are not financial institutions: the interest booked
-- (zzje) against the interest at the bank rate (ssje).
create table ZOVO_LXZC (
  id       integer not null primary key,
  nsrid    integer not null,
  nd       integer not null,
  jgmc     text not null default '',
  glqy     integer not null default 0,
  jkbj     real not null default 0,
  ssjkbj   real not null default 0,
  jkts     integer not null default 0,
  tlnll    real not null default 0,
  nll      real not null default 0,
  zzje     real not null default 0,
  ssje     real not null default 0,
  sm       text not null default ''
);
create index ZOVO_LXZC_firm on ZOVO_LXZC(nsrid, nd);

-- Schedule 6, foreign income-tax credit: one row per country line
-- (jllx 0) and one sum row (jllx 1) per firm and year.
create table ZOVO_2008FB6 (
  ssnd     integer not null,
  nsrid    integer not null,
  id       integer not null primary key,
  dmfs     integer not null default 0,
  gj_dm    integer not null default 0,
  DmFsMc   text not null default '',
  je1 real not null default 0, je2 real not null default 0, je3 real not null default 0,
  je4 real not null default 0, je5 real not null default 0, je6 real not null default 0,
  je7 real not null default 0, je8 real not null default 0, je9 real not null default 0,
  je10 real not null default 0, je11 real not null default 0, je12 real not null default 0,
  je13 real not null default 0, je14 real not null default 0, je15 real not null default 0,
  je16 real not null default 0, je17 real not null default 0,
  jllx     integer not null default 0
);
create index ZOVO_2008FB6_firm on ZOVO_2008FB6(nsrid, ssnd);

-- Schedule 9, depreciation and amortisation: detail lines (SJBZ 0) and the
-- summary rows copied from the template.
create table ZOVO_2008FB9 (
  NSRID     integer not null,
  SSND      integer not null,
  HC        integer not null default 0,
  PX        integer not null default 0,
  ZCLB      text not null default '',
  XMMC      text not null default '',
  ZCLBDM    text not null default '',
  ZCMC      text not null default '',
  ZCID      integer not null default 0,
  SJBZ      integer not null default 0,
  HZJC      integer not null default 0,
  ZZJE      real not null default 0,
  KJYZBDE   real not null default 0,
  JSJC      real not null default 0,
  KJCZL     real not null default 0,
  SSCZL     real not null default 0,
  KJZJTXNX  real,
  SSZJTXNX  real,
  BQZJTXYS  integer not null default 0,
  KJZJTXE   real not null default 0,
  SSZJTXE   real not null default 0,
  NSTZE     real not null default 0,
  ZCLX      integer not null default 0,
  JLLX      integer not null default 0
);
create index ZOVO_2008FB9_firm on ZOVO_2008FB9(NSRID, SSND);

-- Schedule 11, long-term equity investments: one row per investee (jllx 0)
-- and one sum row (jllx 1, xh 999999999) per firm and year.
create table ZOVO_2008FB11 (
  ssnd     integer not null,
  nsrid    integer not null,
  id       integer not null primary key,
  xh       integer not null default 0,
  btzqy    text not null default '',
  je1 real not null default 0, je2 real not null default 0, je3 real not null default 0,
  je4 real not null default 0, je5 real not null default 0, je6 real not null default 0,
  je7 real not null default 0, je8 real not null default 0, je9 real not null default 0,
  je10 real not null default 0, je11 real not null default 0, je12 real not null default 0,
  je13 real not null default 0, je14 real not null default 0, je15 real not null default 0,
  jllx     integer not null default 0
);
create index ZOVO_2008FB11_firm on ZOVO_2008FB11(nsrid, ssnd);

-- Schedule 11's supplement: investment transfer losses of earlier years.
create table ZOVO_2008FB11_BCZL (
  ssnd      integer not null,
  nsrid     integer not null,
  id        integer not null,
  nd        text not null default '',
  dnjzje    real not null default 0,
  ymbje     real not null default 0,
  bnmbje    real not null default 0,
  yhndmbje  real not null default 0,
  primary key (nsrid, ssnd, id)
);
