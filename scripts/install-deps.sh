#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only those that are missing; given
# package names, those instead (for the set-ups of bench/ that need more).
# Runs without standard input (CI gives none) and uses sudo when not root.
set -euo pipefail

build_packages=(
  build-essential cmake ninja-build pkg-config lld libgtest-dev
  libwebkit2gtk-4.1-dev libcurl4-openssl-dev libssl-dev nlohmann-json3-dev libpcre2-dev libasio-dev
  libpoppler-cpp-dev libmobi-dev libgsf-1-dev libxml2-dev zlib1g-dev libbz2-dev liblzma-dev libzstd-dev
  libbrotli-dev libcpp-httplib-dev libarchive-dev brotli libicu-dev
)
test_packages=(
  xvfb xauth x11-utils webkit2gtk-driver imagemagick xdotool xclip openbox wmctrl chromium
  p7zip-full qpdf poppler-utils fonts-wqy-microhei python3 ripgrep
  python3-docx python3-openpyxl python3-xlwt python3-odf
)
# The fonts the pages' font stacks name: Latin text in Noto Sans (DejaVu Sans behind it), CJK text
# in Noto Sans CJK.
font_packages=(fonts-noto-core fonts-noto-cjk fonts-dejavu-core)
# Peers the benchmarks in bench/ measure against.
bench_packages=(pandoc)

wanted=("${build_packages[@]}" "${test_packages[@]}" "${font_packages[@]}" "${bench_packages[@]}")
if [ $# -gt 0 ]; then
  wanted=("$@")
fi
missing=()
for pkg in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$pkg")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo -n)
fi

echo "Installing Debian packages: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}" </dev/null
