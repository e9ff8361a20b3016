# Shared by ./play, ./test and ./bench: Debian packages, configuring and building.
# Sourced, not run.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
JOBS="${RUKATO_JOBS:-$(nproc 2>/dev/null || echo 2)}"

# What building and playing the game needs.
BUILD_PACKAGES=(build-essential cmake ninja-build pkg-config libsdl2-dev libx11-dev)
# What the game in the browser needs on top of that (./play --web): Debian's
# Emscripten (with acorn for its JavaScript tools) and what the ranking
# server that serves it is built on.
WEB_PACKAGES=(emscripten node-acorn libboost1.81-dev libsqlite3-dev nlohmann-json3-dev zlib1g-dev)
# What the test suite needs on top of that.
TEST_PACKAGES=("${BUILD_PACKAGES[@]}" libgtest-dev libgmock-dev googletest libbenchmark-dev
  clang-format xvfb xauth xdotool x11-utils imagemagick clang-14 libclang-rt-14-dev
  g++-mingw-w64-x86-64-posix wine wine64 dpkg-dev desktop-file-utils "${WEB_PACKAGES[@]}" chromium)

# Installs, with apt-get, those of the given Debian packages that are missing.
ensure_packages() {
  local missing=() package
  for package in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$package")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing Debian packages: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  "${sudo[@]}" apt-get update -qq
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
}

# Configures (once) and builds a tree: build_tree DIR [CMAKE ARGUMENTS...]
build_tree() {
  local dir="$1"
  shift
  if [ ! -f "$dir/CMakeCache.txt" ]; then
    cmake -S "$ROOT" -B "$dir" -G Ninja "$@"
  else
    cmake "$dir" "$@" >/dev/null
  fi
  cmake --build "$dir" --parallel "$JOBS"
}

# Node and npm for the browser tests; a Node installed another way serves.
ensure_node() {
  command -v node >/dev/null && command -v npm >/dev/null && return 0
  ensure_packages nodejs npm
}

# The browser tests' npm packages (tests/browser/package-lock.json), once
# and again whenever the lock file changes.
ensure_browser_test_packages() {
  local folder="$ROOT/tests/browser"
  if [ ! -f "$folder/node_modules/.package-lock.json" ] ||
    [ "$folder/package-lock.json" -nt "$folder/node_modules/.package-lock.json" ]; then
    (cd "$folder" && npm ci --no-audit --no-fund)
  fi
}

# Configures (once) and builds the game for the browser: build_web_tree DIR
# [CMAKE ARGUMENTS...]. Its ranking address is relative, so that H leads to
# the server that serves the page.
build_web_tree() {
  local dir="$1"
  shift
  build_tree "$dir" -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/toolchains/emscripten.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DRUKATO_PLATFORM=web -DRUKATO_RANKING_BASE_ADDRESS= "$@"
}
