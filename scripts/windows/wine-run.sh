#!/usr/bin/env bash
# Runs a Windows program under Wine with the Qt and MinGW DLLs on its path:
# wine-run.sh PROGRAM.exe [ARGS...]. Used by ctest as the cross-compiling
# emulator and by test.sh. The Wine prefix is kept in a cache folder.
set -euo pipefail
QT=${SARVINAK_MINGW_QT:-/var/cache/sarvinak/qtbuild/qt6-mingw64}
export WINEPREFIX=${SARVINAK_WINEPREFIX:-/var/cache/sarvinak/wineprefix}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEARCH=win64
# No Mono or Gecko download prompts on the prefix's first start.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
win() { local p=${1//\//\\}; echo "Z:$p"; }  # Wine maps / to drive Z:
export QT_PLUGIN_PATH=${QT_PLUGIN_PATH:-$(win "$QT/plugins")}
gcc_dll=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-file-name=libstdc++-6.dll)")
path="$(win "$QT/bin");$(win "$gcc_dll");$(win /usr/x86_64-w64-mingw32/lib)"
export WINEPATH="$path${WINEPATH:+;$WINEPATH}"
mkdir -p "$WINEPREFIX"
exec /usr/lib/wine/wine64 "$@"
