-- The annual e-filing: the report kinds the e-filing form offers, the
-- template rows the annual return's XML file is built from, and the rule
-- tables that write the return into the e-filing client's database.

-- Report kinds, a tree: a kind whose SZDM is -1 is a root. IsBbsh is the
-- accounting standard the kind belongs to ('0' for both); xmlfilename the
-- name pattern of the kind's XML file.
create table ZOVO_DM_BBLX (
  lxdm        text not null primary key,
  lxmc        text not null default '',
  SZDM        text not null default '-1',
  IsBbsh      text not null default '0',
  xmlfilename text,
  xh          integer not null default 0
);

-- The blocks of a kind's XML document, in XH order. QQuery the block's data
-- query, JCYJ its check query (empty: always), ZFBBZ 1 a required block.
create table ZOVO_DM_NSSB_XML (
  BBLX   text not null,
  XH     integer not null,
  BBID   integer not null default 0,
  QQuery text,
  JCYJ   text,
  ZFBBZ  integer,
  primary key (BBLX, XH)
);

-- The lines of a block, in MxXh order. XrLx when the line is written (1 the
-- first record, 2 every record, 3 the last, 4 the record CurRow), SjLx 1 a
-- literal line, else the value of the data column ColName between Qz and Hz;
-- Jc the indent level.
create table ZOVO_DM_NSSB_XMLMX (
  BBLX    text not null,
  BbId    integer not null default 0,
  Xh      integer not null,
  MxXh    integer not null,
  XrLx    integer,
  SjLx    integer,
  Jc      integer,
  ColName text,
  Qz      text,
  Hz      text,
  CurRow  integer,
  primary key (BBLX, Xh, MxXh)
);

-- Where the rule-table transfer writes and which client program it checks.
-- DataTarget never holds credentials: they come from the installation's
-- settings of the client's data source.
create table ZOVO_DM_DZSB (
  BbLx        text not null,
  ssnd        integer not null,
  DataTarget  text,
  ExeFile     text,
  ExePathType integer,
  SectionName text,
  KeyName     text,
  ItemName    text,
  ItemType    text,
  ExePath     text
);

-- Checks before the transfer, in xh order.
create table ZOVO_DM_DZSB_JC (
  Bblx     text not null,
  SsNd     integer not null,
  xh       integer not null,
  yxbz     integer not null default 1,
  JcLx     integer,
  JCQUERY  text,
  TsValue  integer,
  TsXxLx   integer,
  TSXX     text
);

-- The rules: each turns the records of a source query into inserts on a
-- target table (or executes a statement on the target), in xh order.
create table ZOVO_DM_DZSB_FORMLAR (
  Bblx       text not null,
  SsNd       integer not null,
  Xh         integer,
  Lx         integer,
  TABLENAME  text,
  QTABLENAME text,
  QUERY      text,
  FIXREC     integer,
  StartRec   integer,
  Step       integer
);

-- The target columns of a rule, for every source record and for the filler
-- rows of a fixed-count rule.
create table zovo_dm_dzsb_formlarmx (
  bblx       text not null,
  Ssnd       integer not null,
  Xh         integer not null,
  mxxh       integer not null,
  ColType    integer,
  QCOLNMAE   text,
  COLNAME    text,
  DTYPE      text,
  CONSTVALUE text
);
create table zovo_dm_dzsb_formlarmx_bc (
  bblx       text not null,
  Ssnd       integer not null,
  Xh         integer not null,
  mxxh       integer not null,
  ColType    integer,
  QCOLNMAE   text,
  COLNAME    text,
  DTYPE      text,
  CONSTVALUE text
);
