-- The fixed lines of schedule 9 for each year: the summary rows every firm's
-- schedule starts from. HZJC says what a row sums: 1 the detail lines of its
-- ZCLBDM, 2 those of its ZCLX, 3 all of them. ZCID is 0 on every row.
create table ZOVO_2008FB9_JG (
  SSND    integer not null,
  HC      integer not null,
  PX      integer not null,
  ZCLB    text not null default '',
  ZCLX    integer not null default 0,
  XMMC    text not null default '',
  ZCLBDM  text not null default '',
  ZCMC    text not null default '',
  ZCID    integer not null default 0,
  SJBZ    integer not null default 0,
  HZJC    integer not null default 0
);
create index ZOVO_2008FB9_JG_code on ZOVO_2008FB9_JG(SSND, ZCLBDM);
