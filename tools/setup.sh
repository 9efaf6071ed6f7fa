#!/usr/bin/env bash
# Installs everything the build, the tests, the fixtures and the benchmarks
# need, from Debian's packages.  Idempotent and non-interactive; run as root
# (or with sudo available).
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  libjsoncpp-dev libldap-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libgtk-3-dev xvfb xdotool x11-utils imagemagick
  openssl libssl-dev python3 python3-cryptography
  slapd ldap-utils
  binutils iproute2
  clang libclang-rt-14-dev
)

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
