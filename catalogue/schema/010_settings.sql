-- System settings, one row per setting. The database version the login checks
-- is the row 'DbVersion'.
create table ZOVO_DM_XTCX (
  PName  text not null primary key,
  PValue text,
  PSm    text,
  yxbz   integer not null default 1
);

-- Per-firm key/value settings of a year (the accounting link among them).
-- A name may repeat; readers take its first active row.
create table ZOVO_DM_USERPARAM (
  nsrid  integer not null,
  nd     integer not null,
  PName  text not null,
  PValue text,
  PSm    text,
  yxbz   integer not null default 1
);
create index ZOVO_DM_USERPARAM_firm on ZOVO_DM_USERPARAM(nsrid, nd);
