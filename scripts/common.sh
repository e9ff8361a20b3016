# Shared by ./play, ./test and ./bench: Debian packages, configuring and building.
# Sourced, not run.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
JOBS="${RUKATO_JOBS:-$(nproc 2>/dev/null || echo 2)}"

# What building and playing the game needs, with the ranking server that
# ./play starts beside it (Boost.Beast, SQLite, nlohmann-json; libpqxx for
# its PostgreSQL store).
BUILD_PACKAGES=(build-essential cmake ninja-build pkg-config libsdl2-dev libx11-dev
  libboost1.81-dev libsqlite3-dev nlohmann-json3-dev libpqxx-dev zlib1g-dev libicu-dev
  libssl-dev)
# What the game in the browser needs on top of that (./play --web): Debian's
# Emscripten, with acorn for its JavaScript tools.
WEB_PACKAGES=(emscripten node-acorn)
# What the test suite needs on top of that; the ranking pages are tested in
# Debian's Chromium, driven from Node.js (tests/browser), and measured with
# wrk beside nginx; the ranking for several machines runs on a private
# PostgreSQL behind HAProxy.
TEST_PACKAGES=("${BUILD_PACKAGES[@]}" libgtest-dev libgmock-dev googletest libbenchmark-dev
  clang-format xvfb xauth xdotool x11-utils openbox imagemagick clang-14 libclang-rt-14-dev
  g++-mingw-w64-x86-64-posix wine wine64 dpkg-dev desktop-file-utils lintian appstream man-db icoutils
  chromium nodejs wrk nginx-light postgresql haproxy curl iproute2 procps "${WEB_PACKAGES[@]}")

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

# npm, unless the installed Node.js brings its own (Debian packages it apart).
ensure_npm() {
  command -v npm >/dev/null 2>&1 || ensure_packages npm
}

# The browser tests' Node.js packages (tests/browser), installed from the
# lock file when they are missing or the lock file has changed.
ensure_browser_packages() {
  ensure_npm
  local dir="$ROOT/tests/browser"
  if [ ! -f "$dir/node_modules/.package-lock.json" ] ||
    ! cmp -s "$dir/package-lock.json" "$dir/node_modules/.installed-lock.json"; then
    (cd "$dir" && npm ci --no-audit --no-fund --loglevel=error)
    cp "$dir/package-lock.json" "$dir/node_modules/.installed-lock.json"
  fi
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

# Configures (once) and builds the game for the browser: build_web_tree DIR
# [CMAKE ARGUMENTS...]. Its ranking address is relative, so that H leads to
# the server that serves the page.
build_web_tree() {
  local dir="$1"
  shift
  build_tree "$dir" -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/toolchains/emscripten.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DRUKATO_PLATFORM=web -DRUKATO_RANKING_BASE_ADDRESS= "$@"
}
