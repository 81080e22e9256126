# A throwaway S3 protocol store on 127.0.0.1 for the tests: s3rver with a
# signature check in front (tests/support/objectstore/store.js), its objects
# in a temporary folder. Source this file after sandbox-server.sh and call
# sandbox_init first: the store is stopped with the servers, on exit too.

# object_store_start BUCKET : starts the store with BUCKET made; sets
# OBJECT_STORE_PORT, OBJECT_STORE_TLS_PORT (the same objects over HTTPS, its
# certificate for 127.0.0.1 signed by "sandbox_authority authority") and
# OBJECT_STORE_DIR (its objects).
object_store_start() {
  local bucket=$1 tools pid
  tools=$(cd "$(dirname "${BASH_SOURCE[0]}")/../tests/support/objectstore" && pwd)
  command -v node >/dev/null 2>&1 || { echo "object store: no node; run scripts/install-test-readers" >&2; return 1; }
  OBJECT_STORE_DIR="$SANDBOX_ROOT/objects"
  mkdir -p "$OBJECT_STORE_DIR"
  _sandbox_certificate "$OBJECT_STORE_DIR" 127.0.0.1 || return 1
  rm -f "$SANDBOX_ROOT/objects.port" "$SANDBOX_ROOT/objects-tls.port"
  node "$tools/store.js" --dir "$OBJECT_STORE_DIR/data" --port-file "$SANDBOX_ROOT/objects.port" \
    --tls-port-file "$SANDBOX_ROOT/objects-tls.port" --key "$OBJECT_STORE_DIR/key.pem" \
    --cert "$OBJECT_STORE_DIR/cert.pem" --bucket "$bucket" >"$OBJECT_STORE_DIR/store.log" 2>&1 &
  pid=$!
  SANDBOX_PIDS+=("$pid")
  for _ in $(seq 1 300); do
    if [ -s "$SANDBOX_ROOT/objects.port" ] && [ -s "$SANDBOX_ROOT/objects-tls.port" ]; then
      OBJECT_STORE_PORT=$(cat "$SANDBOX_ROOT/objects.port")
      OBJECT_STORE_TLS_PORT=$(cat "$SANDBOX_ROOT/objects-tls.port")
      return 0
    fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "object store: did not start:" >&2; tail -20 "$OBJECT_STORE_DIR/store.log" >&2
  return 1
}
