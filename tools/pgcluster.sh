#!/usr/bin/env bash
# A throwaway PostgreSQL cluster for tests and benchmarks.
#
#   pgcluster.sh start STATE_DIR          initdb into a temporary folder, start the server on a
#                                         Unix socket in that folder, create the database
#                                         crm_test; writes STATE_DIR/url and prints the URL
#   pgcluster.sh stop STATE_DIR           stop the server and remove the temporary folder
#   pgcluster.sh server-stop STATE_DIR    stop the server, keep the data (reconnection tests)
#   pgcluster.sh server-start STATE_DIR   start the stopped server again
#
# The cluster trades durability for speed (fsync, synchronous_commit and full_page_writes
# off) and listens on no TCP address at all. Its shared buffers are 64MB, or
# $PGCLUSTER_SHARED_BUFFERS (the benchmarks of large databases give it what a server would). initdb refuses to run as root, so under root
# the server binaries run as the user "postgres" (or "nobody").
set -euo pipefail

die() {
    echo "pgcluster: $*" >&2
    exit 1
}

find_bin_dir() {
    if [[ -n "${PG_BIN_DIR:-}" && -x "$PG_BIN_DIR/initdb" ]]; then
        echo "$PG_BIN_DIR"
        return
    fi
    local d
    for d in /usr/lib/postgresql/*/bin; do
        [[ -x "$d/initdb" ]] && { echo "$d"; return; }
    done
    if command -v initdb >/dev/null 2>&1; then
        dirname "$(command -v initdb)"
        return
    fi
    die "PostgreSQL server binaries (initdb, pg_ctl) were not found in /usr/lib/postgresql/*/bin
or on PATH. Install them with ./crm setup (Debian package: postgresql)."
}

# Runs a server binary as an unprivileged user when we are root.
RUN_AS=()
choose_user() {
    [[ $(id -u) -eq 0 ]] || return 0
    local u
    for u in postgres nobody; do
        if id "$u" >/dev/null 2>&1; then
            if command -v runuser >/dev/null 2>&1; then
                RUN_AS=(runuser -u "$u" --)
            else
                RUN_AS=(setpriv --reuid="$u" --regid="$(id -g "$u")" --clear-groups --)
            fi
            OWNER="$u"
            return
        fi
    done
    die "running as root, but neither the user postgres nor nobody exists to run the server"
}

# A TCP port nobody listens on. The server only uses it to name its socket file, but a
# free one keeps the URL valid should someone turn TCP on.
free_port() {
    local p
    for _ in $(seq 50); do
        p=$((20000 + RANDOM % 40000))
        if ! (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null; then
            echo "$p"
            return
        fi
    done
    die "no free port found"
}

state_get() { cat "$STATE/$1" 2>/dev/null || true; }

pg_ctl_run() {
    local tmp="$1"
    shift
    (cd "$tmp" && "${RUN_AS[@]}" "$BIN/pg_ctl" -D "$tmp/data" "$@")
}

server_start() {
    local tmp port
    tmp="$(state_get tmpdir)"
    port="$(state_get port)"
    [[ -d "$tmp/data" ]] || die "no cluster in $STATE (run start first)"
    pg_ctl_run "$tmp" -w -t 60 -l "$tmp/server.log" \
        -o "-p $port -k $tmp -c listen_addresses=''" start >/dev/null ||
        { cat "$tmp/server.log" >&2 2>/dev/null; die "the server did not start"; }
}

server_stop() {
    local tmp
    tmp="$(state_get tmpdir)"
    [[ -n "$tmp" && -f "$tmp/data/postmaster.pid" ]] || return 0
    pg_ctl_run "$tmp" -w -t 60 -m fast stop >/dev/null 2>&1 ||
        pg_ctl_run "$tmp" -w -m immediate stop >/dev/null 2>&1 || true
}

cluster_remove() {
    server_stop
    local tmp
    tmp="$(state_get tmpdir)"
    # Only ever remove a folder this script made.
    if [[ "$tmp" == */crm-pgcluster.* ]]; then
        rm -rf -- "$tmp"
    fi
    rm -f "$STATE/tmpdir" "$STATE/port" "$STATE/url"
}

cmd_start() {
    mkdir -p "$STATE"
    cluster_remove # a cluster left over by an interrupted run
    local tmp port
    tmp="$(mktemp -d "${TMPDIR:-/tmp}/crm-pgcluster.XXXXXX")"
    port="$(free_port)"
    echo "$tmp" >"$STATE/tmpdir"
    echo "$port" >"$STATE/port"
    # Whatever fails from here on leaves nothing behind.
    trap 'cluster_remove' EXIT
    chmod 700 "$tmp"
    if [[ -n "$OWNER" ]]; then
        chown "$OWNER" "$tmp"
    fi

    (cd "$tmp" && "${RUN_AS[@]}" "$BIN/initdb" -D "$tmp/data" -U postgres -A trust -E UTF8 \
        --locale=C.UTF-8 --no-sync >"$tmp/initdb.log" 2>&1) ||
        { cat "$tmp/initdb.log" >&2; die "initdb failed"; }
    cat >>"$tmp/data/postgresql.conf" <<EOF
fsync = off
synchronous_commit = off
full_page_writes = off
max_connections = 200
shared_buffers = ${PGCLUSTER_SHARED_BUFFERS:-64MB}
log_min_messages = warning
EOF
    server_start
    (cd "$tmp" && "${RUN_AS[@]}" "$BIN/createdb" -h "$tmp" -p "$port" -U postgres crm_test) ||
        die "createdb failed"

    local url="postgresql://postgres@/crm_test?host=$tmp&port=$port"
    echo "$url" >"$STATE/url"
    trap - EXIT
    echo "$url"
}

[[ $# -eq 2 ]] || die "usage: pgcluster.sh start|stop|server-stop|server-start STATE_DIR"
STATE="$(mkdir -p "$2" && cd "$2" && pwd)"
OWNER=""
choose_user
case "$1" in
    start) BIN="$(find_bin_dir)"; cmd_start ;;
    stop) BIN="$(find_bin_dir)"; cluster_remove ;;
    server-stop) BIN="$(find_bin_dir)"; server_stop ;;
    server-start) BIN="$(find_bin_dir)"; server_start ;;
    *) die "unknown command $1" ;;
esac
