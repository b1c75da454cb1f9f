-- The lines of a prepayment return per firm and period; line 14 carries the
-- tax payable the prepayment dashboard shows.
create table JDYJ_JDSBMX (
  nsrid  integer not null,
  ssnd   integer not null,
  jd     integer not null default 0,
  ssqr   text not null,
  sszr   text not null,
  xh     integer not null,
  ljje   real not null default 0,
  primary key (nsrid, ssnd, jd, ssqr, sszr, xh)
);
