// The analyst's way to Parquet today, for bench/run --parquet: DuckDB reads
// the mariadb client's tab-separated file of bench/run's table and copies
// it to a zstd Parquet file, each column given the table's own type.
// Usage: node parquet-pipeline.mjs READERS_DIR SOURCE.tsv TARGET.parquet
import { createRequire } from 'node:module';

const [readers, source, target] = process.argv.slice(2);
const { DuckDBInstance } = createRequire(`${readers}/package.json`)('@duckdb/node-api');
const quote = (s) => `'${s.replaceAll("'", "''")}'`;

const instance = await DuckDBInstance.create(':memory:');
const db = await instance.connect();
const columns = `{'id': 'INTEGER', 'qty': 'INTEGER', 'price': 'DECIMAL(12,2)', 'ratio': 'DOUBLE',
  'created': 'TIMESTAMP', 'code': 'VARCHAR', 'note': 'VARCHAR', 'flag': 'BIGINT'}`;
await db.run(`COPY (SELECT * FROM read_csv(${quote(source)}, delim = '\t', header = false, quote = '',
  escape = '', nullstr = 'NULL', columns = ${columns})) TO ${quote(target)} (FORMAT parquet, COMPRESSION zstd)`);
