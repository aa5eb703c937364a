#!/bin/bash
# Installs the Debian packages the build and the tests need.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
PACKAGES=(
  build-essential cmake pkg-config git
  libgtest-dev libgmock-dev libbenchmark-dev
  uuid-dev libwxgtk3.2-dev libopencv-dev libfftw3-dev opencv-data
  libtiff-dev  # the codec helper takes libtiff's warnings through its handler
  zlib1g-dev  # a codec helper test makes a large PNG a row at a time
  libpango1.0-dev  # the editor measures its font through Pango off the GUI thread
  libgtk-3-dev libx11-dev  # a question is tied to the window that asks it (GDK and Xlib)
  clang libclang-rt-14-dev
  xvfb xauth xdotool x11-apps x11-utils imagemagick locales
  openbox  # window tests that depend on a window manager run under it
  fonts-liberation  # the editor draws in "Arial": Liberation Sans
)
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
# A locale with a decimal comma, so the tests can prove numbers in files
# ignore the process locale.
if ! locale -a 2>/dev/null | grep -qi '^de_DE.utf8$'; then
  localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi
