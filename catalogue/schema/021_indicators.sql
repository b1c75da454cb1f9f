-- Tax indicators of the catalogue; id is the swzbid that keys every firm's values.
create table ZOVO_DM_SWZB (
  id            integer not null primary key,
  nd            integer,
  SyKjzd        integer not null default 0,
  DataTypeCol1  text,
  DataTypeCol2  text,
  DataTypeCol3  text,
  DataTypeCol4  text,
  Tzxmlb        integer,
  Qttzxmlb      integer,
  sm            text
);

-- Each firm's value of each indicator (the login adds a zero row for every
-- indicator the firm lacks). The key is the table's own order: one copy of it.
create table ZOVO_SWZBVALUE (
  nsrid   integer not null,
  swzbid  integer not null,
  zzje    real not null default 0,
  ssje    real not null default 0,
  tzje    real not null default 0,
  tjje    real not null default 0,
  je1     real not null default 0,
  je2     real not null default 0,
  je3     real not null default 0,
  je4     real not null default 0,
  je5     real not null default 0,
  primary key (nsrid, swzbid)
) without rowid;

-- Tax facts of the catalogue and each firm's copy of them.
create table ZOVO_DM_SSZBMX (
  id    integer not null primary key,
  mc    text,
  VALU  text,
  yxbz  integer not null default 1
);
create table ZOVO_DJ_SSZB (
  nsrid  integer not null,
  id     integer not null,
  Valu   text,
  primary key (nsrid, id)
) without rowid;

-- Recalculation flags per firm: 0 = out of date. nstz covers the adjustments
-- and the figures built on them, sbb the annual return.
create table ZOVO_DM_CSParam (
  nsrid  integer not null primary key,
  nstz   integer not null default 0,
  sbb    integer not null default 0
);
