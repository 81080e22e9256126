#!/usr/bin/env node
// The S3 protocol store the tests write to: s3rver on 127.0.0.1, with what
// it lacks added in front of it (aborting and listing multipart uploads),
// every request's SigV4 signature checked against the one key it knows, and
// faults a test arms through /__faults?prefix=P for the keys under P alone,
// so that tests run at once do not meet each other's.
//   store.js --dir DIR --port-file FILE --bucket NAME [--bucket NAME...]
//            [--tls-port-file FILE --key KEY.pem --cert CERT.pem]
// With the TLS options it also serves the same objects over HTTPS.
// Its key is S3RVER, its secret S3RVER; it listens until it is killed.
'use strict';
const crypto = require('crypto');
const fs = require('fs');
const http = require('http');
const https = require('https');
const path = require('path');
const S3rver = require('s3rver');
const { SignatureV4 } = require('@smithy/signature-v4');

const args = process.argv.slice(2);
const option = name => args[args.indexOf(name) + 1];
const dir = option('--dir');
const buckets = args.filter((a, i) => args[i - 1] === '--bucket');
const keyId = 'S3RVER';
const secret = 'S3RVER';

class Sha256 {
  constructor(key) { this.hash = key ? crypto.createHmac('sha256', key) : crypto.createHash('sha256'); }
  update(data) { this.hash.update(data); }
  async digest() { return new Uint8Array(this.hash.digest()); }
}

// Faults armed by a test: answers of 500 to the next N parts, or to every
// part of a key that holds a text, the next N parts' links cut once their
// first bytes came, parts that never answer, lists of at most N keys a page
// (pageSize), 403 to the deletion of every key that holds a text
// (failDeletes), and how many requests of each kind came, and with which
// session tokens. A list counts for the prefix it asks for.
const fresh = () => ({ failParts: 0, failKey: '', cutParts: 0, stallParts: false, stalled: 0, pageSize: 0,
                       failDeletes: '', seen: {}, tokens: {} });
const armed = new Map();  // key prefix -> its faults
const faultsOf = key => [...armed].find(([prefix]) => key.startsWith(prefix))?.[1];

function xml(res, status, body) {
  res.writeHead(status, { 'Content-Type': 'application/xml' });
  res.end('<?xml version="1.0" encoding="UTF-8"?>\n' + body);
}
const error = (res, status, code, message) =>
  xml(res, status, `<Error><Code>${code}</Code><Message>${message}</Message></Error>`);

function queryOf(url) {
  const query = {};
  const at = url.indexOf('?');
  if (at < 0) return query;
  for (const pair of url.slice(at + 1).split('&')) {
    if (!pair) continue;
    const eq = pair.indexOf('=');
    const k = decodeURIComponent(eq < 0 ? pair : pair.slice(0, eq));
    query[k] = eq < 0 ? '' : decodeURIComponent(pair.slice(eq + 1));
  }
  return query;
}

// Whether the request carries this store's SigV4 signature over what it
// sends; an unsigned request (an anonymous reader) passes.
async function signedRight(req) {
  const auth = req.headers.authorization;
  if (!auth) return true;
  const m = /Credential=([^/]+)\/(\d{8})\/([^/]+)\/s3\/aws4_request, SignedHeaders=([^,]+), Signature=([0-9a-f]+)/.exec(auth);
  if (!m || m[1] !== keyId) return false;
  const headers = {};
  for (const name of m[4].split(';')) headers[name] = req.headers[name];
  const [host, port] = req.headers.host.split(':');
  const at = req.url.indexOf('?');
  // The path as SigV4 canonicalises it for S3: each segment decoded, then
  // every byte but the unreserved ones escaped, once.
  const escape = text => encodeURIComponent(text).replace(/[!'()*]/g, c => '%' + c.charCodeAt(0).toString(16).toUpperCase());
  const canonicalPath = (at < 0 ? req.url : req.url.slice(0, at)).split('/').map(s => escape(decodeURIComponent(s))).join('/');
  const request = { method: req.method, protocol: req.socket.encrypted ? 'https:' : 'http:', hostname: host, port: Number(port),
                    path: canonicalPath, query: queryOf(req.url), headers };
  const date = req.headers['x-amz-date'];
  const signingDate = new Date(`${date.slice(0, 4)}-${date.slice(4, 6)}-${date.slice(6, 8)}T${date.slice(9, 11)}:` +
                               `${date.slice(11, 13)}:${date.slice(13, 15)}Z`);
  const signer = new SignatureV4({ credentials: { accessKeyId: keyId, secretAccessKey: secret }, region: m[3],
                                   service: 's3', sha256: Sha256, uriEscapePath: false, applyChecksum: false });
  const signed = await signer.sign(request, { signingDate, signingRegion: m[3], signingService: 's3' });
  return signed.headers.authorization === auth;
}

const uploadsDir = bucket => path.join(dir, bucket, '._S3rver_uploads');

function abortUpload(res, bucket, uploadId) {
  const where = path.join(uploadsDir(bucket), path.basename(uploadId));
  if (!fs.existsSync(where)) return error(res, 404, 'NoSuchUpload', 'The specified upload does not exist.');
  fs.rmSync(where, { recursive: true, force: true });
  res.writeHead(204);
  res.end();
}

function listUploads(res, bucket) {
  const where = uploadsDir(bucket);
  const ids = fs.existsSync(where) ? fs.readdirSync(where) : [];
  // An upload aborted while it is listed is gone from the list.
  const keyOf = id => {
    try { return fs.readFileSync(path.join(where, id, 'key'), 'utf8'); } catch { return null; }
  };
  const entries = ids.map(id => [id, keyOf(id)]).filter(([, key]) => key !== null)
                     .map(([id, key]) => `<Upload><Key>${key}</Key><UploadId>${id}</UploadId></Upload>`);
  xml(res, 200, `<ListMultipartUploadsResult><Bucket>${bucket}</Bucket>${entries.join('')}</ListMultipartUploadsResult>`);
}

function control(req, res) {
  const q = queryOf(req.url);
  if (!q.prefix) return error(res, 400, 'InvalidArgument', 'Faults are armed for a prefix.');
  if (!armed.has(q.prefix) || q.reset !== undefined) armed.set(q.prefix, fresh());
  const faults = armed.get(q.prefix);
  if (q.failKey !== undefined) faults.failKey = q.failKey;
  if (q.cutParts !== undefined) faults.cutParts = Number(q.cutParts);
  if (q.failParts !== undefined) faults.failParts = Number(q.failParts);
  if (q.stallParts !== undefined) faults.stallParts = q.stallParts === '1';
  if (q.pageSize !== undefined) faults.pageSize = Number(q.pageSize);
  if (q.failDeletes !== undefined) faults.failDeletes = q.failDeletes;
  res.writeHead(200, { 'Content-Type': 'application/json' });
  res.end(JSON.stringify(faults));
}

// As S3 escapes keys and ETags in its answers.
const entities = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&apos;' };
const escapeXml = text => text.replace(/[&<>"']/g, c => entities[c]);

// A page of ListObjectsV2 answered here, not by s3rver: its continuation
// tokens need a cipher that OpenSSL 3 no longer offers. The token is the
// last key in base64, so that it holds "+", "/" and "=" as S3's do.
async function listPage(res, backing, bucket, q, size) {
  const token = q['continuation-token'];
  const after = token !== undefined ? Buffer.from(token, 'base64').toString('utf8') : q['start-after'] || '';
  const wanted = q['max-keys'] !== undefined ? Math.min(size, Number(q['max-keys'])) : size;
  const found = await backing.listObjects(bucket, { prefix: q.prefix, startAfter: after, maxKeys: wanted });
  const contents = found.objects.map(o =>
    `<Contents><Key>${escapeXml(o.key)}</Key><LastModified>${o.lastModifiedDate.toISOString()}</LastModified>` +
    `<ETag>${escapeXml(o.metadata.etag)}</ETag><Size>${o.size}</Size><StorageClass>STANDARD</StorageClass></Contents>`);
  const last = found.objects.length ? found.objects[found.objects.length - 1].key : after;
  const next = found.isTruncated ? `<NextContinuationToken>${Buffer.from(last).toString('base64')}</NextContinuationToken>` : '';
  xml(res, 200, `<ListBucketResult xmlns="http://s3.amazonaws.com/doc/2006-03-01/"><Name>${bucket}</Name>` +
                `<Prefix>${escapeXml(q.prefix)}</Prefix><MaxKeys>${wanted}</MaxKeys><KeyCount>${contents.length}</KeyCount>` +
                `<IsTruncated>${found.isTruncated}</IsTruncated>` +
                (token !== undefined ? `<ContinuationToken>${escapeXml(token)}</ContinuationToken>` : '') +
                `${next}${contents.join('')}</ListBucketResult>`);
}

// A test store serves the rest of the suite whatever one request did.
process.on('uncaughtException', e => console.error('uncaught:', e));
process.on('unhandledRejection', e => console.error('unhandled:', e));

async function main() {
  fs.mkdirSync(dir, { recursive: true });
  const store = new S3rver({ directory: dir, silent: true, configureBuckets: buckets.map(name => ({ name })) });
  await store.configureBuckets();
  const s3 = store.callback();
  const handle = async (req, res) => {
    if (req.url.startsWith('/__faults')) return control(req, res);
    if (!(await signedRight(req)))
      return error(res, 403, 'SignatureDoesNotMatch', 'The request signature we calculated does not match the signature you provided.');
    const q = queryOf(req.url);
    const parts = req.url.split('?')[0].split('/').filter(Boolean);
    if (req.method === 'DELETE' && q.uploadId !== undefined) return abortUpload(res, parts[0], q.uploadId);
    if (req.method === 'GET' && parts.length === 1 && q.uploads !== undefined) return listUploads(res, parts[0]);
    const listing = req.method === 'GET' && parts.length === 1 && q['list-type'] === '2' && q.prefix !== undefined;
    const key = listing ? q.prefix : parts.slice(1).map(decodeURIComponent).join('/');
    const faults = faultsOf(key);
    if (!faults) return s3(req, res);
    const kind = `${req.method} ${Object.keys(q).sort().join('&')}`;
    faults.seen[kind] = (faults.seen[kind] || 0) + 1;
    const token = req.headers['x-amz-security-token'];
    if (token) faults.tokens[token] = (faults.tokens[token] || 0) + 1;
    if (listing && faults.pageSize > 0) return listPage(res, store.store, parts[0], q, faults.pageSize);
    if (req.method === 'DELETE' && faults.failDeletes && key.includes(faults.failDeletes))
      return error(res, 403, 'AccessDenied', 'Access Denied.');
    if (req.method === 'PUT' && q.partNumber !== undefined) {
      if (faults.stallParts) { faults.stalled++; return; }
      if (faults.cutParts > 0) {
        faults.cutParts--;
        return req.once('data', () => req.socket.destroy());
      }
      if (faults.failParts > 0 || (faults.failKey && key.includes(faults.failKey))) {
        faults.failParts = Math.max(0, faults.failParts - 1);
        return error(res, 500, 'InternalError', 'Armed to fail.');
      }
    }
    return s3(req, res);
  };
  // One request's fault is its own answer, never the end of the store.
  const serve = (req, res) => handle(req, res).catch(e => {
    console.error(e);
    if (!res.headersSent) error(res, 500, 'InternalError', String(e && e.message));
    else res.destroy();
  });
  const listen = (server, portFile) =>
    server.listen(0, '127.0.0.1', () => fs.writeFileSync(portFile, String(server.address().port)));
  if (args.includes('--tls-port-file'))
    listen(https.createServer({ key: fs.readFileSync(option('--key')), cert: fs.readFileSync(option('--cert')) }, serve),
           option('--tls-port-file'));
  listen(http.createServer(serve), option('--port-file'));
}

main().catch(e => { console.error(e); process.exit(1); });
