-- Change tracking of the cached tables (ChangeTracking.h), run at every start under the
-- lock the servers of one database take turns on. The triggers themselves are made per
-- table by the program, as their key column differs.
create table if not exists wms_changestate (dbid varchar(40) not null, version bigint not null,
  horizon bigint not null);
insert into wms_changestate select gen_random_uuid()::text, 0, 0
  where not exists (select 1 from wms_changestate);
create table if not exists wms_rowchange (tablename varchar(40) not null,
  rowkey varchar(200) not null, version bigint not null, changedat bigint not null,
  primary key (tablename, rowkey));
create index if not exists wms_rowchange_version on wms_rowchange (tablename, version);
create table if not exists wms_changetables (tablename varchar(40) primary key,
  keycolumn varchar(40) not null);
delete from wms_changetables;

-- Before any row of a statement is locked, the counter's row is: writers then take their
-- versions in the order they commit, so a reader that sees version V has every change up to V.
create or replace function wms_change_lock() returns trigger language plpgsql as $$
begin
  perform 1 from wms_changestate for update;
  return null;
end
$$;

create or replace function wms_change_note(t text, row_key text, v bigint) returns void
language sql as $$
  insert into wms_rowchange values (t, row_key, v, extract(epoch from now())::bigint)
    on conflict (tablename, rowkey) do update set version = excluded.version,
      changedat = excluded.changedat;
$$;

create or replace function wms_change_row() returns trigger language plpgsql as $$
declare
  v bigint;
  k text := TG_ARGV[0];
begin
  update wms_changestate set version = version + 1 returning version into v;
  -- An update that changes the key deletes the old one.
  if TG_OP <> 'INSERT' then
    perform wms_change_note(TG_TABLE_NAME,
      case when k = '' then '' else coalesce(to_jsonb(OLD) ->> k, '') end, v);
  end if;
  if TG_OP <> 'DELETE' then
    perform wms_change_note(TG_TABLE_NAME,
      case when k = '' then '' else coalesce(to_jsonb(NEW) ->> k, '') end, v);
  end if;
  -- One notification per table and transaction: equal ones are folded by PostgreSQL.
  perform pg_notify('wms_base_changed', TG_TABLE_NAME);
  return null;
end
$$;
