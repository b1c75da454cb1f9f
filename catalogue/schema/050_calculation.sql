-- The steps of the settlement calculation: run in xh order for a firm and
-- year, each step puts the value of its bracket formula Cal, rounded to two
-- decimals, into column ColName of the firm's value row of indicator swzbid.
-- sykjzd is the accounting standard the step applies to (0 both). source
-- names the form-source line the step comes from, for messages.
create table ZOVO_DM_CALSTEP (
  id       integer not null primary key,
  nd       integer not null,
  xh       integer not null,
  sykjzd   integer not null default 0,
  swzbid   integer not null,
  ColName  text not null,
  Cal      text not null,
  source   text not null default ''
);
create index ZOVO_DM_CALSTEP_year on ZOVO_DM_CALSTEP(nd, xh);
