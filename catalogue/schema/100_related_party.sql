-- The related-party transactions report of a firm and year: ten tables
-- (601 cover .. 610 payments abroad). A table's header row carries its
-- declaration number; table 609 has one header per invested enterprise,
-- keyed by its taxpayer number in v20. The v columns are text: the filing
-- compares them with texts ('0' .. '8' in v30, the groups of the lines).
create table Zovo_2008glywbb (
  nsrid integer not null,
  ssnd  integer not null,
  bbid  integer not null,
  sbbh  integer not null default 0,
  -- the report kind the e-filing selects the related-party headers by
  bblx  integer not null default 6,
  v1 text, v2 text, v3 text, v4 text, v5 text, v6 text, v7 text, v8 text, v9 text, v10 text,
  v11 text, v12 text, v13 text, v14 text, v15 text, v16 text, v17 text, v18 text, v19 text, v20 text
);
create index Zovo_2008glywbb_table on Zovo_2008glywbb (nsrid, ssnd, bbid);

-- The lines of a table in xh order; v30 the group of the line, in table 609
-- v29 the taxpayer number of the invested enterprise the line belongs to.
create table Zovo_2008glywbbmx (
  nsrid integer not null,
  ssnd  integer not null,
  bbid  integer not null,
  sbbh  integer not null default 0,
  xh    integer not null default 0,
  v1 text, v2 text, v3 text, v4 text, v5 text, v6 text, v7 text, v8 text, v9 text, v10 text,
  v11 text, v12 text, v13 text, v14 text, v15 text, v16 text, v17 text, v18 text, v19 text, v20 text,
  v21 text, v22 text, v23 text, v24 text, v25 text, v26 text, v27 text, v28 text, v29 text, v30 text
);
create index Zovo_2008glywbbmx_table on Zovo_2008glywbbmx (nsrid, ssnd, bbid);

-- Formulas of the related-party sheets: the cell (col, row) takes the value of
-- cal, a select expression over hsqjdual with "!c<col>,<row>!" cell and
-- "!s<select>!" tokens. zovo_Sys_BBCal runs when a table opens and on "重算";
-- Zovo_Sys_BbAotuCal while the user types, when the sheet's "aotucal" switch is on.
create table zovo_Sys_BBCal (
  bbid integer not null,
  col  integer not null,
  row  integer not null,
  cal  text,
  xh   integer not null default 0
);
create table Zovo_Sys_BbAotuCal (
  bbid integer not null,
  col  integer not null,
  row  integer not null,
  cal  text,
  xh   integer not null default 0
);

-- Drop-down rules: when the value chosen in (col, row) compares with
-- ChangeValue by Comp (empty ChangeValue: always), every cell of SetRangeList
-- ("!col,row!" …) takes SetRangevalue ("c" + a constant, else a select after
-- its first character) and the input type setRangeinput.
create table zovo_sys_bbevent (
  bbid          integer not null,
  col           integer not null,
  row           integer not null,
  xh            integer not null default 0,
  ChangeValue   text,
  Comp          text,
  SetRangeList  text,
  SetRangevalue text,
  setRangeinput text
);
