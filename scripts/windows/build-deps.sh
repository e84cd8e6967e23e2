#!/usr/bin/env bash
# Builds the Windows (MinGW-w64) libraries the program needs besides Qt, from
# Debian's source packages, as static libraries with pkg-config files:
# libqrencode 4.1.1 and minizip (zlib's contrib/minizip, zlib from
# libz-mingw-w64-dev). minizip takes file names as UTF-8 and opens them with
# the wide functions, so Persian paths work.
# Usage: build-deps.sh [PREFIX]   (default /var/cache/sarvinak/deps-mingw64)
# Does nothing when PREFIX was made by this same recipe.
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
PREFIX=${1:-/var/cache/sarvinak/deps-mingw64}
stamp=$(cat "$0" "$HERE"/win32io/{win32io.h,win32io.c} "$HERE/mingw64.cmake" | sha256sum | cut -c1-16)
[ "$(cat "$PREFIX/.recipe" 2>/dev/null)" = "$stamp" ] && exit 0
SRC=$PREFIX-src
CC=x86_64-w64-mingw32-gcc-posix
AR=x86_64-w64-mingw32-ar
CFLAGS=(-O2 -DNDEBUG)
export DEBIAN_FRONTEND=noninteractive

need=()
for p in dpkg-dev cmake ninja-build pkg-config gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix libz-mingw-w64-dev; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || need+=("$p")
done
if [ ${#need[@]} -gt 0 ]; then
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${need[@]}"
fi
if ! grep -rqs '^Types: deb-src' /etc/apt/sources.list.d/ && ! grep -qs '^deb-src' /etc/apt/sources.list; then
  sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources > /etc/apt/sources.list.d/zz-deb-src.sources
  apt-get update -q
fi

rm -rf "$PREFIX" "$SRC"
mkdir -p "$PREFIX"/{include/minizip,lib/pkgconfig} "$SRC"
cd "$SRC"
# The original tarballs are enough; a missing Debian part (patch tarball, or a
# security update's files) is not fatal, so each is asked for on its own.
fetch() {
  apt-get source --download-only "$1" >/dev/null 2>&1 || true
  ls $2 >/dev/null 2>&1 || { [ -n "${3:-}" ] && apt-get source --download-only "$3" >/dev/null 2>&1 || true; }
  ls $2 >/dev/null 2>&1 || { echo "source of $1 not found" >&2; exit 1; }
}
fetch qrencode 'qrencode_4.1.1.orig.tar.*'
fetch zlib 'zlib_1.2.13*.orig.tar.*' zlib=1:1.2.13.dfsg-1
tar xf qrencode_4.1.1.orig.tar.*
tar xf zlib_1.2.13*.orig.tar.* --wildcards '*/contrib/minizip/*'

# The UTF-8 file opener.
$CC "${CFLAGS[@]}" -c "$HERE/win32io/win32io.c" -o win32io.o
$AR rcs "$PREFIX/lib/libwin32io.a" win32io.o
cp "$HERE/win32io/win32io.h" "$PREFIX/include/"

# libqrencode: its own CMake build, library only.
cmake -S qrencode-4.1.1 -B qrencode-build -G Ninja -DCMAKE_TOOLCHAIN_FILE="$HERE/mingw64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$PREFIX" -DWITH_TOOLS=NO -DWITHOUT_PNG=YES \
  -DBUILD_SHARED_LIBS=NO >/dev/null
cmake --build qrencode-build -j2 >/dev/null
cmake --install qrencode-build >/dev/null

# minizip over the MinGW zlib.
( cd zlib-1.2.13*/contrib/minizip
  sed -i 's/fopen64(filename, mode)/win32io_fopen_utf8(filename, mode)/' ioapi.c
  grep -q win32io_fopen_utf8 ioapi.c
  for f in ioapi unzip zip; do
    $CC "${CFLAGS[@]}" -include "$PREFIX/include/win32io.h" -c $f.c -o $f.o
  done
  # zlib's objects go into the same archive: a library path in pkg-config's
  # Libs ends up ahead of the objects on CMake's link line.
  mkdir zobj && (cd zobj && $AR x /usr/x86_64-w64-mingw32/lib/libz.a)
  $AR rcs "$PREFIX/lib/libminizip.a" ioapi.o unzip.o zip.o zobj/*.o
  cp ioapi.h unzip.h zip.h "$PREFIX/include/minizip/" )

pc() {  # name version cflags libs
  cat > "$PREFIX/lib/pkgconfig/$1.pc" <<PC
prefix=$PREFIX
Name: $1
Description: $1 for MinGW-w64
Version: $2
Cflags: $3
Libs: $4
PC
}
pc minizip 1.2.13 "-I$PREFIX/include -I$PREFIX/include/minizip" "-L$PREFIX/lib -lminizip -lwin32io"
sed -i "s|^Libs:.*|Libs: -L$PREFIX/lib -lqrencode|" "$PREFIX/lib/pkgconfig/libqrencode.pc"
echo "$stamp" > "$PREFIX/.recipe"
echo "$PREFIX"
