; The pelmora-flash installer for 64-bit Windows, built with makensis on Linux:
;   makensis -V2 -DPELMORA_VERSION=1.57.0 -DPELMORA_FLASH_EXE=bin/pelmora-flash.exe \
;     -DPELMORA_CLI_EXE=bin/pelmora-flash-cli.exe -DPELMORA_PACK_EXE=bin/pelmora-pack.exe \
;     -DPELMORA_LZ_EXE=bin/pelmora-lz.exe -DPELMORA_LICENSE=LICENSE.txt \
;     -DPELMORA_OUTFILE=pelmora-flash-1.57.0-win64-setup.exe packaging/windows/installer.nsi
; PELMORA_README defaults to README-windows.txt beside this script; the license text has to come
; with CRLF line ends, so the build hands over a converted copy. /S installs and uninstalls
; silently.

; First of all: the default is a 32-bit installer, which a 64-bit-only Windows (or wine64) cannot
; run, and whose $PROGRAMFILES and registry would be the 32-bit ones.
Target amd64-unicode

!include MUI2.nsh
!include FileFunc.nsh

!macro PelmoraRequire name
  !ifndef ${name}
    !error "makensis needs -D${name}=... (see the head of installer.nsi)"
  !endif
!macroend
!insertmacro PelmoraRequire PELMORA_VERSION
!insertmacro PelmoraRequire PELMORA_FLASH_EXE
!insertmacro PelmoraRequire PELMORA_CLI_EXE
!insertmacro PelmoraRequire PELMORA_PACK_EXE
!insertmacro PelmoraRequire PELMORA_LZ_EXE
!insertmacro PelmoraRequire PELMORA_LICENSE
!ifndef PELMORA_README
  !define PELMORA_README "${__FILEDIR__}\README-windows.txt"
!endif
!ifndef PELMORA_OUTFILE
  !define PELMORA_OUTFILE "pelmora-flash-${PELMORA_VERSION}-win64-setup.exe"
!endif

!define PELMORA_PUBLISHER "pelmora-flash developers"
; The key that puts the program into "Apps" (and "Programs and Features"), with its uninstaller.
!define PELMORA_UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\pelmora-flash"
!define PELMORA_START_LINK "$SMPROGRAMS\pelmora-flash.lnk"

; The version resource wants four numbers.
!searchparse /noerrors "${PELMORA_VERSION}" "" PELMORA_V1 "." PELMORA_V2 "." PELMORA_V3
!ifndef PELMORA_V3
  !error "PELMORA_VERSION is MAJOR.MINOR.PATCH, not ${PELMORA_VERSION}"
!endif

Name "pelmora-flash ${PELMORA_VERSION}"
OutFile "${PELMORA_OUTFILE}"
InstallDir "$PROGRAMFILES64\pelmora-flash"
; A new version goes where the last one went.
InstallDirRegKey HKLM "${PELMORA_UNINSTALL_KEY}" "InstallLocation"
RequestExecutionLevel admin
SetCompressor /SOLID lzma
ManifestDPIAware true
ShowInstDetails show
ShowUninstDetails show
BrandingText "pelmora-flash ${PELMORA_VERSION}"

VIProductVersion "${PELMORA_V1}.${PELMORA_V2}.${PELMORA_V3}.0"
VIFileVersion "${PELMORA_V1}.${PELMORA_V2}.${PELMORA_V3}.0"
VIAddVersionKey /LANG=1033 "ProductName" "pelmora-flash"
VIAddVersionKey /LANG=1033 "ProductVersion" "${PELMORA_VERSION}"
VIAddVersionKey /LANG=1033 "FileVersion" "${PELMORA_VERSION}"
VIAddVersionKey /LANG=1033 "FileDescription" "pelmora-flash ${PELMORA_VERSION} setup"
VIAddVersionKey /LANG=1033 "CompanyName" "${PELMORA_PUBLISHER}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "${PELMORA_PUBLISHER}"

!define MUI_ICON "${__FILEDIR__}\pelmora-flash.ico"
!define MUI_UNICON "${__FILEDIR__}\pelmora-flash.ico"
!define MUI_ABORTWARNING
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_SHOWREADME "$INSTDIR\README-windows.txt"
!define MUI_FINISHPAGE_SHOWREADME_TEXT "Show README-windows.txt"
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; For every user of the machine: the Start-menu entry in All Users, the 64-bit registry.
!macro PelmoraContext
  SetShellVarContext all
  SetRegView 64
!macroend

Function .onInit
  !insertmacro PelmoraContext
FunctionEnd

Function un.onInit
  !insertmacro PelmoraContext
FunctionEnd

Section "pelmora-flash"
  SetOutPath "$INSTDIR"
  File "/oname=pelmora-flash.exe" "${PELMORA_FLASH_EXE}"
  File "/oname=pelmora-flash-cli.exe" "${PELMORA_CLI_EXE}"
  File "/oname=pelmora-pack.exe" "${PELMORA_PACK_EXE}"
  File "/oname=pelmora-lz.exe" "${PELMORA_LZ_EXE}"
  File "/oname=README-windows.txt" "${PELMORA_README}"
  File "/oname=LICENSE.txt" "${PELMORA_LICENSE}"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateShortcut "${PELMORA_START_LINK}" "$INSTDIR\pelmora-flash.exe" "" "$INSTDIR\pelmora-flash.exe" 0 \
    SW_SHOWNORMAL "" "Upgrade the firmware of a Pelmora 56K Strata modem"

  WriteRegStr HKLM "${PELMORA_UNINSTALL_KEY}" "DisplayName" "pelmora-flash"
  WriteRegStr HKLM "${PELMORA_UNINSTALL_KEY}" "DisplayVersion" "${PELMORA_VERSION}"
  WriteRegStr HKLM "${PELMORA_UNINSTALL_KEY}" "Publisher" "${PELMORA_PUBLISHER}"
  WriteRegStr HKLM "${PELMORA_UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\pelmora-flash.exe,0"
  WriteRegStr HKLM "${PELMORA_UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${PELMORA_UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${PELMORA_UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${PELMORA_UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${PELMORA_UNINSTALL_KEY}" "NoRepair" 1
  ; In KB, as "Apps" shows it.
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  IntFmt $0 "0x%08X" $0
  WriteRegDWORD HKLM "${PELMORA_UNINSTALL_KEY}" "EstimatedSize" "$0"
SectionEnd

Section "Uninstall"
  Delete "$INSTDIR\pelmora-flash.exe"
  Delete "$INSTDIR\pelmora-flash-cli.exe"
  Delete "$INSTDIR\pelmora-pack.exe"
  Delete "$INSTDIR\pelmora-lz.exe"
  Delete "$INSTDIR\README-windows.txt"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\uninstall.exe"
  ; Without /r: a file of the user's (a firmware copied in beside the programs) stays, and the
  ; folder with it.
  RMDir "$INSTDIR"
  Delete "${PELMORA_START_LINK}"
  DeleteRegKey HKLM "${PELMORA_UNINSTALL_KEY}"
SectionEnd
