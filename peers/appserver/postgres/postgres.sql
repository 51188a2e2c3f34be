-- What the demo tables need in PostgreSQL beyond demo.sql, run before it: the server
-- database's types, the test aid wms_result(n) and the two permission-list procedures.
set local check_function_bodies = off;

-- bit holds 0 and 1 and compares with numbers; results show it as a boolean field.
create domain wms_bit as smallint check (value in (0, 1));
-- Kept to the millisecond, in UTC.
create domain datetime as timestamp(3) with time zone;

-- A statement that evaluates wms_result(n) fails, and the call answers n.
create function wms_result(code integer) returns text language plpgsql volatile as $$
begin
  raise exception using errcode = 'WMS01', message = 'result code chosen by wms_result()',
    detail = code::text;
end
$$;

-- An operator's groups: the quoted items of Users.GropID ('200','300'), unquoted. An
-- operator in more than 500 of them gets neither list, as on SQLite
-- (LimitProcedures::maxGroups).
create function wms_operator_groups(varchar) returns setof text language plpgsql stable as $$
declare
  groups text[];
begin
  select array_agg(replace(substr(item, 2, length(item) - 2), '''''', '''')) into groups
  from (select btrim(unnest(string_to_array(u.GropID, ',')), E' \t\r\n') as item
        from Users u where u.OpID = $1) i
  where length(item) >= 2 and left(item, 1) = '''' and right(item, 1) = '''';
  if cardinality(groups) > 500 then
    raise exception 'the operator has too many groups';
  end if;
  return query select unnest(groups);
end
$$;

-- Group 100 holds every function of the module kind.
create function wms_is_administrator(varchar) returns boolean language sql stable as $$
  select exists (select 1 from wms_operator_groups($1) g where g = '100')
$$;

-- The procedures' rows, sized as the tables' columns: the result columns of a function
-- of its own would come without their sizes.
create type wms_limit_row as
  ("FunctionsID" varchar(20), "FunctionName" varchar(50), "MKLB" varchar(10));
create type wms_limit_detail_row as
  ("FunctionsID" varchar(20), "FunctionName" varchar(50), "RightName" varchar(20));

create function ST_GetLimitList(varchar, varchar) returns setof wms_limit_row
  language sql stable as $$
  select f.FunctionsID, f.FunctionName, f.MKLB from SYS_Function f
  where f.MKLB = $2
    and (wms_is_administrator($1) or f.FunctionsID in (
      select r.FunctionsID from SYS_GroupRight r
      where r.GroupID in (select wms_operator_groups($1))))
  order by f.FunctionsID collate "C"
$$;

create function ST_GetLimitListMX(varchar, varchar) returns setof wms_limit_detail_row
  language sql stable as $$
  select * from (
  select m.FunctionsID, f.FunctionName, m.RightName from SYS_FunctionMX m
  join SYS_Function f on f.FunctionsID = m.FunctionsID
  where f.MKLB = $2 and wms_is_administrator($1)
  union
  select g.FunctionsID, f.FunctionName, g.RightName from SYS_GroupRightMX g
  join SYS_Function f on f.FunctionsID = g.FunctionsID
  where f.MKLB = $2 and not wms_is_administrator($1)
    and g.GroupID in (select wms_operator_groups($1))) r
  order by r.FunctionsID collate "C", r.RightName collate "C"
$$;
