-- Code lists shared by every module: one row per code. id is unique over all
-- lists and is what the firm record stores for lists 1, 2, 3, 4, 12, 13 and
-- 17; the asset tables store dm for lists 6, 7, 8, 15 and 16. valu carries a
-- number some lists attach to a code (lists 6 to 8 and 15: minimum tax life in
-- years; list 3: 1 for an industrial enterprise in the small low-profit test).
create table ZOVO_DM_MX (
  id    integer not null primary key,
  lxid  integer not null,
  dm    text not null,
  mc    text not null,
  valu  numeric,
  yxbz  integer not null default 1,
  xh    integer not null default 0
);
create index ZOVO_DM_MX_list on ZOVO_DM_MX(lxid, xh);

-- Help texts: field help found by the control's name and the module
-- (Mkid 101 firm forms, 102 schedule 11, 103 schedule 9, 104 schedule 6), and
-- page help found by id.
create table ZOVO_Dm_Sm (
  id       integer not null primary key,
  conname  text,
  Mkid     integer,
  sm       text
);
create index ZOVO_Dm_Sm_control on ZOVO_Dm_Sm(conname, Mkid);

-- Scripts the program runs at fixed points, one statement per row in xh order.
-- The script "newnsr" seeds a new firm's rows; "[nsrid]" stands for the new
-- firm's id and "[nd]" for the year.
create table ZOVO_DM_CSHDATA (
  ExeMod   text not null,
  xh       integer not null,
  yxbz     integer not null default 1,
  sqltext  text not null,
  primary key (ExeMod, xh)
);

-- No two firms share a taxpayer number or a name; the form tests this first,
-- and these indexes keep it true when two workstations save at once.
create unique index ZOVO_DJ_NSRXX_nsrsbh on ZOVO_DJ_NSRXX(NSRSBH);
create unique index ZOVO_DJ_NSRXX_nsrmc on ZOVO_DJ_NSRXX(NSRMC);
