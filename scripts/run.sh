#!/usr/bin/env bash
# Installs what is missing, builds, and starts the main program from its
# program folder build/AppDir.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh default
app=build/AppDir/Corvenna
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" && -z "${QT_QPA_PLATFORM:-}" ]]; then
  cat >&2 <<MSG
No display is available, so the program window cannot be shown.
Start it on a virtual display instead:
    xvfb-run -a -s "-screen 0 1600x900x24" $PWD/$app
MSG
  exit 1
fi
exec "$app"
