#!/usr/bin/env bash
# The screenshot tour: tools/shots.sh BUILD OUT
# Starts qmserver on a temporary demo database, then lets crmshots log in as an
# administrator and as a restricted user and save PNGs of every screen into OUT.
set -euo pipefail

BUILD="${1:?usage: tools/shots.sh BUILD OUT}"
OUT="${2:?usage: tools/shots.sh BUILD OUT}"
SERVER="$BUILD/server/app/qmserver"
SHOTS="$BUILD/client/shell/crmshots"
for exe in "$SERVER" "$SHOTS"; do
    [[ -x "$exe" ]] || { echo "shots: $exe is not built" >&2; exit 1; }
done

work="$(mktemp -d)"
server_pid=""
cleanup() {
    [[ -n "$server_pid" ]] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

db="sqlite:$work/crm.sqlite"
"$SERVER" init --db "$db" --admin-password 807219 >/dev/null
"$SERVER" demo --db "$db" >/dev/null

# A free port: the server is started on a random high port until one is taken.
port=""
for _ in 1 2 3 4 5; do
    candidate=$((20000 + RANDOM % 30000))
    "$SERVER" serve --listen "127.0.0.1:$candidate" --db "$db" 2>"$work/server.log" &
    server_pid=$!
    for _ in $(seq 100); do
        if curl -fs "http://127.0.0.1:$candidate/health" >/dev/null 2>&1; then
            port=$candidate
            break 2
        fi
        kill -0 "$server_pid" 2>/dev/null || break
        sleep 0.1
    done
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
    server_pid=""
done
if [[ -z "$port" ]]; then
    echo "shots: qmserver did not start:" >&2
    cat "$work/server.log" >&2
    exit 1
fi

mkdir -p "$OUT"
# Administrator, then a salesman whose role holds only the client functions (demo data).
QT_QPA_PLATFORM=offscreen "$SHOTS" --url "http://127.0.0.1:$port/bin" --out "$OUT" \
    --user admin:admin:807219 \
    --user restricted:liuyang:807219
