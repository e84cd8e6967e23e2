; Installer of Sarvinak for 64-bit Windows.
; makensis -DDIST=<laid-out program folder> -DOUTFILE=<setup.exe> -DVERSION=<x.y> sarvinak.nsi
Unicode true
Target amd64-unicode
ManifestDPIAware true
!include "MUI2.nsh"
!include "x64.nsh"
!include "WinVer.nsh"

!ifndef VERSION
  !define VERSION "1.0"
!endif
!define APPNAME "Sarvinak"
!define APPTITLE "سروینک - گزارش پیشرفت تحصیلی - تربیتی"
!define UNINSTKEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Sarvinak"

Name "${APPTITLE}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Sarvinak"
InstallDirRegKey HKLM "Software\Sarvinak" "InstallDir"
RequestExecutionLevel admin
SetCompressor /SOLID lzma
BrandingText "${APPNAME} ${VERSION}"

!define MUI_ABORTWARNING
; The full title runs past the welcome and finish pages' title lines (the welcome
; page's longer sentence wrapped to a second line with a wide Tahoma).
!define MUI_WELCOMEPAGE_TITLE "به نصب سروینک خوش آمدید"
!define MUI_FINISHPAGE_TITLE "نصب سروینک به پایان رسید"
; Started through explorer, the program runs with the desktop user's rights,
; not the installer's administrator rights (an administrator's account when
; another one typed the password: its data would go to that account's folder).
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_FUNCTION StartAsDesktopUser
!define MUI_FINISHPAGE_RUN_TEXT "اجرای برنامه"
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
; Principals fear that removing the program removes the school's data: say it stays.
!define MUI_UNCONFIRMPAGE_TEXT_TOP "برنامه سروینک از پوشه زیر حذف می‌شود. پایگاه داده، پشتیبان‌ها و الگوهای اکسل مدرسه حذف نمی‌شوند و سر جای خود می‌مانند؛ با نصب دوباره برنامه همه آن‌ها دیده می‌شوند."
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Farsi"

Section "Sarvinak" SecMain
  SectionIn RO
  SetShellVarContext all
  SetOutPath "$INSTDIR"
  File /r "${DIST}\*.*"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateDirectory "$SMPROGRAMS\Sarvinak"
  CreateShortcut "$SMPROGRAMS\Sarvinak\سروینک.lnk" "$INSTDIR\sarvinak.exe"
  CreateShortcut "$SMPROGRAMS\Sarvinak\حذف سروینک.lnk" "$INSTDIR\uninstall.exe"
  CreateShortcut "$DESKTOP\سروینک.lnk" "$INSTDIR\sarvinak.exe"
  WriteRegStr HKLM "Software\Sarvinak" "InstallDir" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTKEY}" "DisplayName" "${APPTITLE}"
  WriteRegStr HKLM "${UNINSTKEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTKEY}" "Publisher" "${APPNAME}"
  WriteRegStr HKLM "${UNINSTKEY}" "DisplayIcon" "$INSTDIR\sarvinak.exe"
  WriteRegStr HKLM "${UNINSTKEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegDWORD HKLM "${UNINSTKEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTKEY}" "NoRepair" 1
SectionEnd

; Qt 6 needs Windows 10: on an older Windows nothing is copied. The same
; words as sarvinak.exe says there (src/programs/sarvinak-launcher).
Function .onInit
  ${IfNot} ${AtLeastWin10}
    MessageBox MB_ICONSTOP|MB_RIGHT|MB_RTLREADING "سروینک به ویندوز ۱۰ یا تازه‌تر (۶۴ بیتی) نیاز دارد و روی این ویندوز نصب نمی‌شود.$\r$\n$\r$\nبرنامه را روی رایانه‌ای با ویندوز ۱۰ یا ۱۱ نصب کنید." /SD IDOK
    Abort
  ${EndIf}
  ${IfNot} ${RunningX64}
    MessageBox MB_ICONSTOP "این برنامه برای ویندوز ۶۴ بیتی ساخته شده است."
    Abort
  ${EndIf}
  SetRegView 64
FunctionEnd

Function StartAsDesktopUser
  Exec '"$WINDIR\explorer.exe" "$INSTDIR\sarvinak.exe"'
FunctionEnd

; The program's files only: a database, backups or templates that were
; written beside the program (or in the user's folder) are the school's data
; and stay where they are.
Section "Uninstall"
  SetShellVarContext all
  SetRegView 64
  Delete "$DESKTOP\سروینک.lnk"
  RMDir /r "$SMPROGRAMS\Sarvinak"
  !include "${UNINSTALL_LIST}"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTKEY}"
  DeleteRegKey HKLM "Software\Sarvinak"
SectionEnd
