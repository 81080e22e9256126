// Runs one SQL statement in DuckDB and prints its rows as one JSON array of
// arrays, every value as text (null for NULL), so a test compares exactly
// what DuckDB read: for a partitioned dataset, the values it took from the
// folders' names as well as those in the files.
// Usage: node query.mjs SQL
import { DuckDBInstance } from '@duckdb/node-api';

const instance = await DuckDBInstance.create(':memory:', { threads: '1' });
const db = await instance.connect();
const rows = (await db.runAndReadAll(process.argv[2])).getRows();
const text = (v) => (v === null || v === undefined ? null : typeof v === 'bigint' ? v.toString() : String(v));
process.stdout.write(JSON.stringify(rows.map((r) => r.map(text))));
