#!/usr/bin/env bash
# Cross-builds Sarvinak for 64-bit Windows: sarvinak.exe, sarvinak-cli.exe and
# the tests in build-windows/, the portable folder dist/Sarvinak-win64/ with
# every DLL, Qt plug-in, translation and fallback font it loads, its zip
# dist/Sarvinak-win64.zip and the installer dist/Sarvinak-setup.exe.
#
# Qt for MinGW is taken, in this order, from $SARVINAK_MINGW_QT, an unpacked
# copy in the cache folder, the archive qt6-mingw64-6.4.2.tar.xz in
# ../shared/windows/ (unpacked into the cache), or the result of
# build-qt-mingw.sh in the cache; the other Windows libraries are built once by
# build-deps.sh into the cache. Writes only here, in build-windows/, dist/ and
# the cache folder ($SARVINAK_CACHE, default /var/cache/sarvinak).
# Exit status 3: no Qt for MinGW at hand (build-qt-mingw.sh makes it).
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$HERE/../.." && pwd)
CACHE=${SARVINAK_CACHE:-/var/cache/sarvinak}
SHARED=${SARVINAK_SHARED:-$ROOT/../shared/windows}
# A git worktree elsewhere: the folder beside the main checkout.
if [ -z "${SARVINAK_SHARED:-}" ] && [ ! -d "$SHARED" ] &&
  common=$(git -C "$ROOT" rev-parse --path-format=absolute --git-common-dir 2>/dev/null); then
  SHARED=$(dirname "$common")/../shared/windows
fi
BUILD=$ROOT/build-windows
DIST=$ROOT/dist
APP=$DIST/Sarvinak-win64
start=$(date +%s)

# Qt for MinGW.
# (the MinGW runtime DLLs are the last thing build-qt-mingw.sh puts in: a complete copy)
qt_ok() { [ -f "$1/lib/cmake/Qt6/Qt6Config.cmake" ] && [ -f "$1/bin/sqlite3.dll" ] && [ -f "$1/bin/libstdc++-6.dll" ]; }
QT=${SARVINAK_MINGW_QT:-}
if [ -z "$QT" ]; then
  if qt_ok "$CACHE/qt6-mingw64"; then
    QT=$CACHE/qt6-mingw64
  elif [ -f "$SHARED/qt6-mingw64-6.4.2.tar.xz" ]; then
    echo "باز کردن Qt ویندوز از $SHARED"
    mkdir -p "$CACHE" && tar -C "$CACHE" -xJf "$SHARED/qt6-mingw64-6.4.2.tar.xz"
    QT=$CACHE/qt6-mingw64
  elif qt_ok "$CACHE/qtbuild/qt6-mingw64"; then
    QT=$CACHE/qtbuild/qt6-mingw64
  fi
fi
if [ -z "$QT" ] || ! qt_ok "$QT"; then
  echo "Qt for MinGW not found; make it once with: scripts/windows/build-qt-mingw.sh $CACHE/qtbuild" >&2
  exit 3
fi
export SARVINAK_MINGW_QT=$QT

export DEBIAN_FRONTEND=noninteractive
need=()
for p in cmake ninja-build pkg-config zip g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix \
  libz-mingw-w64-dev qt6-base-dev-tools qt6-translations-l10n googletest nsis fonts-farsiweb fonts-noto-core \
  wine64 poppler-utils zbar-tools python3-xlrd python3-xlwt; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || need+=("$p")
done
if [ ${#need[@]} -gt 0 ]; then
  echo "نصب بسته‌های لازم: ${need[*]}"
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${need[@]}"
fi


# libqrencode, minizip: rebuilt when their recipe changes.
DEPS=${SARVINAK_MINGW_DEPS:-$CACHE/deps-mingw64}
bash "$HERE/build-deps.sh" "$DEPS"
export SARVINAK_MINGW_DEPS=$DEPS

cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$HERE/mingw64.cmake" -DCMAKE_BUILD_TYPE=Release \
  -DSARVINAK_BENCH=OFF -DSARVINAK_TESTS="${SARVINAK_WINDOWS_TESTS:-ON}" >/dev/null
cmake --build "$BUILD" -j"${JOBS:-2}"
printf 'export SARVINAK_MINGW_QT=%q SARVINAK_MINGW_DEPS=%q\n' "$QT" "$DEPS" > "$BUILD/windows-env.sh"

# The portable folder.
rm -rf "$APP" "$DIST/Sarvinak-win64.zip" "$DIST/Sarvinak-setup.exe"
mkdir -p "$APP"/{platforms,styles,imageformats,sqldrivers,printsupport,translations,fonts}
# sarvinak.exe is the small starter that answers on Windows older than 10
# (src/programs/sarvinak-launcher); the Qt program beside it is sarvinak-app.exe.
cp "$BUILD/sarvinak-launcher.exe" "$APP/sarvinak.exe"
cp "$BUILD/sarvinak.exe" "$APP/sarvinak-app.exe"
for exe in "$BUILD"/sarvinak-*.exe; do
  [ "$exe" = "$BUILD/sarvinak-launcher.exe" ] || cp "$exe" "$APP/"
done
cp "$QT"/plugins/platforms/{qwindows,qoffscreen}.dll "$APP/platforms/"
cp "$QT"/plugins/styles/*.dll "$APP/styles/" 2>/dev/null || true
cp "$QT"/plugins/imageformats/*.dll "$APP/imageformats/"
cp "$QT"/plugins/sqldrivers/qsqlite.dll "$APP/sqldrivers/"
cp "$QT"/plugins/printsupport/*.dll "$APP/printsupport/" 2>/dev/null || true
rmdir --ignore-fail-on-non-empty "$APP"/{styles,printsupport}
cp /usr/share/qt6/translations/qtbase_fa.qm "$APP/translations/"
printf '[Paths]\nPrefix = .\nPlugins = .\nTranslations = translations\n' > "$APP/qt.conf"
cp /usr/share/fonts/truetype/farsiweb/{nazli,nazlib,titr}.ttf \
  /usr/share/fonts/truetype/noto/Noto{Naskh,Sans}Arabic-{Regular,Bold}.ttf "$APP/fonts/"
cp /usr/share/doc/fonts-farsiweb/copyright "$APP/fonts/farsiweb-copyright.txt"
cp /usr/share/doc/fonts-noto-core/copyright "$APP/fonts/noto-copyright.txt"

# Every DLL the programs and plug-ins load, found by their import tables.
GCCDIR=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-file-name=libstdc++-6.dll)")
SEARCH=("$QT/bin" "$GCCDIR" /usr/x86_64-w64-mingw32/lib)
queue=("$APP"/*.exe "$APP"/*/*.dll)
declare -A seen=()
while [ ${#queue[@]} -gt 0 ]; do
  f=${queue[0]}
  queue=("${queue[@]:1}")
  for dll in $(x86_64-w64-mingw32-objdump -p "$f" | sed -n 's/^\s*DLL Name: //p'); do
    key=${dll,,}
    [ -n "${seen[$key]:-}" ] && continue
    seen[$key]=1
    for d in "${SEARCH[@]}"; do
      if [ -f "$d/$dll" ]; then
        cp "$d/$dll" "$APP/"
        queue+=("$APP/$dll")
        break
      fi
    done  # not found: a system DLL of Windows
  done
done

(cd "$DIST" && zip -qr9 Sarvinak-win64.zip Sarvinak-win64)

# Installer: the uninstaller removes exactly the files laid out here.
list=$BUILD/uninstall-list.nsh
( cd "$APP"
  find . -type f | sed 's|^\./||; s|/|\\|g; s|.*|  Delete "$INSTDIR\\&"|'
  find . -mindepth 1 -type d | sort -r | sed 's|^\./||; s|/|\\|g; s|.*|  RMDir "$INSTDIR\\&"|' ) > "$list"
makensis -V2 -DDIST="$APP" -DOUTFILE="$DIST/Sarvinak-setup.exe" -DUNINSTALL_LIST="$list" \
  -DVERSION="$(sed -n 's/^project(sarvinak VERSION \([0-9.]*\).*/\1/p' "$ROOT/CMakeLists.txt")" "$HERE/sarvinak.nsi"

echo "dist/Sarvinak-win64.zip $(stat -c %s "$DIST/Sarvinak-win64.zip") bytes"
echo "dist/Sarvinak-setup.exe $(stat -c %s "$DIST/Sarvinak-setup.exe") bytes"
echo "build time $(( $(date +%s) - start )) s"
