-- The quarterly and monthly prepayment work: the data categories and items,
-- the firm's item values per period, the monthly revenue and cost detail, the
-- accounts that feed it, the figures imported from the accounting package,
-- the accounting-link settings of the prepayment year, and the stored return
-- (header, template lines). Dates are "yyyy-MM-dd" texts.

create table JDYJ_DM_Sjlb (
  id    integer not null,
  lbmc  text not null,
  nd    integer not null,
  xh    integer not null default 0,
  primary key (nd, id)
);

create table JDYJ_Dm_SjmxDeft (
  id    integer not null primary key,
  lbid  integer not null,
  Xmdm  text not null,
  Xmmc  text not null,
  je    real not null default 0,
  xh    integer not null default 0,
  sm    text
);

create table JDYJ_DM_SjlbMx (
  id     integer not null,
  nsrid  integer not null,
  ssnd   integer not null,
  jd     integer not null default 0,
  ssqr   text not null,
  sszr   text not null,
  lbid   integer,
  Xmdm   text,
  Xmmc   text,
  je     real not null default 0,
  xh     integer,
  sm     text,
  primary key (nsrid, ssnd, ssqr, sszr, id)
);

-- The ids repeat for every firm and year: the key holds the firm and year.
create table JDYJ_Dm_Qskm (
  id    integer not null,
  Nsrid integer not null,
  Ssnd  integer not null,
  kmdm  text,
  kmmc  text,
  primary key (Nsrid, Ssnd, id)
);

create table JDYJ_DM_Cwsjmx (
  id      integer not null,
  Nsrid   integer not null,
  Nd      integer not null,
  Kjqj    integer not null,
  qskmid  integer not null,
  kmdm    text,
  kmmc    text,
  xh      integer,
  Je      real not null default 0,
  srcbbz  text,
  primary key (Nsrid, id)
);

-- Inserted without a column list: the order of the columns is fixed.
create table JDYJ_DM_Lrb (
  id      integer not null,
  nsrid   integer not null,
  nd      integer not null,
  kjqj    integer not null,
  qskmid  integer not null,
  kmdm    text,
  kmmc    text,
  je      real,
  ljje    real,
  sykjzd  integer,
  primary key (nsrid, nd, id)
);

create table JDYJ_DM_USERPARAM (
  nsrid   integer not null,
  nd      integer not null,
  PName   text not null,
  PValue  text,
  PSm     text,
  yxbz    integer not null default 1
);

create table JDYJ_JDSB (
  Nsrid   integer not null,
  Ssnd    integer not null,
  Jd      integer not null default 0,
  Sbbh    integer not null,
  Bbid    text not null default '51001',
  Bblx    text not null default '510',
  Ssqr    text not null,
  Sszr    text not null,
  Tbrq    text,
  NsrSbh  text,
  Nsrmc   text,
  primary key (Nsrid, Ssqr, Sszr)
);

create table JDYJ_JDSBMXDeft (
  nd        integer not null,
  bbid      integer not null,
  xh        integer not null,
  hc        text,
  xm        text,
  bqje      text,
  ljje      text,
  DataType  text not null default 'FLOAT',
  primary key (nd, bbid, xh)
);

-- The return's lines gain what the template gives them; the amounts stay in
-- bqje and ljje (numbers, or texts on "STRING" lines).
alter table JDYJ_JDSBMX add column sbbh integer;
alter table JDYJ_JDSBMX add column bbid integer default 51001;
alter table JDYJ_JDSBMX add column hc text;
alter table JDYJ_JDSBMX add column xm text;
alter table JDYJ_JDSBMX add column bqje real;
alter table JDYJ_JDSBMX add column DataType text default 'FLOAT';
