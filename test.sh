#!/usr/bin/env bash
# Installs what the build needs (only when absent), configures, builds and runs the
# whole test suite through CTest. BEMHOM_SANITIZE=1 ./test.sh runs it under
# AddressSanitizer and UndefinedBehaviorSanitizer in build-asan/.
set -euo pipefail
cd "$(dirname "$0")"

# Required to build and test (slurm-wlm and munge for the test of bemhom-sweep on a
# single-node cluster started by the test itself, iproute2 and procps for its port and
# process checks, nlohmann-json3-dev for the JSON report of bemhom-converge);
# librsvg2-bin (rsvg-convert) only adds the render check of the pictures, which is
# skipped without it.
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
missing=()
for pkg in cmake g++ make libgtest-dev nlohmann-json3-dev slurm-wlm munge iproute2 procps libopenblas-dev liblapack-dev; do
  dpkg -s "$pkg" >/dev/null 2>&1 || missing+=("$pkg")
done
optional=()
dpkg -s librsvg2-bin >/dev/null 2>&1 || optional+=(librsvg2-bin)
if [ ${#missing[@]} -gt 0 ] || [ ${#optional[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]} ${optional[*]}"
  $SUDO apt-get update -q || true
fi
if [ ${#missing[@]} -gt 0 ]; then
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q "${missing[@]}"
fi
if [ ${#optional[@]} -gt 0 ]; then
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q "${optional[@]}" ||
    echo "test.sh: ${optional[*]} could not be installed; the picture render check will be skipped"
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
