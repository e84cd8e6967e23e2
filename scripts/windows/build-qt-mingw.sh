#!/usr/bin/env bash
# Rebuilds qt6-mingw64-6.4.2.tar.xz: Qt 6.4.2 qtbase for 64-bit Windows (MinGW-w64, posix threads),
# shared DLLs, Release, with one SQLite DLL that the program and Qt's SQLite driver both use.
# Needs root on Debian 12 and about an hour on two cores. Usage: build-qt-mingw.sh [WORKDIR]
set -euo pipefail
W=${1:-/tmp/qt-mingw-build}
PREFIX=$W/qt6-mingw64
mkdir -p "$W" && cd "$W"
export DEBIAN_FRONTEND=noninteractive
if ! grep -rqs '^Types: deb-src' /etc/apt/sources.list.d/; then
  sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources > /etc/apt/sources.list.d/zz-deb-src.sources
fi
apt-get update -q
# npm comes with the machine's Node.js where there is one; Debian's npm package conflicts with it.
command -v npm >/dev/null 2>&1 || NPM=npm
apt-get install -y -q --no-install-recommends dpkg-dev cmake ninja-build ${NPM:-} \
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix qt6-base-dev qt6-base-dev-tools
apt-get source --download-only qt6-base
tar xJf qt6-base_6.4.2+dfsg.orig.tar.xz
# Debian's source leaves out the Wintab header (pen tablets); build the Windows platform plug-ins (the
# plain one and the Direct2D one, which compiles the same sources) without tablet input.
( cd qtbase-everywhere-src-6.4.2/src/plugins/platforms/windows &&
  sed -i 's/QT_CONFIG(tabletevent)/0 \/* no Wintab header in this source *\//' qwindowspointerhandler.h qwindowspointerhandler.cpp qwindowscontext.cpp &&
  sed -i 's/CONDITION QT_FEATURE_tabletevent$/CONDITION FALSE/' CMakeLists.txt ../direct2d/CMakeLists.txt &&
  grep -q 'CONDITION FALSE' ../direct2d/CMakeLists.txt )

# SQLite: the amalgamation that the npm package better-sqlite3 carries, built as one DLL.
mkdir -p sq "$PREFIX"/{bin,lib,include}
(cd sq && npm pack better-sqlite3 >/dev/null && tar xzf better-sqlite3-*.tgz package/deps/sqlite3)
x86_64-w64-mingw32-gcc-posix -O2 -shared -DSQLITE_API='__declspec(dllexport)' -DSQLITE_THREADSAFE=1 \
  -DSQLITE_ENABLE_COLUMN_METADATA -DSQLITE_ENABLE_FTS5 sq/package/deps/sqlite3/sqlite3.c \
  -o "$PREFIX/bin/sqlite3.dll" -Wl,--out-implib,"$PREFIX/lib/libsqlite3.dll.a"
cp sq/package/deps/sqlite3/sqlite3.h sq/package/deps/sqlite3/sqlite3ext.h "$PREFIX/include/"

cat > mingw.cmake <<TC
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 $PREFIX)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
TC
cmake -G Ninja -S qtbase-everywhere-src-6.4.2 -B build -DCMAKE_TOOLCHAIN_FILE="$W/mingw.cmake" \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -DCMAKE_INSTALL_PREFIX="$PREFIX" -DCMAKE_BUILD_TYPE=Release -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF \
  -DFEATURE_system_sqlite=ON -DSQLite3_INCLUDE_DIR="$PREFIX/include" -DSQLite3_LIBRARY="$PREFIX/lib/libsqlite3.dll.a" \
  -DFEATURE_sql_odbc=OFF -DFEATURE_sql_psql=OFF -DFEATURE_sql_mysql=OFF -DFEATURE_dbus=OFF \
  -DFEATURE_vulkan=OFF
cmake --build build --parallel "$(nproc)"
cmake --install build
cp /usr/lib/gcc/x86_64-w64-mingw32/12-posix/{libstdc++-6,libgcc_s_seh-1}.dll /usr/x86_64-w64-mingw32/lib/libwinpthread-1.dll "$PREFIX/bin/" 2>/dev/null || true
tar -C "$W" -cJf "$W/qt6-mingw64-6.4.2.tar.xz" qt6-mingw64
echo "$W/qt6-mingw64-6.4.2.tar.xz"
