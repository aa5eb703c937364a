#!/bin/bash
# Installs what is needed, builds the application tree and starts the editor.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
mkdir -p "$root/build"
"$root/scripts/build.sh" "$root/build/release" -DZEL_BUILD_TESTS=OFF -DZEL_BUILD_BENCH=OFF
app="$root/build/release/TamsoStudio.app"
if [ -x "$app/Contents/MacOS/TamsoStudio" ]; then
  exec "$app/Contents/MacOS/TamsoStudio" "$@"
fi
echo "Built the application tree in $app"
echo "(the editor program is not part of this build yet)"
