#!/usr/bin/env node
// Reads the tests' object store back with a client of its own, the AWS
// SDK's, so that what the export wrote is judged by another reader:
//   read.js ENDPOINT BUCKET get KEY      the object's bytes; exit 3 when there is none
//   read.js ENDPOINT BUCKET list PREFIX  the keys under PREFIX, one a line, from every page
//   read.js ENDPOINT BUCKET uploads      the keys of unfinished multipart uploads
//   read.js ENDPOINT BUCKET faults QUERY arms the store's faults, prints their state
'use strict';
const { S3Client, GetObjectCommand, ListObjectsV2Command, ListMultipartUploadsCommand } = require('@aws-sdk/client-s3');

const [endpoint, bucket, what, arg] = process.argv.slice(2);
const client = new S3Client({
  endpoint, region: 'us-east-1', forcePathStyle: true,
  credentials: { accessKeyId: 'S3RVER', secretAccessKey: 'S3RVER' },
  requestChecksumCalculation: 'WHEN_REQUIRED', responseChecksumValidation: 'WHEN_REQUIRED',
});

async function main() {
  if (what === 'get') {
    try {
      const r = await client.send(new GetObjectCommand({ Bucket: bucket, Key: arg }));
      process.stdout.write(Buffer.from(await r.Body.transformToByteArray()));
    } catch (e) {
      if (e.name === 'NoSuchKey') process.exit(3);
      throw e;
    }
  } else if (what === 'list') {
    // Every page, however few keys the store gives in one.
    let token;
    do {
      const r = await client.send(new ListObjectsV2Command({ Bucket: bucket, Prefix: arg, ContinuationToken: token }));
      for (const o of r.Contents || []) process.stdout.write(o.Key + '\n');
      token = r.IsTruncated ? r.NextContinuationToken : undefined;
    } while (token);
  } else if (what === 'uploads') {
    const r = await client.send(new ListMultipartUploadsCommand({ Bucket: bucket }));
    for (const u of r.Uploads || []) process.stdout.write(u.Key + '\n');
  } else if (what === 'faults') {
    const r = await fetch(`${endpoint}/__faults?${arg || ''}`);
    process.stdout.write(await r.text());
  }
}

main().catch(e => { console.error(e.message || e); process.exit(1); });
