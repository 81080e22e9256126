// DuckDB writes the rows of a Parquet file again, to a Parquet file of its
// own with zstd, for bench/parquet. The rows are loaded into memory first
// and only the COPY is timed. Prints one line a run, "seconds S", then
// "bytes N" for the file.
// Usage: node parquet-duckdb.mjs READERS_DIR SOURCE TARGET THREADS RUNS
import { createRequire } from 'node:module';

const [readers, source, target, threads, runs] = process.argv.slice(2);
const { DuckDBInstance } = createRequire(`${readers}/package.json`)('@duckdb/node-api');
const quote = (s) => `'${s.replaceAll("'", "''")}'`;

const instance = await DuckDBInstance.create(':memory:', { threads });
const db = await instance.connect();
await db.run(`CREATE TABLE t AS SELECT * FROM read_parquet(${quote(source)})`);
for (let i = 0; i < Number(runs); ++i) {
  const start = process.hrtime.bigint();
  await db.run(`COPY t TO ${quote(target)} (FORMAT parquet, COMPRESSION zstd)`);
  console.log(`seconds ${Number(process.hrtime.bigint() - start) / 1e9}`);
}
const size = await db.runAndReadAll(`SELECT file_size_bytes FROM parquet_file_metadata(${quote(target)})`);
console.log(`bytes ${size.getRows()[0][0]}`);
