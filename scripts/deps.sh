#!/usr/bin/env bash
# Installs the Debian packages the build, the game and the tests need, only when one is missing.
# Sourced by play.sh and test.sh; call ff_install_deps with the list to check.

FF_BUILD_PACKAGES=(cmake ninja-build g++ pkg-config libx11-dev libsdl2-dev libsdl2-image-dev libsdl2-mixer-dev
  libsdl2-ttf-dev libtinyxml2-dev libpng-dev nlohmann-json3-dev fonts-freefont-ttf libvorbis-dev librsvg2-bin imagemagick)
FF_TEST_PACKAGES=(libgtest-dev libgmock-dev libbenchmark-dev xvfb xdotool x11-apps x11-xserver-utils
  sox libsox-fmt-all vorbis-tools clang libclang-rt-14-dev valgrind appstream dpkg-dev file
  python3 tiled)
# The browser version (./play.sh --web), and the browser it is tested in.
FF_WEB_PACKAGES=(emscripten node-acorn python3)
FF_WEB_TEST_PACKAGES=(chromium chromium-driver python3-selenium)

ff_install_deps() {
  local missing=()
  local pkg
  for pkg in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$pkg")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing missing packages: ${missing[*]}"
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1; then
      sudo=(sudo)
    else
      echo "These Debian packages are missing and neither root nor sudo is available to install them:" >&2
      echo "  ${missing[*]}" >&2
      echo "Install them as root (apt-get install ${missing[*]}) and run this command again." >&2
      return 1
    fi
  fi
  export DEBIAN_FRONTEND=noninteractive
  if ! "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 update -qq || ! "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}" </dev/null; then
    echo "Could not install: ${missing[*]}. Install them by hand (apt-get install ...) and try again." >&2
    return 1
  fi
}
