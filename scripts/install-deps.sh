#!/usr/bin/env bash
# Installs the Debian packages Pendrova needs to build, test and run.
# Idempotent: asks apt only for packages that are missing.
# With --fuzz it also installs what `make fuzz` needs (clang with libFuzzer and the sanitizers),
# with --fixtures the tools that remake committed test fixtures.
set -euo pipefail

PACKAGES=(
  cmake ninja-build ccache pkg-config g++
  qtbase5-dev qtdeclarative5-dev libqt5quickwidgets5
  qml-module-qtquick2 qml-module-qtquick-controls qml-module-qtquick-controls2 qml-module-qtquick-layouts
  libqt5svg5-dev qt5-image-formats-plugins
  libzip-dev zlib1g-dev libshp-dev libpng-dev libkissfft-dev libsodium-dev libssl-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-roboto-unhinted fonts-font-awesome proj-data
  xvfb xauth mpv ffmpeg sox zip
)

# Only for `make fuzz`, so a plain build does not pay for them.
FUZZ_PACKAGES=(clang libclang-rt-14-dev)
# Only for remaking the committed overlay fixtures (tests/data/geodata/make-fixtures.sh).
FIXTURE_PACKAGES=(gdal-bin libimage-exiftool-perl)
for arg in "$@"; do
  case "$arg" in
    --fuzz) PACKAGES+=("${FUZZ_PACKAGES[@]}") ;;
    --fixtures) PACKAGES+=("${FIXTURE_PACKAGES[@]}") ;;
  esac
done

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg -s "$p" >/dev/null 2>&1; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing missing packages: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
