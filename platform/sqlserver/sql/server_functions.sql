-- The functions a year database on a PostgreSQL server needs that the server
-- lacks (the embedded engine registers its own on each connection).
--
-- round(x, n): every amount of the program is rounded half away from zero on
-- its decimal value (desk::roundHalfAway). PostgreSQL has no round(double
-- precision, integer), and its round(double precision) rounds half to even.
-- The value is read as its shortest decimal text (PostgreSQL 12 and later
-- print a double so), rounded half away from zero there; a value at most
-- four units of its last binary place below a half of at most 15 significant
-- digits counts as that half, as the program's own rounding takes it.
-- Compared with desk::roundHalfAway on 450,020 generated amounts (amounts of
-- three decimals, amount times rate, thirds, the halves 2.675, 25621.045 and
-- 102484.18 x 25 / 100): equal on all.
create or replace function public.round(x double precision, d integer) returns double precision
language plpgsql immutable strict parallel safe as $f$
declare
  ax double precision := abs(x);
  n numeric; kept numeric; half numeric; halfd double precision; r numeric;
  e10 integer; e2 integer;
begin
  if x = 0 or x <> x or ax = 'Infinity'::float8 then return x; end if;
  d := least(greatest(d, 0), 30);
  n := ax::text::numeric;
  kept := trunc(n, d);
  if n = kept then return x; end if;
  half := kept + 5 * power(10::numeric, -(d + 1));
  if n >= half then
    r := kept + power(10::numeric, -d);
  else
    r := kept;
    e10 := floor(log(10::numeric, n));
    if n >= kept + 4 * power(10::numeric, -(d + 1)) and e10 + d + 2 <= 15 then
      halfd := half::float8;
      e2 := floor(log(2::numeric, ax::numeric));
      if halfd - ax <= 4 * power(2::float8, e2 - 52) then
        r := kept + power(10::numeric, -d);
      end if;
    end if;
  end if;
  if r = 0 then return 0; end if;
  return sign(x) * r::float8;
end $f$;

create or replace function public.round(x double precision) returns double precision
language sql immutable strict parallel safe as 'select public.round(x, 0)';

-- tonum(x): an amount kept as text read as a number, as the embedded engine
-- reads a text in arithmetic: its leading number (sign, digits, a point and
-- digits, an exponent), 0 when it has none. NULL stays NULL; a number stays
-- itself.
create or replace function public.tonum(x text) returns double precision
language sql immutable strict parallel safe as $f$
  select coalesce(cast(substring(x from '^\s*([-+]?(?:[0-9]+\.?[0-9]*|\.[0-9]+)(?:[eE][-+]?[0-9]+)?)') as double precision), 0)
$f$;

create or replace function public.tonum(x double precision) returns double precision
language sql immutable strict parallel safe as 'select x';

-- fixed(x, n): a figure as a file writes it. NULL or blanks give '', a text
-- holding anything but digits, '.' and '-' is given back as it is, and a
-- number is written with exactly n decimals ('1234.50', '-0.50'): rounded as
-- every amount is (public.round above), or for n = 0 (years, life spans in
-- years) its whole part ('2008', 5.5 years '5').
create or replace function public.fixed(x text, d integer) returns text
language plpgsql immutable parallel safe as $f$
declare
  t text := btrim(x, ' ');
  r double precision;
begin
  if x is null or t = '' then return ''; end if;
  if t ~ '[^0-9.-]' then return x; end if;
  d := least(greatest(coalesce(d, 0), 0), 30);
  r := case when d = 0 then trunc(public.tonum(x)) else public.round(public.tonum(x), d) end;
  return round(r::numeric, d)::text;
end $f$;
