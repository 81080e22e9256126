# Throwaway MariaDB servers on loopback, for the tests, the demo and the
# benchmark. Source this file, then call sandbox_start; sandbox_stop_all runs
# on exit. Nothing here touches a system-wide server or /etc/mysql.

SANDBOX_ROOT=""
SANDBOX_PIDS=()

_sandbox_bin() {
  local name
  for name in "$@"; do
    if command -v "$name" >/dev/null 2>&1; then command -v "$name"; return 0; fi
    if [ -x "/usr/sbin/$name" ]; then echo "/usr/sbin/$name"; return 0; fi
  done
  echo "sandbox: none of $* found; run scripts/install-deps" >&2
  return 1
}

# A port on 127.0.0.1 that nothing listens on now.
_sandbox_free_port() {
  local port
  for _ in $(seq 1 50); do
    port=$(( 20000 + RANDOM % 40000 ))
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then echo "$port"; return 0; fi
  done
  return 1
}

sandbox_init() {
  SANDBOX_ROOT=$(mktemp -d /tmp/stavrix-db.XXXXXX)
  trap sandbox_stop_all EXIT
  trap 'exit 130' INT TERM
}

# sandbox_authority NAME : a certificate authority, made once, in
# $SANDBOX_ROOT/NAME.pem (its key beside it); prints the certificate's path.
sandbox_authority() {
  local ca="$SANDBOX_ROOT/$1"
  if [ ! -e "$ca.pem" ]; then
    openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Stavrix sandbox $1" \
      -keyout "$ca-key.pem" -out "$ca.pem" >/dev/null 2>&1 || { echo "sandbox: openssl failed" >&2; return 1; }
  fi
  echo "$ca.pem"
}

# _sandbox_certificate DIR NAME : key.pem and cert.pem in DIR for the host
# NAME (an address or a DNS name), signed by the authority "authority".
_sandbox_certificate() {
  local dir=$1 cn=$2 ca san
  ca=$(sandbox_authority authority) || return 1
  if [[ $cn =~ ^[0-9.]+$ ]]; then san="IP:$cn"; else san="DNS:$cn"; fi
  openssl req -newkey rsa:2048 -nodes -subj "/CN=$cn" -keyout "$dir/key.pem" -out "$dir/req.pem" >/dev/null 2>&1 &&
    openssl x509 -req -in "$dir/req.pem" -CA "$ca" -CAkey "${ca%.pem}-key.pem" -CAcreateserial -days 2 \
      -extfile <(printf 'subjectAltName=%s\n' "$san") -out "$dir/cert.pem" >/dev/null 2>&1 ||
    { echo "sandbox: openssl failed" >&2; return 1; }
}

# sandbox_start NAME [tls [HOST]] : starts a server; sets SANDBOX_PORT and
# SANDBOX_SOCKET. With tls it offers TLS with a certificate for HOST
# (default 127.0.0.1) signed by "sandbox_authority authority". With
# SANDBOX_DETACH=1 the server runs in a session of its own, so that it
# outlives the terminal of a script that leaves it running (sandbox_keep).
sandbox_start() {
  local name=$1 tls=${2:-} cert_host=${3:-127.0.0.1}
  local dir="$SANDBOX_ROOT/$name" installdb server admin
  installdb=$(_sandbox_bin mariadb-install-db mysql_install_db) || return 1
  server=$(_sandbox_bin mariadbd mysqld) || return 1
  admin=$(_sandbox_bin mariadb-admin mysqladmin) || return 1
  # Its own folder for temporary tables: nothing else that cleans /tmp
  # can take one from under a running statement.
  mkdir -p "$dir/tmp"
  local user_opt=()
  [ "$(id -u)" -eq 0 ] && user_opt=(--user=root)
  if ! "$installdb" --no-defaults --datadir="$dir/data" --auth-root-authentication-method=normal \
        --skip-test-db "${user_opt[@]}" >"$dir/install.log" 2>&1; then
    echo "sandbox: could not initialise the data folder:" >&2; cat "$dir/install.log" >&2; return 1
  fi
  local tls_opts=()
  if [ "$tls" = tls ]; then
    _sandbox_certificate "$dir" "$cert_host" || return 1
    tls_opts=(--ssl-cert="$dir/cert.pem" --ssl-key="$dir/key.pem")
  fi
  SANDBOX_SOCKET="$dir/mysqld.sock"
  local attempt pid
  for attempt in 1 2 3 4 5; do
    SANDBOX_PORT=$(_sandbox_free_port) || { echo "sandbox: no free port" >&2; return 1; }
    ${SANDBOX_DETACH:+setsid} "$server" --no-defaults "${user_opt[@]}" --datadir="$dir/data" --tmpdir="$dir/tmp" \
      --socket="$SANDBOX_SOCKET" --port="$SANDBOX_PORT" --bind-address=127.0.0.1 --pid-file="$dir/mysqld.pid" \
      --log-error="$dir/error.log" --skip-name-resolve --character-set-server=utf8mb4 \
      --collation-server=utf8mb4_general_ci --innodb-buffer-pool-size="${SANDBOX_BUFFER_POOL:-256M}" \
      --max-allowed-packet=64M "${tls_opts[@]}" >/dev/null 2>&1 &
    pid=$!
    SANDBOX_PIDS+=("$pid")
    for _ in $(seq 1 300); do
      if "$admin" --no-defaults --socket="$SANDBOX_SOCKET" -uroot ping >/dev/null 2>&1; then
        return 0
      fi
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null
  done
  echo "sandbox: server $name did not start:" >&2; tail -20 "$dir/error.log" >&2
  return 1
}

# sandbox_sql SQL... : runs statements as root over the socket of the last server started.
sandbox_sql() {
  local client
  client=$(_sandbox_bin mariadb mysql) || return 1
  "$client" --no-defaults --default-character-set=utf8mb4 --socket="$SANDBOX_SOCKET" -uroot -e "$*"
}

# sandbox_keep : the servers started so far and their folder stay when the
# script ends; sandbox_stop_kept stops them later.
sandbox_keep() {
  trap - EXIT INT TERM
  SANDBOX_PIDS=()
}

# sandbox_stop_kept ROOT : stops the servers a script kept in ROOT (by
# their pid files) and removes ROOT.
sandbox_stop_kept() {
  local root=$1 file pid
  for file in "$root"/*/mysqld.pid; do
    [ -f "$file" ] || continue
    pid=$(cat "$file")
    kill "$pid" 2>/dev/null || continue
    for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
  done
  rm -rf "$root"
}

sandbox_stop_all() {
  local pid
  for pid in "${SANDBOX_PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${SANDBOX_PIDS[@]}"; do
    for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
  done
  SANDBOX_PIDS=()
  [ -n "$SANDBOX_ROOT" ] && rm -rf "$SANDBOX_ROOT"
  SANDBOX_ROOT=""
}
