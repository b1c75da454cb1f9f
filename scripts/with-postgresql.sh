#!/usr/bin/env bash
# Runs a command beside a throwaway PostgreSQL server, for the tests of the
# server engine:
#
#     scripts/with-postgresql.sh ctest --test-dir build -L postgresql
#     scripts/with-postgresql.sh bash          # a shell with the server up
#
# The cluster is made from Debian's packages (postgresql) in a temporary
# folder, listens on 127.0.0.1 at a free port of its own (and a socket in
# that folder), and is stopped and removed when the command ends, also when
# it fails or is interrupted; the command's exit code is kept. The server
# refuses to run as root: run as root (CI), it runs as "nobody". The command
# sees TAXDESK_TEST_PGSERVER (host:port), TAXDESK_TEST_PGUSER and
# TAXDESK_TEST_PGPASSWORD (a login with a random password, checked by
# password over TCP) and TAXDESK_REQUIRE_POSTGRESQL=1: with a server at
# hand, a test that cannot use it fails instead of skipping.
set -euo pipefail
[ "${1:-}" = "--" ] && shift
[ $# -gt 0 ] || { echo "usage: $0 [--] command [arguments…]" >&2; exit 2; }

BIN=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1 || true)
if [ -z "$BIN" ] || [ ! -x "$BIN/initdb" ]; then
  echo "with-postgresql: the PostgreSQL server is not installed (Debian package postgresql; scripts/install-deps.sh installs it)" >&2
  exit 1
fi

AS=()
if [ "$(id -u)" -eq 0 ]; then
  # A folder "nobody" can reach whatever TMPDIR says.
  DIR=$(mktemp -d /tmp/taxdesk-pg.XXXXXX)
  chown nobody:nogroup "$DIR"
  AS=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
else
  DIR=$(mktemp -d -t taxdesk-pg.XXXXXX)   # in TMPDIR, else /tmp
fi
chmod 700 "$DIR"

STOPPED=""
CHILD=""
stop() {
  [ -n "$STOPPED" ] && return
  STOPPED=1
  if [ -n "$CHILD" ]; then
    kill -TERM "$CHILD" 2>/dev/null || true
    wait "$CHILD" 2>/dev/null || true
  fi
  if [ -f "$DIR/data/postmaster.pid" ]; then
    "${AS[@]}" "$BIN/pg_ctl" -D "$DIR/data" -m immediate -w stop >/dev/null 2>&1 || true
  fi
  rm -rf "$DIR"
}
trap stop EXIT
trap 'stop; exit 130' INT
trap 'stop; exit 143' TERM

PASSWORD=$(head -c 24 /dev/urandom | base64 | tr -d '/+=')
PWFILE="$DIR/pw"
( umask 077; printf '%s\n' "$PASSWORD" > "$PWFILE" )
[ ${#AS[@]} -gt 0 ] && chown nobody:nogroup "$PWFILE"
if ! "${AS[@]}" "$BIN/initdb" -D "$DIR/data" -U taxdesk --pwfile="$PWFILE" --auth-local=trust \
     --auth-host=scram-sha-256 -E UTF8 --locale=C.UTF-8 >"$DIR/initdb.log" 2>&1; then
  cat "$DIR/initdb.log" >&2
  exit 1
fi
rm -f "$PWFILE"

# A free port of its own; another program may take it between the look and
# the start, so a failed start tries the next.
started=""
for port in $(shuf -i 40000-60000 -n 20); do
  if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
    continue   # something answers there
  fi
  # Test data only: nothing needs to survive a crash of the machine.
  if "${AS[@]}" "$BIN/pg_ctl" -D "$DIR/data" -l "$DIR/server.log" -w -t 60 start \
       -o "-p $port -k $DIR -c listen_addresses=127.0.0.1 -c fsync=off -c synchronous_commit=off -c full_page_writes=off -c max_connections=200 -c log_checkpoints=off" \
       >/dev/null 2>&1; then
    started=$port
    break
  fi
done
if [ -z "$started" ]; then
  echo "with-postgresql: the server did not start:" >&2
  tail -n 30 "$DIR/server.log" >&2 2>/dev/null || true
  exit 1
fi

export TAXDESK_TEST_PGSERVER="127.0.0.1:$started"
export TAXDESK_TEST_PGUSER=taxdesk
export TAXDESK_TEST_PGPASSWORD="$PASSWORD"
export TAXDESK_REQUIRE_POSTGRESQL=1
echo "with-postgresql: a throwaway PostgreSQL server at $TAXDESK_TEST_PGSERVER (login taxdesk)" >&2

# In the background, so that a signal to this script stops the command and
# the server at once (a shell waits for a command in the foreground first).
rc=0
"$@" <&0 &
CHILD=$!
wait "$CHILD" || rc=$?
CHILD=""
if [ "$rc" -ne 0 ] && [ -s "$DIR/server.log" ]; then
  echo "with-postgresql: the command failed ($rc); the server's last log lines:" >&2
  tail -n 20 "$DIR/server.log" >&2 || true
fi
exit "$rc"
