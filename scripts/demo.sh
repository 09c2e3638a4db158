#!/bin/sh
# Installs, builds and starts the demo workstation. Without a display it starts
# under Xvfb; pass --screenshot FILE to render offscreen and exit.
set -eu
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
export QT_LOGGING_RULES="${QT_LOGGING_RULES:-*.debug=false}"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && ! printf '%s\n' "$@" | grep -q -- '--screenshot'; then
    exec xvfb-run -a -s "-screen 0 1680x1050x24" build/bin/workstation "$@"
fi
exec build/bin/workstation "$@"
