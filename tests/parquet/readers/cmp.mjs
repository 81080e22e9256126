import { DuckDBInstance } from '@duckdb/node-api';
const inst = await DuckDBInstance.create(':memory:');
const c = await inst.connect();
for (const f of process.argv.slice(2)) {
  const r = (await c.runAndReadAll(`SELECT path_in_schema p, sum(total_compressed_size) c, sum(total_uncompressed_size) u, string_agg(DISTINCT encodings, '|') e, count(*) n FROM parquet_metadata('${f}') GROUP BY p ORDER BY p`)).getRowObjectsJson();
  console.log(f); for (const x of r) console.log('  ', x.p.padEnd(8), String(x.c).padStart(10), String(x.u).padStart(10), x.n, x.e);
}
