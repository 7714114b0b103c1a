#!/usr/bin/env bash
# Installs what is missing, builds TOLMAV and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build
if [ -x build/ui/TOLMAV ]; then
  exec build/ui/TOLMAV
fi
echo "tolmav-calc 0.5 10 5:"
exec build/cli/tolmav-calc 0.5 10 5
