#!/usr/bin/env bash
# Installs from Debian's packages what the build needs.
#   tools/setup.sh [product|all]
# "product": what the libraries, the helper, the example host and the sample
# certificate store need (the demo).  "all" (the default): that and what the
# tests, their servers, the fuzz target and the benchmarks need.
# Idempotent and non-interactive; run as root (or with sudo available).
set -euo pipefail

mode="${1:-all}"

product_packages=(
  build-essential cmake ninja-build pkg-config
  libjsoncpp-dev libldap-dev
  libgtk-3-dev
  python3 python3-cryptography
)
test_packages=(
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xdotool x11-utils imagemagick
  openssl libssl-dev
  slapd ldap-utils
  binutils iproute2
  clang libclang-rt-14-dev
)

case "$mode" in
  product) packages=("${product_packages[@]}") ;;
  all) packages=("${product_packages[@]}" "${test_packages[@]}") ;;
  *) echo "usage: $0 [product|all]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
# slapd's own package configuration must not ask questions.
echo "slapd slapd/no_configuration boolean true" | $SUDO debconf-set-selections 2>/dev/null || true
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
