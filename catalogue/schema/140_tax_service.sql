-- Tax-service content: practice notes (lx 1), questions and answers (lx 2)
-- and laws (lx 3) as one tree of categories (IsMx 0) and items (IsMx 1).
-- Node ids 2007 to 2009 are kept free: the law-year view makes up year nodes
-- with those ids. FWRQ is the issue date of a law as yyyy-MM-dd, so that it
-- sorts as a date.
create table ZOVO_SSFW (
  id       integer not null primary key,
  parentid integer not null default 0,
  MC       text not null default '',
  xh       integer not null default 0,
  IsMx     integer not null default 0,
  lx       integer not null default 0,
  YXBZ     integer not null default 1,
  BT       text not null default '',
  ZH       text not null default '',
  FWRQ     text not null default '',
  FWDW     text not null default '',
  nd       integer not null default 0,
  GdsBZ    integer not null default 0
);
create index ZOVO_SSFW_parent on ZOVO_SSFW(parentid, xh);
create index ZOVO_SSFW_law on ZOVO_SSFW(lx, nd);

-- The content lines of an item, in order.
create table ZOVO_SSFWMX (
  id  integer not null,
  xh  integer not null,
  nr  text not null default '',
  primary key (id, xh)
);

-- The links of the service board: the control named ConName shows ConText
-- and opens node id (for the two year links, id is the year).
create table ZOVO_SSFWMain (
  id       integer not null,
  ConName  text not null primary key,
  ConText  text not null default ''
);
