#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the demo need.
# Idempotent: packages already present are left alone, and the package lists
# are refreshed at most once per run, only when something is missing.
set -euo pipefail

PACKAGES=(
  # build
  cmake g++ pkg-config ninja-build make ccache
  # text conversions (UTF-8, UTF-16 and the players' legacy code page)
  libglib2.0-dev
  # script engine, HTTP, compression, patterns, JSON
  libluajit-5.1-dev libcurl4-openssl-dev zlib1g-dev liblzma-dev libpcre2-dev libsimdjson-dev
  # drawing, images, text
  libcairo2-dev libpango1.0-dev libgdk-pixbuf-2.0-dev fonts-wqy-microhei
  # desktop backend
  libgtk-3-dev libwebkit2gtk-4.1-dev libx11-dev libayatana-appindicator3-dev
  # signatures
  libssl-dev openssl
  # test and demo HTTP servers
  libcpp-httplib-dev
  # tests, benchmarks, fuzzing
  libgtest-dev libgmock-dev libbenchmark-dev clang-14 libclang-rt-14-dev curl jq
  # profiling what the benchmarks measure (perf record / perf report)
  linux-perf
  # desktop tests
  xvfb xauth xdotool dbus dbus-x11 imagemagick iproute2 x11-utils x11-xserver-utils xfwm4
  # opening addresses in the desktop's browser
  xdg-utils
  # Debian packages (make package) and their checks
  dpkg-dev fakeroot file desktop-file-utils lintian appstream
)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all ${#PACKAGES[@]} packages present"
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
