// Reads a Parquet file with three independent readers, DuckDB, hyparquet
// and polars (Rust, through nodejs-polars), and prints what each sees as
// one JSON object: the values of every row, the column types, and the
// file's metadata as DuckDB and hyparquet report it. Values are printed as
// text so nothing is lost on the way: integers in full, -0 as "-0", byte
// arrays without a text type as "x" and hex. polars gives dates, times and
// timestamps as the numbers it holds (days; nanoseconds for a time of day;
// the column's own unit for a timestamp), decimals and 64-bit integers as
// its own exact text.
// Usage: node read.mjs FILE
import { DuckDBInstance } from '@duckdb/node-api';
import { asyncBufferFromFile, parquetMetadataAsync, parquetReadObjects } from 'hyparquet';
import { compressors } from 'hyparquet-compressors';
import pl from 'nodejs-polars';

const file = process.argv[2];

function text(v) {
  if (v === null || v === undefined) return null;
  if (typeof v === 'bigint') return v.toString();
  if (typeof v === 'number') return Object.is(v, -0) ? '-0' : String(v);
  if (typeof v === 'boolean' || typeof v === 'string') return String(v);
  if (v instanceof Uint8Array) return 'x' + Buffer.from(v).toString('hex');
  if (v instanceof Date) return v.toISOString();
  if (v.bytes instanceof Uint8Array) return 'x' + Buffer.from(v.bytes).toString('hex');   // DuckDB's BLOB
  return v.toString();
}

// Metadata as plain JSON: numbers and big integers as text, bytes as hex.
function plain(v) {
  if (v === null || v === undefined) return null;
  if (Array.isArray(v)) return v.map(plain);
  if (typeof v === 'object' && !(v instanceof Uint8Array) && !(v instanceof Date) && v.constructor === Object) {
    return Object.fromEntries(Object.entries(v).map(([k, x]) => [k, plain(x)]));
  }
  return text(v);
}

async function duckdb() {
  const instance = await DuckDBInstance.create(':memory:', { threads: '1' });
  const db = await instance.connect();
  const quoted = `'${file.replaceAll("'", "''")}'`;
  const all = async (sql) => (await db.runAndReadAll(sql)).getRowObjects().map(plain);
  const rows = (await db.runAndReadAll(`SELECT * FROM read_parquet(${quoted})`)).getRows();
  return {
    types: (await all(`DESCRIBE SELECT * FROM read_parquet(${quoted})`)).map((r) => [r.column_name, r.column_type]),
    rows: rows.map((r) => r.map(text)),
    metadata: await all(`SELECT * FROM parquet_metadata(${quoted}) ORDER BY row_group_id, column_id`),
    schema: await all(`SELECT * FROM parquet_schema(${quoted})`),
    file: (await all(`SELECT * FROM parquet_file_metadata(${quoted})`))[0],
    keyValues: (await db.runAndReadAll(`SELECT * FROM parquet_kv_metadata(${quoted})`))
      .getRowObjects()
      .map((r) => [Buffer.from(r.key.bytes).toString(), Buffer.from(r.value.bytes).toString()]),
  };
}

async function hyparquet() {
  const buffer = await asyncBufferFromFile(file);
  const metadata = await parquetMetadataAsync(buffer);
  const names = metadata.schema.slice(1).map((s) => s.name);
  const decoder = new TextDecoder();
  const objects = await parquetReadObjects({
    file: buffer,
    metadata,
    compressors,
    utf8: false,
    // The stored numbers, not the reader's dates: they compare exactly.
    parsers: {
      timestampFromMilliseconds: (v) => v,
      timestampFromMicroseconds: (v) => v,
      dateFromDays: (v) => v,
      jsonFromBytes: (b) => decoder.decode(b),
    },
  });
  return {
    rows: objects.map((o) => names.map((n) => text(o[n]))),
    schema: plain(metadata.schema),
    rowGroups: plain(metadata.row_groups),
  };
}

// How polars shows a column of this schema element exactly, as text.
function polarsText(df, element) {
  const c = element.name;
  const logical = element.logical_type?.type ?? element.converted_type;
  const values = (expr) => df.select(expr).getColumn(c).toArray();
  if (['STRING', 'UTF8', 'JSON', 'ENUM', 'DECIMAL'].includes(logical)) return values(pl.col(c).cast(pl.Utf8));
  if (['BYTE_ARRAY', 'FIXED_LEN_BYTE_ARRAY'].includes(element.type)) {
    return values(pl.col(c).cast(pl.List(pl.UInt8))).map((b) => (b === null ? null : 'x' + Buffer.from(Array.from(b)).toString('hex')));
  }
  if (logical === 'DATE') return values(pl.col(c).cast(pl.Int32)).map(text);
  if (['TIME', 'TIMESTAMP', 'TIME_MILLIS', 'TIME_MICROS', 'TIMESTAMP_MILLIS', 'TIMESTAMP_MICROS'].includes(logical)) {
    return values(pl.col(c).cast(pl.Int64).cast(pl.Utf8));
  }
  if (element.type === 'INT64') return values(pl.col(c).cast(pl.Utf8));
  return df.getColumn(c).toArray().map(text);
}

async function polars() {
  const metadata = await parquetMetadataAsync(await asyncBufferFromFile(file));
  const df = pl.readParquet(file);
  const columns = metadata.schema.slice(1).map((element) => polarsText(df, element));
  return { rows: Array.from({ length: df.height }, (_, r) => columns.map((values) => values[r] ?? null)) };
}

async function attempt(read) {
  try {
    return await read();
  } catch (e) {
    return { error: String(e && e.stack ? e.stack : e) };
  }
}

const out = { duckdb: await attempt(duckdb), hyparquet: await attempt(hyparquet), polars: await attempt(polars) };
process.stdout.write(JSON.stringify(out));
