; The Windows installer: a per-user install, with no administrator rights,
; into %LOCALAPPDATA%\Programs\Pendravex, a Start-menu shortcut and an entry
; in Settings > Apps. /S installs and uninstalls silently. A newer version
; installs over an older one in the same place, under the same entry.
;
; Built by scripts/package-windows with Debian's makensis:
;   makensis -DVERSION=1.2.3 -DAPP_ID=org.pendravex.Pendravex -DNAME=Pendravex -DSTAGE=<folder with the files>
;            -DOUTFILE=<setup.exe> [-DPUBLISHER=...] [-DHOMEPAGE=...]
;            [-DSIGN=<command that signs a file in place>]

; A 64-bit installer for the 64-bit program; it runs where the program runs.
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh

!ifndef PUBLISHER
  !define PUBLISHER "The Pendravex authors"
!endif
!ifndef HOMEPAGE
  !define HOMEPAGE "https://pendravex.org"
!endif
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${NAME}"
; A running Pendravex, from its start on, holds a mutex named after its
; application id in the session's namespace.
!define RUNNING_MUTEX "Local\${APP_ID}"
!define SYNCHRONIZE 0x00100000

; The uninstaller is signed as makensis writes it, the installer once made.
!ifdef SIGN
  !uninstfinalize '"${SIGN}" "%1"'
  !finalize '"${SIGN}" "%1"'
!endif

Name "${NAME}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${NAME}"
; An upgrade goes where the earlier version was installed.
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${NAME} ${VERSION}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "${NAME}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileDescription" "${NAME} ${VERSION} Setup"
VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "Copyright (c) 2026 ${PUBLISHER}. MIT licence."

!define MUI_ICON "${STAGE}\images\bond.ico"
!define MUI_UNICON "${STAGE}\images\bond.ico"
!define MUI_FINISHPAGE_RUN "$INSTDIR\pendravex.exe"
!insertmacro MUI_PAGE_LICENSE "${STAGE}\LICENSE.txt"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; A running Pendravex holds its files: nothing is replaced or removed while
; one runs. Asked interactively, the user closes it and retries; a silent
; run ends with exit code 2 and changes nothing.
!macro REFUSE_WHILE_RUNNING
  ${Do}
    System::Call 'kernel32::OpenMutexW(i ${SYNCHRONIZE}, i 0, w "${RUNNING_MUTEX}") p .r0'
    ${If} $0 P= 0
      ${Break}
    ${EndIf}
    System::Call 'kernel32::CloseHandle(p r0)'
    ${If} ${Silent}
      SetErrorLevel 2
      Quit
    ${EndIf}
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "${NAME} is running. Close its window, then press Retry." \
      /SD IDCANCEL IDRETRY retry
    SetErrorLevel 2
    Quit
    retry:
  ${Loop}
!macroend

Function .onInit
  SetShellVarContext current
  !insertmacro REFUSE_WHILE_RUNNING
FunctionEnd

Function un.onInit
  SetShellVarContext current
  !insertmacro REFUSE_WHILE_RUNNING
FunctionEnd

Section "${NAME}"
  SetOutPath "$INSTDIR"
  ; A copy without a window (still starting, say) keeps its program file;
  ; it must go before anything is written.
  ${If} ${FileExists} "$INSTDIR\pendravex.exe"
    ClearErrors
    Delete "$INSTDIR\pendravex.exe"
    ${If} ${Errors}
      MessageBox MB_ICONSTOP "${NAME} is running. Close it and run Setup again." /SD IDOK
      SetErrorLevel 2
      Quit
    ${EndIf}
  ${EndIf}
  File "${STAGE}\pendravex.exe"
  File "${STAGE}\LICENSE.txt"
  File "${STAGE}\README.txt"
  SetOutPath "$INSTDIR\images"
  File "${STAGE}\images\bond.ico"
  File "${STAGE}\images\lgfin.png"
  WriteUninstaller "$INSTDIR\Uninstall.exe"

  ; The shortcut starts the program in its own folder.
  SetOutPath "$INSTDIR"
  CreateShortcut "$SMPROGRAMS\${NAME}.lnk" "$INSTDIR\pendravex.exe" "" "$INSTDIR\pendravex.exe" 0

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${NAME}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "URLInfoAbout" "${HOMEPAGE}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\pendravex.exe,0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

; Removes exactly what Setup put there; folders only if nothing else is left.
Section "Uninstall"
  Delete "$INSTDIR\pendravex.exe"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\images\bond.ico"
  Delete "$INSTDIR\images\lgfin.png"
  RMDir "$INSTDIR\images"
  ; The Uninstall.exe that was run copied itself to a temporary folder and
  ; started this copy; its own file cannot go until it has ended, which a
  ; silent run on a busy machine can come before: up to 5 s are given.
  StrCpy $0 0
  Delete "$INSTDIR\Uninstall.exe"
  ${While} ${FileExists} "$INSTDIR\Uninstall.exe"
    ${If} $0 >= 50
      ${Break}
    ${EndIf}
    Sleep 100
    IntOp $0 $0 + 1
    Delete "$INSTDIR\Uninstall.exe"
  ${EndWhile}
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\${NAME}.lnk"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
