#!/bin/bash
# Installs what is needed, builds the application tree and starts the editor.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
mkdir -p "$root/build"
"$root/scripts/build.sh" "$root/build/release" -DZEL_BUILD_TESTS=OFF -DZEL_BUILD_BENCH=OFF
# Files named here open as documents.
exec "$root/build/release/TamsoStudio.app/Contents/MacOS/TamsoStudio" "$@"
