#!/usr/bin/env bash
# Installs the Debian packages Lumivane builds and tests with.
# Idempotent: asks apt only for what is missing, and says nothing when all is there.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config ccache lld
  libboost-dev libboost-system-dev libboost-filesystem-dev libboost-thread-dev
  libboost-regex-dev libboost-date-time-dev libboost-math-dev libboost-stacktrace-dev
  libcrypto++-dev zlib1g-dev libutfcpp-dev libvigraimpex-dev liblapack-dev
  libpugixml-dev libcli11-dev libgtest-dev libgmock-dev libbenchmark-dev clang-format
  openms-common topp
  libdeflate-dev libxml2-utils
  python3 python3-crcmod
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
