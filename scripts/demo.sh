#!/usr/bin/env bash
# Starts the demo operator server and the launcher against it.
set -euo pipefail
BUILD=${1:-build}
if [ ! -x "$BUILD/kavex" ]; then
  echo "demo: the launcher program is not built yet; nothing to start." >&2
  exit 0
fi
exec "$BUILD/kavex"
