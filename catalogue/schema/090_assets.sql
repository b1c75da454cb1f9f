-- The fixed-asset register of each firm: cards, their chain of change
-- records, the depreciation written by the yearly run and the monthly
-- workloads of assets depreciated by workload. Dates are text "yyyy-MM-dd".
-- Periods and units of work done and the lives or total workloads the run
-- writes are bigint: a machine's units of work pass 32 bits, which a
-- server's integer does not hold (the embedded engine's integers are 64-bit
-- either way).

-- One card per asset: what never varies by date. bdid names the addition
-- record, zhbdid the latest change record.
create table Zovo_zc_jbxx (
  zcid   integer primary key,
  nsrid  integer not null,
  zcbm   text,
  zcmc   text,
  zcdldm text,
  ggxh   text,
  jldw   text,
  rzsj   text,
  bz     text,
  bdid   integer,
  zhbdid integer,
  kszjsj text
);
create index Zovo_zc_jbxx_firm on Zovo_zc_jbxx(nsrid, zcbm);

-- Change records: kind 1 carries the figures at entry, kind 2 the differences
-- a change makes, kind 3 the negative share a disposal takes away. The state
-- of an asset is the sum of its records' amounts with the codes of the latest.
create table Zovo_zc_bdxx (
  id        integer primary key,
  zcid      integer not null,
  bdrq      text,
  Bdfsdm    text,
  bdyy      text,
  zczldm    text,
  zcxldm    text,
  ljzjff    text,
  ljzjff_sf text,
  sl        real,
  yz        real,
  yz_sf     real,
  ljzj      real,
  ljzj_sf   real,
  czl       real,
  czl_sf    real,
  gzldw     text,
  gzldw_sf  text,
  yjsynx    real,
  yjsynx_sf real,
  yzjqj     bigint,
  yzjqj_sf  bigint,
  lrr       text,
  lrrq      text
);
create index Zovo_zc_bdxx_asset on Zovo_zc_bdxx(zcid, bdrq);

-- Depreciation of one asset and month (zjrq: the month's last day), book and
-- tax side; written only by the depreciation run.
create table zovo_zc_zjxx (
  id        integer primary key,
  nsrid     integer not null,
  zcid      integer not null,
  zjrq      text,
  bqzj      real,
  bqzj_sf   real,
  yz        real,
  yz_sf     real,
  yjsynx    bigint,
  yjsynx_sf bigint,
  zcdl      text,
  zczl      text
);
create index zovo_zc_zjxx_firm on zovo_zc_zjxx(nsrid, zcid);
create index zovo_zc_zjxx_asset on zovo_zc_zjxx(zcid);

-- Workload of one asset and month (zjrq: a day of that month), book and tax.
create table Zovo_zc_gzl (
  id       integer primary key,
  nsrid    integer not null,
  zcid     integer not null,
  zjrq     text,
  gzl      real,
  gzl_sf   real,
  sygzl    real,
  sygzl_sf real
);
create index Zovo_zc_gzl_asset on Zovo_zc_gzl(nsrid, zcid);

-- The current state of every asset: the card, the codes of the record its
-- zhbdid names and the sums of all its records.
create view v_zc_jbxx as
select j.zcid, j.nsrid, j.zcbm, j.zcmc, j.zcdldm, j.ggxh, j.jldw, j.rzsj, j.bz, j.bdid, j.zhbdid, j.kszjsj,
       l.id, l.bdrq, l.Bdfsdm, l.bdyy, l.zczldm, l.zcxldm, l.ljzjff, l.ljzjff_sf,
       sum(s.sl) as sl, round(sum(s.yz), 2) as yz, round(sum(s.yz_sf), 2) as yz_sf,
       round(sum(s.ljzj), 2) as ljzj, round(sum(s.ljzj_sf), 2) as ljzj_sf,
       round(sum(s.czl), 6) as czl, round(sum(s.czl_sf), 6) as czl_sf,
       l.gzldw, l.gzldw_sf, sum(s.yjsynx) as yjsynx, sum(s.yjsynx_sf) as yjsynx_sf,
       l.yzjqj, l.yzjqj_sf, l.lrr, l.lrrq
  from Zovo_zc_jbxx j
  left join Zovo_zc_bdxx l on l.id = j.zhbdid
  -- The change records summed per asset of the rows asked for: a firm's list
  -- adds up its own assets' records, not every firm's before the filter.
  left join Zovo_zc_bdxx s on s.zcid = j.zcid
 group by j.zcid, j.nsrid, j.zcbm, j.zcmc, j.zcdldm, j.ggxh, j.jldw, j.rzsj, j.bz, j.bdid, j.zhbdid, j.kszjsj,
          l.id, l.bdrq, l.Bdfsdm, l.bdyy, l.zczldm, l.zcxldm, l.ljzjff, l.ljzjff_sf,
          l.gzldw, l.gzldw_sf, l.yzjqj, l.yzjqj_sf, l.lrr, l.lrrq;
