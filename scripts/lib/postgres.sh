# A throwaway PostgreSQL cluster for the tests: initdb into a temporary folder as an unprivileged
# user, listening on loopback only, with citext in every new database. The C.UTF-8 locale makes
# citext compare letters beyond ASCII without regard to case (the C locale folds ASCII only) while
# sorting by code point as before.
# shellcheck shell=bash

pg_bin() {
    local dir
    dir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
    [ -n "$dir" ] || { echo "PostgreSQL is not installed" >&2; return 1; }
    echo "$dir"
}

# Runs a command as the cluster's owner.
as_pg_user() {
    if [ "$(id -u)" -eq 0 ]; then
        runuser -u "$PR_PG_OWNER" -- "$@"
    else
        "$@"
    fi
}

start_postgres() {
    local bin
    bin=$(pg_bin)
    PR_PG_DIR=$(mktemp -d /tmp/pr-pg.XXXXXX)
    if [ "$(id -u)" -eq 0 ]; then
        PR_PG_OWNER=postgres
        id -u "$PR_PG_OWNER" >/dev/null 2>&1 || useradd --system --no-create-home "$PR_PG_OWNER"
        chown "$PR_PG_OWNER" "$PR_PG_DIR"
    else
        PR_PG_OWNER=$(id -un)
    fi
    chmod 700 "$PR_PG_DIR"
    as_pg_user "$bin/initdb" -D "$PR_PG_DIR/data" -U postgres --auth=trust -E UTF8 --locale=C.UTF-8 >"$PR_PG_DIR/initdb.log" 2>&1 ||
        { cat "$PR_PG_DIR/initdb.log" >&2; echo "PostgreSQL: initdb failed" >&2; return 1; }
    local port started=0
    for port in $(seq 55432 55499); do
        if as_pg_user "$bin/pg_ctl" -D "$PR_PG_DIR/data" -l "$PR_PG_DIR/server.log" -w -t 60 start \
            -o "-p $port -k $PR_PG_DIR -c listen_addresses=127.0.0.1 -c max_connections=400 -c fsync=off -c synchronous_commit=off -c full_page_writes=off" \
            >/dev/null 2>&1; then
            started=1
            break
        fi
    done
    if [ "$started" -ne 1 ]; then
        cat "$PR_PG_DIR/server.log" >&2 || true
        echo "PostgreSQL: the test cluster could not start" >&2
        return 1
    fi
    PR_PG_PORT=$port
    "$bin/psql" -h 127.0.0.1 -p "$PR_PG_PORT" -U postgres -d template1 -qc "CREATE EXTENSION IF NOT EXISTS citext" >/dev/null
    export PR_TEST_PG_HOST=127.0.0.1 PR_TEST_PG_PORT=$PR_PG_PORT PR_TEST_PG_USER=postgres
    echo "PostgreSQL test cluster on 127.0.0.1:$PR_PG_PORT"
}

stop_postgres() {
    if [ -n "${PR_PG_DIR:-}" ] && [ -d "$PR_PG_DIR/data" ]; then
        as_pg_user "$(pg_bin)/pg_ctl" -D "$PR_PG_DIR/data" -m immediate stop >/dev/null 2>&1 || true
        rm -rf "$PR_PG_DIR"
    fi
}
