#!/usr/bin/env bash
# Installs what the build needs (only when absent), configures, builds and runs the
# whole test suite through CTest. BEMHOM_SANITIZE=1 ./test.sh runs it under
# AddressSanitizer and UndefinedBehaviorSanitizer in build-asan/.
set -euo pipefail
cd "$(dirname "$0")"

missing=()
for pkg in cmake g++ make libgtest-dev librsvg2-bin; do
  dpkg -s "$pkg" >/dev/null 2>&1 || missing+=("$pkg")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q "${missing[@]}"
fi

jobs=$(nproc 2>/dev/null || echo 2)
if [ "${BEMHOM_SANITIZE:-0}" = "1" ]; then
  dir=build-asan
  extra=(-DBEMHOM_SANITIZE=ON)
else
  dir=build-test
  extra=()
fi
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBEMHOM_CHECKED=ON -DBEMHOM_TESTS=ON "${extra[@]}"
cmake --build "$dir" -j"$jobs"
cd "$dir"
ctest --output-on-failure -j"$jobs"
