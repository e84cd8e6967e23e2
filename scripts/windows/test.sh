#!/usr/bin/env bash
# Runs the Windows build (build-windows/, made by build.sh) under Wine:
#  1. every test program (main window, core, exchange, students, evaluation
#     and reports), through ctest with Wine as the cross-compiling emulator
#     and the offscreen platform;
#  2. the command-line tool end to end, in a folder and with workbooks named in
#     Persian: init, students and scores import, the three forms as PDF, whose
#     text, page count and QR code are compared with the Linux build's (build/).
# Usage: test.sh [ctest arguments...]
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$HERE/../.." && pwd)
BW=$ROOT/build-windows
WINE=$HERE/wine-run.sh
[ -f "$BW/CTestTestfile.cmake" ] || { echo "build-windows/ is missing: run scripts/windows/build.sh" >&2; exit 3; }
source "$BW/windows-env.sh"
# The program draws with the fonts in fonts/ beside it (as the dist folder has them);
# without them Wine has no Persian font and every text comes out as a black bar.
mkdir -p "$BW/fonts"
cp /usr/share/fonts/truetype/farsiweb/{nazli,nazlib,titr}.ttf \
  /usr/share/fonts/truetype/noto/Noto{Naskh,Sans}Arabic-{Regular,Bold}.ttf "$BW/fonts/"
# Qt's Persian texts, as the dist folder has them: the dialog tests look for them.
mkdir -p "$BW/translations"
cp /usr/share/qt6/translations/qtbase_fa.qm "$BW/translations/"
export SARVINAK_WINEPREFIX=${SARVINAK_WINEPREFIX:-/var/cache/sarvinak/wineprefix}

# The checkers the tests start (python3 with xlrd, and through it pdftotext,
# pdfinfo and zbarimg) are Linux programs; tests/hostprograms.h hands them
# Linux paths and takes their output back through files. The temporary folder
# is put on drive Z: (Wine's view of /) so both sides see the same files, and a
# "Z:" link in each test's working folder makes "Z:/..." resolve for them too.
WTMP='Z:\var\cache\sarvinak\wine-tmp'
mkdir -p /var/cache/sarvinak/wine-tmp
# Wine takes TEMP and TMP from the prefix's registry, not from the environment.
for v in TEMP TMP; do "$WINE" reg add 'HKCU\Environment' /v $v /t REG_SZ /d "$WTMP" /f >/dev/null; done
export TEMP=$WTMP TMP=$WTMP
while IFS= read -r d; do ln -sfn / "$d/Z:"; done < <(find "$BW" -name CTestTestfile.cmake -printf '%h\n')

fail=0
# The workbook reader on files named in Persian (.xls through Qt's file
# functions, .xlsx through minizip's UTF-8 opener); the prefix's code page is
# 1252, so an ANSI path would lose the names.
mkdir -p "$BW/names/پوشه من"
for ext in xls xlsx; do
  cp "$ROOT/tests/core/exchange/data/students-libreoffice.$ext" "$BW/names/پوشه من/نمرات کلاس سوم.$ext"
  if ( cd "$BW/names" && "$WINE" "$BW/sarvinak-reader.exe" "پوشه من\\نمرات کلاس سوم.$ext" 2 100 ) |
    /usr/bin/python3 -c 'import sys  # the rows come as frames of UTF-16LE text
sys.exit("علی\u200cرضا".encode("utf-16-le") not in sys.stdin.buffer.read())'; then
    echo "reader: Persian-named .$ext read"
  else
    echo "reader: Persian-named .$ext not read"; fail=1
  fi
done

# Windows older than 10 and Windows 10, as Wine's version setting for one
# program name makes them (a new prefix of this Wine says Windows 7): on 7 the
# installer copies nothing and sarvinak.exe starts nothing, each after its
# Persian message (without a display the message box returns at once); on 10
# the same installer installs.
D=$ROOT/dist/Sarvinak-win64
WPREFIX=$SARVINAK_WINEPREFIX
windows() {  # windows VERSION|- PROGRAM.exe...: the version those programs are told ("-": the prefix's)
  local v=$1 p
  shift
  for p in "$@"; do
    if [ "$v" = - ]; then
      "$WINE" reg delete "HKCU\\Software\\Wine\\AppDefaults\\$p" /f >/dev/null 2>&1 || true
    else
      "$WINE" reg add "HKCU\\Software\\Wine\\AppDefaults\\$p" /v Version /t REG_SZ /d "$v" /f >/dev/null
    fi
  done
}
rm -rf "$WPREFIX/drive_c/sarvinak-check" "$D/Sarvinak.abs"
windows win7 Sarvinak-setup.exe sarvinak.exe
env -u DISPLAY "$WINE" "$ROOT/dist/Sarvinak-setup.exe" /S '/D=C:\sarvinak-check' && setup=0 || setup=$?
env -u DISPLAY QT_QPA_PLATFORM=offscreen timeout 120 "$WINE" "$D/sarvinak.exe" && start=0 || start=$?
if [ "$setup" -ne 0 ] && [ ! -e "$WPREFIX/drive_c/sarvinak-check" ] && [ "$start" -eq 1 ] && [ ! -e "$D/Sarvinak.abs" ]; then
  echo "Windows 7: the installer and the program refuse (status $setup, $start), nothing copied or started"
else
  echo "Windows 7: not refused (installer status $setup, program status $start)"; fail=1
fi
windows win10 Sarvinak-setup.exe
env -u DISPLAY "$WINE" "$ROOT/dist/Sarvinak-setup.exe" /S '/D=C:\sarvinak-check' || true
if [ -f "$WPREFIX/drive_c/sarvinak-check/sarvinak.exe" ] && [ -f "$WPREFIX/drive_c/sarvinak-check/sarvinak-app.exe" ]; then
  echo "Windows 10: the installer installs"
else
  echo "Windows 10: the installer installed nothing"; fail=1
fi
windows - Sarvinak-setup.exe sarvinak.exe
rm -rf "$WPREFIX/drive_c/sarvinak-check"

# One test program at a time, and a failed one is run once more: under Wine,
# programs started side by side have failed to start (a test starting
# sarvinak-cli.exe, a test program failing in 0.02 s) and a test program has
# hung at its exit, each passing at once when run again.
( cd "$BW" && ctest --output-on-failure -j"${JOBS:-1}" --repeat until-pass:2 --timeout 240 "$@" ) || fail=1

# End to end.
CLI_L=$ROOT/build/sarvinak-cli
[ -x "$CLI_L" ] || { echo "build/sarvinak-cli is missing: run scripts/build.sh" >&2; exit 3; }
E=$BW/e2e
rm -rf "$E" && mkdir -p "$E/linux" "$E/پوشه کاربر"
ln -sfn / "$E/Z:"
cp "$ROOT/tests/core/exchange/data/students-libreoffice.xls" "$E/پوشه کاربر/مشخصات دانش آموزان.xls"
S="$E/پوشه کاربر/مشخصات دانش آموزان.xls"
N="$E/پوشه کاربر/نمرات کلاس سوم.xls"
"$CLI_L" --db "$E/linux/Sarvinak.abs" init >/dev/null
# A school without a saved profile has no region, and its forms come out empty.
"$CLI_L" --db "$E/linux/Sarvinak.abs" profile set RegionCode=9494 OstanCode=94 >/dev/null
"$CLI_L" --db "$E/linux/Sarvinak.abs" import students "$S" --year 1402 >/dev/null
"$CLI_L" --db "$E/linux/Sarvinak.abs" template scores --out "$E/linux/Nomarat.xls" >/dev/null
/usr/bin/python3 - "$E/linux/Nomarat.xls" "$N" <<'PY'
import sys, xlrd, xlwt
sh = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)
wb = xlwt.Workbook(encoding='utf-8'); ws = wb.add_sheet('Sheet 1')
for r in range(sh.nrows):
    for c in range(sh.ncols):
        v = sh.cell_value(r, c)
        if r > 0 and c in (9, 10, 11): v = (r + c) % 4 + 1
        if v != '': ws.write(r, c, v)
wb.save(sys.argv[2])
PY
"$CLI_L" --db "$E/linux/Sarvinak.abs" import scores "$N" --year 1402 >/dev/null

cd "$E"  # relative Windows paths below resolve to this folder on drive Z:
wcli() { "$WINE" "$BW/sarvinak-cli.exe" --db 'پوشه کاربر\Sarvinak.abs' "$@"; }
wcli init >/dev/null
wcli profile set RegionCode=9494 OstanCode=94 >/dev/null
wcli import students 'پوشه کاربر\مشخصات دانش آموزان.xls' --year 1402 >/dev/null
wcli import scores 'پوشه کاربر\نمرات کلاس سوم.xls' --year 1402 >/dev/null
norm() { pdftotext "$1" - | /usr/bin/python3 -c 'import sys, unicodedata
t = unicodedata.normalize("NFKC", sys.stdin.read()).replace("\u200c", "")
print(" ".join(t.split()))'; }
qr() { pdftoppm -png -r 150 -f 1 -l 1 "$1" "$1" && zbarimg --quiet --raw "$1"-1.png 2>/dev/null || true; }
for form in sarvinak summer formb; do
  "$CLI_L" --db "$E/linux/Sarvinak.abs" report $form --year 1402 --grade 6 --out "$E/linux/$form.pdf" >/dev/null
  wcli report $form --year 1402 --grade 6 --out "پوشه کاربر\\$form.pdf" >/dev/null
  W="$E/پوشه کاربر/$form.pdf" L="$E/linux/$form.pdf"
  pl=$(pdfinfo "$L" | sed -n 's/^Pages: *//p') pw=$(pdfinfo "$W" | sed -n 's/^Pages: *//p')
  if [ "$(norm "$L" | wc -w)" -lt 20 ]; then
    echo "e2e $form: the Linux form holds almost no text; the fixture printed no pupil"; fail=1
  elif [ "$pl" = "$pw" ] && [ "$(norm "$L")" = "$(norm "$W")" ] && [ "$(qr "$L")" = "$(qr "$W")" ]; then
    echo "e2e $form: $pw pages, same text and QR code as on Linux"
  else
    echo "e2e $form: differs from Linux (pages $pl / $pw)"; fail=1
    diff <(norm "$L" | fold -w 100) <(norm "$W" | fold -w 100) | head -20 || true
  fi
done
exit $fail
