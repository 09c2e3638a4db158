#!/bin/sh
# A PostgreSQL server of its own for desks on this machine, for the workstation's --db.
#
#   scripts/pgdesk.sh start        initialise it (the first time) and start it
#   scripts/pgdesk.sh desk ARGS... a desk on it: scripts/demo.sh --db ADDRESS ARGS...
#                                  (--user NAME: the desk signs in under the role NAME)
#   scripts/pgdesk.sh adduser NAME a login role for the desk user NAME, after the first desk
#                                  made the book; it shares the server's password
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
    echo "postgresql://${1:-$user}@127.0.0.1:$port/$database"
}

valid_role() {
    case "$1" in
    "" | *[!a-z0-9_]*) echo "pgdesk: a role name is made of a-z, 0-9 and _" >&2; exit 2 ;;
    esac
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
adduser)
    name="${2:-}"
    valid_role "$name"
    if [ ! -f "$home/pgpass" ]; then
        echo "pgdesk: no server yet: scripts/pgdesk.sh start" >&2
        exit 1
    fi
    password="$(sed -n "s/^127\.0\.0\.1:\*:\*:$user://p" "$home/pgpass" | head -n 1)"
    psql="$bin/psql"
    [ -x "$psql" ] || psql="psql"
    # the role may read and change the book but not rewrite the audit trail; it may run the
    # book's "create if missing" statements, which need the schema's CREATE right
    PGPASSFILE="$home/pgpass" "$psql" -q -h 127.0.0.1 -p "$port" -U "$user" -d "$database" -v ON_ERROR_STOP=1 \
        -v name="$name" -v pw="$password" <<'SQL'
SELECT format('CREATE ROLE %I LOGIN PASSWORD %L', :'name', :'pw')
 WHERE NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = :'name') \gexec
GRANT CREATE, USAGE ON SCHEMA public TO :"name";
GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA public TO :"name";
GRANT USAGE, SELECT, UPDATE ON ALL SEQUENCES IN SCHEMA public TO :"name";
REVOKE UPDATE, DELETE, TRUNCATE ON book_audit FROM :"name";
SQL
    grep -q "^127\.0\.0\.1:\*:\*:$name:" "$home/pgpass" ||
        printf '127.0.0.1:*:*:%s:%s\n' "$name" "$password" >>"$home/pgpass"
    echo "pgdesk: role $name ready: scripts/pgdesk.sh desk --user $name ..."
    ;;
desk)
    shift
    if [ ! -f "$home/pgpass" ]; then
        echo "pgdesk: no server yet: scripts/pgdesk.sh start" >&2
        exit 1
    fi
    role="$user"
    prev=""
    for a in "$@"; do
        [ "$prev" = "--user" ] && role="$a"
        prev="$a"
    done
    valid_role "$role"
    PGPASSFILE="$home/pgpass" exec scripts/demo.sh --db "$(address "$role")" "$@"
    ;;
*)
    sed -n '2,17p' "$0" | sed 's/^# \{0,1\}//'
    exit 2
    ;;
esac
