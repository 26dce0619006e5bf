#!/usr/bin/env bash
# Builds Junction for the browser into build/web/ (index.html, junction.js, junction.wasm and the
# content packed as junction.data).
#
# SDL2, Bullet and SQLite are built from Debian's own source packages with emscripten and kept
# under build/web-deps/, so only the first build pays for them. The source packages come through
# a source list of this build's own: the machine's apt configuration is never changed.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

bash scripts/install-deps.sh --web

# JUNCTION_WEB_DEPS puts them elsewhere, e.g. a folder that outlives the clone (a CI machine's cache).
deps="${JUNCTION_WEB_DEPS:-$root/build/web-deps}"
prefix="$deps/prefix"
jobs=${JOBS:-$(($(nproc) < 6 ? $(nproc) : 6))}
mkdir -p "$deps"

# emscripten's optimiser runs on node and needs acorn; Debian's node-acorn lives here, else npm.
if [ -d /usr/share/nodejs/acorn ]; then
  export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
elif ! node -e 'require("acorn")' 2>/dev/null; then
  npm install --prefix "$deps/node" --no-save --no-audit --no-fund acorn >/dev/null
  export NODE_PATH="$deps/node/node_modules${NODE_PATH:+:$NODE_PATH}"
fi

# --- Sources: apt-get source through a deb-src list kept under build/ ---
fetch_sources() {
  local apt="$deps/apt"
  mkdir -p "$apt/lists/partial" "$deps/src"
  local uri
  uri=$(awk '/^URIs:/{print $2; exit}' /etc/apt/sources.list.d/debian.sources 2>/dev/null || true)
  [ -n "$uri" ] || uri=http://deb.debian.org/debian
  local suite
  suite=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")
  printf 'deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] %s %s main\n' "$uri" "$suite" >"$apt/src.list"
  local opts=(-o "Dir::Etc::SourceList=$apt/src.list" -o Dir::Etc::SourceParts=/nonexistent
              -o "Dir::State::Lists=$apt/lists" -o "Dir::Cache=$apt/cache" -o APT::Sandbox::User=root)
  if [ "$(id -u)" -ne 0 ]; then opts+=(-o "APT::Sandbox::User=$(id -un)"); fi
  mkdir -p "$apt/cache/archives/partial"
  apt-get "${opts[@]}" -q update
  (cd "$deps/src" && apt-get "${opts[@]}" -q source libsdl2-dev bullet sqlite3)
}
source_dir() { find "$deps/src" -maxdepth 1 -mindepth 1 -type d -name "$1-*" | sort | tail -1; }
if [ -z "$(source_dir libsdl2)" ] || [ -z "$(source_dir bullet)" ] || [ -z "$(source_dir sqlite3)" ]; then
  fetch_sources
fi

# --- SDL2 (its configure runs emcc for every check: slow once, cached after) ---
if [ ! -f "$prefix/lib/libSDL2.a" ]; then
  echo "Building SDL2 for the browser"
  emcmake cmake -S "$(source_dir libsdl2)" -B "$deps/build/sdl2" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF >"$deps/sdl2.log"
  cmake --build "$deps/build/sdl2" -j "$jobs" >>"$deps/sdl2.log"
  cmake --install "$deps/build/sdl2" >>"$deps/sdl2.log"
fi

# --- Bullet: the three libraries the game uses, and their umbrella headers ---
if [ ! -f "$prefix/lib/libBulletDynamics.a" ]; then
  echo "Building Bullet for the browser"
  src=$(source_dir bullet)
  emcmake cmake -S "$src" -B "$deps/build/bullet" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_BULLET3=OFF -DBUILD_EXTRAS=OFF -DBUILD_CPU_DEMOS=OFF \
    -DBUILD_OPENGL3_DEMOS=OFF -DBUILD_BULLET2_DEMOS=OFF -DBUILD_UNIT_TESTS=OFF -DBUILD_PYBULLET=OFF \
    -DINSTALL_LIBS=ON -DBUILD_SHARED_LIBS=OFF -DUSE_GRAPHICAL_BENCHMARK=OFF >"$deps/bullet.log"
  cmake --build "$deps/build/bullet" -j "$jobs" --target LinearMath BulletCollision BulletDynamics >>"$deps/bullet.log"
  mkdir -p "$prefix/lib" "$prefix/include/bullet"
  for lib in LinearMath BulletCollision BulletDynamics; do
    find "$deps/build/bullet" -name "lib$lib.a" -exec cp {} "$prefix/lib/" \;
  done
  (cd "$src/src" && find LinearMath BulletCollision BulletDynamics -name '*.h' -exec cp --parents {} "$prefix/include/bullet/" \;)
  cp "$src/src/btBulletDynamicsCommon.h" "$src/src/btBulletCollisionCommon.h" "$prefix/include/bullet/"
fi

# --- SQLite: the amalgamation made on the host, compiled with emcc ---
if [ ! -f "$prefix/lib/libsqlite3.a" ]; then
  echo "Building SQLite for the browser"
  rm -rf "$deps/build/sqlite3"
  mkdir -p "$deps/build/sqlite3" "$prefix/include" "$prefix/lib"
  (cd "$deps/build/sqlite3" && "$(source_dir sqlite3)/configure" >"$deps/sqlite3.log" && make sqlite3.c >>"$deps/sqlite3.log")
  emcc -O2 -c "$deps/build/sqlite3/sqlite3.c" -o "$deps/build/sqlite3/sqlite3.o" \
    -DSQLITE_THREADSAFE=0 -DSQLITE_OMIT_LOAD_EXTENSION -DSQLITE_DEFAULT_MEMSTATUS=0
  emar rcs "$prefix/lib/libsqlite3.a" "$deps/build/sqlite3/sqlite3.o"
  cp "$deps/build/sqlite3/sqlite3.h" "$deps/build/sqlite3/sqlite3ext.h" "$prefix/include/"
fi

# --- Header-only libraries: Debian's, beside the others (never all of the host's /usr/include) ---
mkdir -p "$prefix/include"
for dir in glm nlohmann CLI stb; do
  [ -e "$prefix/include/$dir" ] || ln -s "/usr/include/$dir" "$prefix/include/$dir"
done

# --- The game ---
cmake --preset web -DJUNCTION_WEB_PREFIX="$prefix"
cmake --build --preset web -j "$jobs"
echo "Built the page in build/web/: $(du -ch build/web/index.html build/web/junction.* 2>/dev/null | tail -1 | cut -f1)"
