#!/bin/sh
# A PostgreSQL server of its own for desks on this machine, for the workstation's --db.
#
#   scripts/pgdesk.sh start        initialise it (the first time) and start it
#   scripts/pgdesk.sh desk ARGS... a desk on it: scripts/demo.sh --db ADDRESS ARGS...
#   scripts/pgdesk.sh url          the address for --db
#   scripts/pgdesk.sh status | stop
#
# It listens on 127.0.0.1 only (port PGDESK_PORT, default 54329) and asks for a password: one
# made at random on the first start, kept in PGDESK_HOME/pgpass (default
# ~/.local/share/workstation/pgdesk), readable by you alone; the desks find it through
# PGPASSFILE, so it never appears on a command line. Works as a normal user and as root
# (PostgreSQL refuses to run as root: the server then runs as the postgres user, with its data
# in /var/lib/postgresql/workstation-desk). No sudo needed.
set -eu
cd "$(dirname "$0")/.."

home="${PGDESK_HOME:-${XDG_DATA_HOME:-$HOME/.local/share}/workstation/pgdesk}"
port="${PGDESK_PORT:-54329}"
user=desk
database=desk

if [ "$(id -u)" = 0 ]; then
    data="${PGDESK_DATA:-/var/lib/postgresql/workstation-desk}"
    as_server() { runuser -u postgres -- "$@"; }
else
    data="${PGDESK_DATA:-$home/data}"
    as_server() { "$@"; }
fi

# initdb and pg_ctl: on the PATH, or Debian's newest version folder
bin=""
if command -v initdb >/dev/null 2>&1 && command -v pg_ctl >/dev/null 2>&1; then
    bin="$(dirname "$(command -v initdb)")"
else
    for d in $(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V); do
        [ -x "$d/initdb" ] && bin="$d"
    done
fi

need_server() {
    if [ -z "$bin" ]; then
        echo "pgdesk: no PostgreSQL server found (initdb); scripts/setup.sh installs it" >&2
        exit 1
    fi
}

address() {
    echo "postgresql://$user@127.0.0.1:$port/$database"
}

running() {
    [ -f "$data/postmaster.pid" ] && as_server "$bin/pg_ctl" status -D "$data" >/dev/null 2>&1
}

init() {
    mkdir -p "$home"
    chmod 700 "$home"
    old_umask="$(umask)"
    umask 077
    password="$(head -c 24 /dev/urandom | od -An -tx1 | tr -d ' \n')"
    pwfile="$(mktemp)"
    printf '%s\n' "$password" >"$pwfile"
    mkdir -p "$data"
    if [ "$(id -u)" = 0 ]; then
        chown postgres:postgres "$data" "$pwfile"
    fi
    as_server "$bin/initdb" -D "$data" -U "$user" --pwfile="$pwfile" --auth=scram-sha-256 \
        -E UTF8 --locale=C >"$home/initdb.log" 2>&1 || {
        rm -f "$pwfile"
        echo "pgdesk: initdb failed, see $home/initdb.log" >&2
        exit 1
    }
    rm -f "$pwfile"
    printf '127.0.0.1:*:*:%s:%s\n' "$user" "$password" >"$home/pgpass"
    chmod 600 "$home/pgpass"
    umask "$old_umask"
}

start() {
    need_server
    if [ ! -f "$data/PG_VERSION" ]; then
        init
    fi
    if ! running; then
        as_server "$bin/pg_ctl" start -w -t 60 -D "$data" -l "$data/server.log" \
            -o "-p $port -k $data -c listen_addresses=127.0.0.1" >/dev/null || {
            echo "pgdesk: the server did not start, see $data/server.log" >&2
            exit 1
        }
    fi
    # the desks' database, unless an earlier start made it
    createdb="$bin/createdb"
    [ -x "$createdb" ] || createdb="createdb"
    if ! out="$(PGPASSFILE="$home/pgpass" "$createdb" -h 127.0.0.1 -p "$port" -U "$user" "$database" 2>&1)"; then
        case "$out" in
        *"already exists"*) ;;
        *)
            echo "pgdesk: $out" >&2
            exit 1
            ;;
        esac
    fi
    echo "pgdesk: running on 127.0.0.1:$port, data in $data"
    echo "pgdesk: desks: scripts/pgdesk.sh desk [--reset] [--mode N]...   (--db $(address))"
}

case "${1:-}" in
start)
    start
    ;;
stop)
    need_server
    if running; then
        as_server "$bin/pg_ctl" stop -w -D "$data" -m fast >/dev/null
    fi
    echo "pgdesk: stopped"
    ;;
status)
    need_server
    if running; then echo "pgdesk: running on 127.0.0.1:$port"; else echo "pgdesk: not running"; exit 3; fi
    ;;
url)
    address
    ;;
desk)
    shift
    if [ ! -f "$home/pgpass" ]; then
        echo "pgdesk: no server yet: scripts/pgdesk.sh start" >&2
        exit 1
    fi
    PGPASSFILE="$home/pgpass" exec scripts/demo.sh --db "$(address)" "$@"
    ;;
*)
    sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//'
    exit 2
    ;;
esac
