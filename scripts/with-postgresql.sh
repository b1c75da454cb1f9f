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
#
#     scripts/with-postgresql.sh --own-cluster <test program>
#
# is how CTest runs each test program's server variant ("<name>@postgresql"):
# the program gets a cluster of its own, so that the server variants of
# several programs run side by side although a server's database names are
# the whole cluster's (the year databases' names are fixed). Its cluster is
# a copy of one made, never started, by the with-postgresql.sh around it
# (TAXDESK_TEST_PGTEMPLATE, a second instead of a fresh cluster's ten), with
# the same login; without one around it the cluster is made afresh. Where a
# server of one's own is named instead (TAXDESK_TEST_PGSERVER without a
# template), the programs take turns on it (a lock per server); where no
# server is named and none is installed, the program runs as it is and
# skips its server variant.
set -euo pipefail
OWN=""
if [ "${1:-}" = "--own-cluster" ]; then
  OWN=1
  shift
fi
[ "${1:-}" = "--" ] && shift
[ $# -gt 0 ] || { echo "usage: $0 [--own-cluster] [--] command [arguments…]" >&2; exit 2; }

TEMPLATE=""
if [ -n "$OWN" ]; then
  TEMPLATE=${TAXDESK_TEST_PGTEMPLATE:-}
  if [ -n "$TEMPLATE" ] && [ ! -f "$TEMPLATE/PG_VERSION" ]; then
    echo "with-postgresql: TAXDESK_TEST_PGTEMPLATE ($TEMPLATE) holds no cluster" >&2
    exit 1
  fi
  if [ -z "$TEMPLATE" ] && [ -n "${TAXDESK_TEST_PGSERVER:-}" ]; then
    # One server for every program: one program at a time on it.
    LOCK="${TMPDIR:-/tmp}/taxdesk-pg-$(id -u)-${TAXDESK_TEST_PGSERVER//[^A-Za-z0-9.]/_}.lock"
    exec flock "$LOCK" "$@"
  fi
fi

BIN=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1 || true)
if [ -z "$TEMPLATE" ] && { [ -z "$BIN" ] || [ ! -x "$BIN/initdb" ]; }; then
  if [ -n "$OWN" ]; then
    exec "$@"   # no server: the program's server variant skips
  fi
  echo "with-postgresql: the PostgreSQL server is not installed (Debian package postgresql; scripts/install-deps.sh installs it)" >&2
  exit 1
fi
if [ -n "$TEMPLATE" ]; then
  BIN=$(ls -d "/usr/lib/postgresql/$(cat "$TEMPLATE/PG_VERSION")/bin")
fi

AS=()
if [ "$(id -u)" -eq 0 ]; then
  AS=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi
if [ -n "$TEMPLATE" ]; then
  # Beside the template, in the folder of the run around it, which stops
  # and removes whatever a program killed at its time-out left there.
  DIR=$(mktemp -d "$(dirname "$TEMPLATE")/own.XXXXXX")
elif [ ${#AS[@]} -gt 0 ]; then
  # A folder "nobody" can reach whatever TMPDIR says.
  DIR=$(mktemp -d /tmp/taxdesk-pg.XXXXXX)
else
  DIR=$(mktemp -d -t taxdesk-pg.XXXXXX)   # in TMPDIR, else /tmp
fi
[ ${#AS[@]} -gt 0 ] && chown nobody:nogroup "$DIR"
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
  # This run's cluster, and those of programs run inside it that were
  # killed before they could stop their own.
  local pid
  for pid in "$DIR"/data/postmaster.pid "$DIR"/own.*/data/postmaster.pid; do
    [ -f "$pid" ] || continue
    "${AS[@]}" "$BIN/pg_ctl" -D "$(dirname "$pid")" -m immediate -w stop >/dev/null 2>&1 || true
  done
  rm -rf "$DIR"
}
trap stop EXIT
trap 'stop; exit 130' INT
trap 'stop; exit 143' TERM

if [ -n "$TEMPLATE" ]; then
  # The same cluster, and so the same login, as the run around it.
  cp -a "$TEMPLATE" "$DIR/data"
  PASSWORD=$TAXDESK_TEST_PGPASSWORD
else
  PASSWORD=$(head -c 24 /dev/urandom | base64 | tr -d '/+=')
  PWFILE="$DIR/pw"
  ( umask 077; printf '%s\n' "$PASSWORD" > "$PWFILE" )
  [ ${#AS[@]} -gt 0 ] && chown nobody:nogroup "$PWFILE"
  # The cluster is made once, and never started, where the programs' own
  # clusters are copied from; this run's server is one more copy.
  made="$DIR/data"
  [ -z "$OWN" ] && made="$DIR/template"
  if ! "${AS[@]}" "$BIN/initdb" -D "$made" -U taxdesk --pwfile="$PWFILE" --auth-local=trust \
       --auth-host=scram-sha-256 -E UTF8 --locale=C.UTF-8 >"$DIR/initdb.log" 2>&1; then
    cat "$DIR/initdb.log" >&2
    exit 1
  fi
  rm -f "$PWFILE"
  if [ -z "$OWN" ]; then
    cp -a "$DIR/template" "$DIR/data"
    export TAXDESK_TEST_PGTEMPLATE="$DIR/template"
  fi
fi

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
if [ -n "$OWN" ]; then
  echo "with-postgresql: a PostgreSQL cluster of this program's own at $TAXDESK_TEST_PGSERVER" >&2
else
  echo "with-postgresql: a throwaway PostgreSQL server at $TAXDESK_TEST_PGSERVER (login taxdesk)" >&2
fi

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
