-- The report sheets: which template shows a report, how its figures are read
-- into the template's named cells and written back, and where the statement
-- import finds each value in a statement file.

-- One row per report: its template below Template/ and the sheet that holds it.
create table ZOVO_dm_bbdm (
  id         integer primary key,
  bbdm       text,
  bbmc       text,
  sm         text,
  bblx       integer,
  ssdn       integer,
  yxbz       integer not null default 1,
  xh         integer,
  Sheetid    integer not null default 0,
  bbfilename text
);

-- The definition rows of a report, processed in xh order for the year nd:
-- Qsql (+ OSql) reads into the QVar names, BDelSql / ISql (with the IVarList
-- names) / EDelSql write back. IsMoreRecord: 0 one row, 1 a fixed band,
-- 2 a band that grows with the data, between the Brow and Erow markers.
create table zovo_sys_bbbdy (
  nd           integer not null,
  bbid         integer not null,
  xh           integer not null,
  Qsql         text,
  OSql         text,
  QVar         text,
  IsMoreRecord integer not null default 0,
  Brow         text,
  Erow         text,
  MinRow       integer not null default 0,
  MaxRow       integer not null default 0,
  BDelSql      text,
  ISql         text,
  IVarList     text,
  EDelSql      text,
  primary key (nd, bbid, xh)
);

-- Exactly one row: the "from" of a formula evaluated by the database.
create table hsqjdual (
  x integer
);

-- Import formats of the statements: per statement the sheet rows of the body
-- and the column of each value (zdwz 2), a value in use and its default.
create table Zovo_dm_cwbbgs (
  id      integer primary key,
  bbid    integer not null,
  zdwz    integer not null default 2,
  Dyxm    text not null,
  Ms      text,
  yhValue integer,
  mrValue integer
);
create index Zovo_dm_cwbbgs_bbid on Zovo_dm_cwbbgs(bbid);
