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
#
#     scripts/with-postgresql.sh --fill-template <command>
#
# starts that template cluster itself for the command (CTest's
# yeartemplates@postgresql, which fills it with the year databases once per
# run, before any program copies it) and stops it cleanly afterwards, so
# that every copy starts as a cluster that was shut down. Meanwhile no copy
# is taken of it (a lock beside it). Without a template cluster it runs
# nothing: the programs build their own year databases.
set -euo pipefail
OWN=""
FILL=""
case "${1:-}" in
  --own-cluster) OWN=1; shift ;;
  --fill-template) FILL=1; shift ;;
esac
[ "${1:-}" = "--" ] && shift
[ $# -gt 0 ] || { echo "usage: $0 [--own-cluster | --fill-template] [--] command [arguments…]" >&2; exit 2; }

TEMPLATE=""
if [ -n "$OWN$FILL" ]; then
  TEMPLATE=${TAXDESK_TEST_PGTEMPLATE:-}
  if [ -n "$TEMPLATE" ] && [ ! -f "$TEMPLATE/PG_VERSION" ]; then
    echo "with-postgresql: TAXDESK_TEST_PGTEMPLATE ($TEMPLATE) holds no cluster" >&2
    exit 1
  fi
  if [ -n "$FILL" ] && [ -z "$TEMPLATE" ]; then
    echo "with-postgresql: no template cluster to fill (TAXDESK_TEST_PGTEMPLATE is not set): each program builds its own year databases" >&2
    exit 0
  fi
fi
if [ -n "$OWN" ]; then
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

# Starts the cluster in folder $1 at a free port of its own, its log in $2
# and its socket in the folder $3; the port in $started (empty when it did
# not start). Another program may take the port between the look and the
# start, so a failed start tries the next.
start_cluster() {
  started=""
  local port
  for port in $(shuf -i 40000-60000 -n 20); do
    if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
      continue   # something answers there
    fi
    # Test data only: nothing needs to survive a crash of the machine.
    if "${AS[@]}" "$BIN/pg_ctl" -D "$1" -l "$2" -w -t 60 start \
         -o "-p $port -k $3 -c listen_addresses=127.0.0.1 -c fsync=off -c synchronous_commit=off -c full_page_writes=off -c max_connections=200 -c log_checkpoints=off" \
         >/dev/null 2>&1; then
      started=$port
      return
    fi
  done
  echo "with-postgresql: the server did not start:" >&2
  tail -n 30 "$2" >&2 2>/dev/null || true
}

# The template cluster's lock: held by the fill while the cluster runs, and
# shared by the copies taken of it.
TEMPLATE_LOCK=""
[ -n "$TEMPLATE" ] && TEMPLATE_LOCK="$TEMPLATE.lock"

if [ -n "$FILL" ]; then
  OUTER=$(dirname "$TEMPLATE")
  exec 9>>"$TEMPLATE_LOCK"
  flock 9
  FILL_LOG="$OUTER/fill.log"
  CHILD=""
  stop_template() {
    if [ -n "$CHILD" ]; then
      kill -TERM "$CHILD" 2>/dev/null || true
      wait "$CHILD" 2>/dev/null || true
    fi
    # A clean stop: the copies start without a recovery.
    [ -f "$TEMPLATE/postmaster.pid" ] || return 0
    "${AS[@]}" "$BIN/pg_ctl" -D "$TEMPLATE" -m fast -w -t 120 stop >/dev/null 2>&1 \
      || "${AS[@]}" "$BIN/pg_ctl" -D "$TEMPLATE" -m immediate -w stop >/dev/null 2>&1 || true
  }
  trap stop_template EXIT
  trap 'stop_template; exit 130' INT
  trap 'stop_template; exit 143' TERM
  start_cluster "$TEMPLATE" "$FILL_LOG" "$OUTER"
  [ -n "$started" ] || exit 1
  rc=0
  TAXDESK_TEST_PGSERVER="127.0.0.1:$started" TAXDESK_REQUIRE_POSTGRESQL=1 "$@" <&0 &
  CHILD=$!
  wait "$CHILD" || rc=$?
  CHILD=""
  if [ "$rc" -ne 0 ]; then
    echo "with-postgresql: filling the template cluster failed ($rc); the server's last log lines:" >&2
    tail -n 20 "$FILL_LOG" >&2 || true
  fi
  exit "$rc"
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
  # This run's cluster, the template while a fill killed before it could
  # stop it still runs, and the clusters of programs run inside it that
  # were killed before they could stop their own.
  local pid
  for pid in "$DIR"/data/postmaster.pid "$DIR"/template/postmaster.pid "$DIR"/own.*/data/postmaster.pid; do
    [ -f "$pid" ] || continue
    "${AS[@]}" "$BIN/pg_ctl" -D "$(dirname "$pid")" -m immediate -w stop >/dev/null 2>&1 || true
  done
  rm -rf "$DIR"
}
trap stop EXIT
trap 'stop; exit 130' INT
trap 'stop; exit 143' TERM

if [ -n "$TEMPLATE" ]; then
  # The same cluster, and so the same login, as the run around it; never
  # while the fill has it running.
  flock -s "$TEMPLATE_LOCK" cp -a "$TEMPLATE" "$DIR/data"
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

start_cluster "$DIR/data" "$DIR/server.log" "$DIR"
[ -n "$started" ] || exit 1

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
