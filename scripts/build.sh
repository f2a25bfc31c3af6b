#!/bin/sh
# The main job: installs what is missing, builds every configuration and puts the products into dist/.
set -eu
cd "$(dirname "$0")/.."
sh scripts/install-deps.sh

jobs=$(nproc 2>/dev/null || echo 2)
for preset in release win64 win32; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  cmake --install "build/$preset" --prefix "dist/$preset" >/dev/null
done

echo
echo "Products in $(pwd)/dist:"
find dist -type f | sort | sed 's/^/  /'
