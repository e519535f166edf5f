; The per-user installer of KavriGameClient: no elevation, into the user's local Programs folder, with a
; Start-menu shortcut and an uninstall entry under HKCU. cmake/packaging_windows.cmake makes it:
;   makensis -INPUTCHARSET UTF8 -DKAVRI_DEFINES=<brand.nsh> installer.nsi
; where brand.nsh defines APP_ID (install folder and uninstall key), CLIENT_MUTEX and CLIENT_WINDOW_CLASS (the
; running client's names), PRODUCT_NAME, COMPANY_NAME (and both as *_VERSIONINFO, escaped for the VERSIONINFO),
; VERSION, VERSION_QUAD, EXE_FILE, LOADER_FILE, CONFIG_FILE, ICON_FILE, KEEP_PLAYER_CONFIG (0, 1 or 2), OUT_FILE and,
; when the operator bundles it, BOOTSTRAPPER_FILE, when the operator signs, SIGN_COMMAND (a command that signs the
; file named after it), and when the brand has them, FINISH_BITMAP (the finish page's picture) and HOMEPAGE.
;
; Command line: /S silent, /DESKTOP also a desktop shortcut, /D=<folder> another folder (last, unquoted).
; The player's data folder (%LOCALAPPDATA%\<APP_ID>: browser profile, saves, log) is never touched.
;
; A running client is asked to close (WM_CLOSE, so its own close runs and keeps the save) before anything changes;
; one that has not closed after a while stops the installer or the uninstaller: interactively with Retry/Cancel,
; silently with exit code 3. Exit codes: 0 done, 1 cancelled by the player, 2 a file could not be written or
; removed, 3 the client is still running, 4 installed, but the WebView2 Runtime is still missing.

Unicode true
Target amd64-unicode
RequestExecutionLevel user
ManifestDPIAware true
SetCompressor /SOLID lzma
; No file times in the installer: two builds of the same sources give the same bytes.
SetDateSave off

!include "${KAVRI_DEFINES}"

!ifdef SIGN_COMMAND
  ; The operator's signature on the uninstaller as makensis writes it, and on the finished setup.
  !uninstfinalize '${SIGN_COMMAND} "%1"' = 0
  !finalize '${SIGN_COMMAND} "%1"' = 0
!endif

!define EXE_NAME "KavriGameClient.exe"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${APP_ID}"
; Where the Evergreen WebView2 Runtime leaves its version (pv): per machine under the 32-bit view of HKLM
; (WOW6432Node on 64-bit Windows), per user under HKCU.
!define WEBVIEW2_CLIENT_KEY "Software\Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
!define WEBVIEW2_DOWNLOAD "https://go.microsoft.com/fwlink/p/?LinkId=2124703"

!define EXIT_FILE_ERROR 2
!define EXIT_CLIENT_RUNNING 3
!define EXIT_RUNTIME_MISSING 4
; How long a running client has to close: steps of 250 ms.
!define CLOSE_WAIT_STEPS 40

!include "MUI2.nsh"
!include "FileFunc.nsh"
!include "LogicLib.nsh"
!include "WinMessages.nsh"
!include "WordFunc.nsh"

; The version installed before this setup runs ("" for a first install).
Var InstalledVersion

Name "${PRODUCT_NAME}"
OutFile "${OUT_FILE}"
InstallDir "$LOCALAPPDATA\Programs\${APP_ID}"
; An upgrade goes where the installed version is.
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PRODUCT_NAME} ${VERSION}"
ShowInstDetails show
; A file that cannot be written stops the installer (silently with exit code 2); Ignore would leave half an upgrade.
AllowSkipFiles off

!define MUI_ICON "${ICON_FILE}"
!define MUI_UNICON "${ICON_FILE}"
!define MUI_COMPONENTSPAGE_NODESC
!define MUI_FINISHPAGE_RUN "$INSTDIR\${EXE_NAME}"
!ifdef FINISH_BITMAP
  !define MUI_WELCOMEFINISHPAGE_BITMAP "${FINISH_BITMAP}"
!endif
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
; Without the runtime the client can only fail: "Run" is offered unticked.
!define MUI_PAGE_CUSTOMFUNCTION_SHOW FinishPageShow
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!include "${__FILEDIR__}/languages.nsh"

VIProductVersion "${VERSION_QUAD}"
VIFileVersion "${VERSION_QUAD}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductName" "${PRODUCT_NAME_VERSIONINFO}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "CompanyName" "${COMPANY_NAME_VERSIONINFO}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileDescription" "${PRODUCT_NAME_VERSIONINFO} Setup"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "LegalCopyright" "Copyright ${COMPANY_NAME_VERSIONINFO}"

; The running client, for the installer and the uninstaller alike (un = "" or "un.").
!macro RUNNING_CLIENT_FUNCTIONS un
; $R9: 1 while a client runs: its window is there, its mutex is held, or its exe here is still open.
Function ${un}ClientIsRunning
  StrCpy $R9 1
  FindWindow $R8 "${CLIENT_WINDOW_CLASS}"
  ${If} $R8 <> 0
    Return
  ${EndIf}
  ; SYNCHRONIZE (0x00100000) is all it takes to open a held mutex.
  System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "${CLIENT_MUTEX}") p.R8'
  ${If} $R8 P<> 0
    System::Call 'kernel32::CloseHandle(p R8)'
    Return
  ${EndIf}
  ; The process ends a moment after it lets the mutex go; until then its exe cannot be written.
  ${If} ${FileExists} "$INSTDIR\${EXE_NAME}"
    ClearErrors
    FileOpen $R8 "$INSTDIR\${EXE_NAME}" a
    ${If} ${Errors}
      Return
    ${EndIf}
    FileClose $R8
  ${EndIf}
  StrCpy $R9 0
FunctionEnd

; Asks a running client to close and waits a bounded time; one that stays stops everything before it changes.
Function ${un}CloseRunningClient
  retry:
  Call ${un}ClientIsRunning
  ${If} $R9 = 0
    Return
  ${EndIf}
  DetailPrint "$(ClientClosing)"
  StrCpy $R7 0  ; the window already asked
  StrCpy $R6 0
  ${Do}
    FindWindow $R8 "${CLIENT_WINDOW_CLASS}"
    ${If} $R8 <> 0
    ${AndIf} $R8 <> $R7
      System::Call 'user32::PostMessageW(p R8, i ${WM_CLOSE}, p 0, p 0)'
      StrCpy $R7 $R8
    ${EndIf}
    Sleep 250
    IntOp $R6 $R6 + 1
    Call ${un}ClientIsRunning
    ${IfThen} $R9 = 0 ${|} ${ExitDo} ${|}
  ${LoopUntil} $R6 >= ${CLOSE_WAIT_STEPS}
  ${If} $R9 = 0
    Return
  ${EndIf}
  MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(ClientRunning)" /SD IDCANCEL IDRETRY retry
  DetailPrint "$(ClientRunning)"
  SetErrorLevel ${EXIT_CLIENT_RUNNING}
  Quit
FunctionEnd
!macroend
!insertmacro RUNNING_CLIENT_FUNCTIONS ""
!insertmacro RUNNING_CLIENT_FUNCTIONS "un."

; $R0 = 1 when the files $R1 and $R2 hold the same bytes (both small: settings files).
Function FilesEqual
  StrCpy $R0 0
  ClearErrors
  FileOpen $R3 $R1 r
  IfErrors done
  FileOpen $R4 $R2 r
  IfErrors close_first
  next:
    ClearErrors
    FileReadByte $R3 $R5
    ${If} ${Errors}
      ClearErrors
      FileReadByte $R4 $R6
      IfErrors 0 differ
      StrCpy $R0 1
      Goto differ
    ${EndIf}
    FileReadByte $R4 $R6
    IfErrors differ
    StrCmp $R5 $R6 next differ
  differ:
  FileClose $R4
  close_first:
  FileClose $R3
  done:
FunctionEnd

; Copies $R1 to $R2; a copy that fails stops the installer with exit code 2.
Function CopyOrStop
  ClearErrors
  CopyFiles /SILENT $R1 $R2
  ${If} ${Errors}
    DetailPrint "$(FileError) $R2"
    MessageBox MB_OK|MB_ICONSTOP "$(FileError)$\r$\n$R2" /SD IDOK
    SetErrorLevel ${EXIT_FILE_ERROR}
    Quit
  ${EndIf}
FunctionEnd

; config.ini as dpkg treats a conffile: config.ini.installed remembers what was installed, so an upgrade replaces
; a config.ini the player has not changed since, and keeps one they have, with the new one beside it as
; config.ini.new. A brand's KeepPlayerConfig=ON always keeps it; OFF always replaces it, keeping an edited one as
; config.ini.old. An install from before this record is treated as KeepPlayerConfig says, else as edited.
Function InstallConfig
  InitPluginsDir
  File "/oname=$PLUGINSDIR\config.ini" "${CONFIG_FILE}"
  StrCpy $R7 1  ; replace
  ${If} ${FileExists} "$INSTDIR\config.ini"
    StrCpy $R1 "$INSTDIR\config.ini"
    StrCpy $R2 "$PLUGINSDIR\config.ini"
    Call FilesEqual
    ${If} $R0 = 0
      StrCpy $R2 "$INSTDIR\config.ini.installed"
      ${If} ${FileExists} $R2
        Call FilesEqual  ; 1: unedited since it was installed
      ${EndIf}
!if ${KEEP_PLAYER_CONFIG} = 1
      StrCpy $R7 0
!else if ${KEEP_PLAYER_CONFIG} = 0
      ${If} $R0 = 0
        StrCpy $R1 "$INSTDIR\config.ini"
        StrCpy $R2 "$INSTDIR\config.ini.old"
        Call CopyOrStop
      ${EndIf}
!else
      StrCpy $R7 $R0
!endif
    ${EndIf}
  ${EndIf}
  ${If} $R7 = 1
    StrCpy $R1 "$PLUGINSDIR\config.ini"
    StrCpy $R2 "$INSTDIR\config.ini"
    Call CopyOrStop
    Delete "$INSTDIR\config.ini.new"
  ${Else}
    StrCpy $R1 "$PLUGINSDIR\config.ini"
    StrCpy $R2 "$INSTDIR\config.ini.new"
    Call CopyOrStop
    DetailPrint "config.ini: $(ConfigKept)"
  ${EndIf}
  StrCpy $R1 "$PLUGINSDIR\config.ini"
  StrCpy $R2 "$INSTDIR\config.ini.installed"
  Call CopyOrStop
  Delete "$PLUGINSDIR\config.ini"
FunctionEnd

Section "-Program" SecProgram
  Call CloseRunningClient
  SetOutPath "$INSTDIR"
  File "/oname=${EXE_NAME}" "${EXE_FILE}"
  File "/oname=WebView2Loader.dll" "${LOADER_FILE}"
  Call InstallConfig
  ClearErrors
  WriteUninstaller "$INSTDIR\uninstall.exe"
  ${If} ${Errors}
    DetailPrint "$(FileError) $INSTDIR\uninstall.exe"
    MessageBox MB_OK|MB_ICONSTOP "$(FileError)$\r$\n$INSTDIR\uninstall.exe" /SD IDOK
    SetErrorLevel ${EXIT_FILE_ERROR}
    Quit
  ${EndIf}

  ; A shortcut of an earlier version under another product name goes.
  ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "ShortcutName"
  ${If} $0 != ""
  ${AndIf} $0 != "${PRODUCT_NAME}"
    Delete "$SMPROGRAMS\$0.lnk"
    Delete "$DESKTOP\$0.lnk"
  ${EndIf}
  CreateShortcut "$SMPROGRAMS\${PRODUCT_NAME}.lnk" "$INSTDIR\${EXE_NAME}" "" "$INSTDIR\${EXE_NAME}" 0

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT_NAME}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${COMPANY_NAME}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${EXE_NAME},0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  ; _?= runs the uninstaller in place rather than from a copy that outlives it: whoever starts it gets its exit code
  ; once it is done.
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe" _?=$INSTDIR'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S _?=$INSTDIR'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "ShortcutName" "${PRODUCT_NAME}"
!ifdef HOMEPAGE
  WriteRegStr HKCU "${UNINSTALL_KEY}" "URLInfoAbout" "${HOMEPAGE}"
!else
  ; An upgrade from a build of the brand that had one.
  DeleteRegValue HKCU "${UNINSTALL_KEY}" "URLInfoAbout"
!endif
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1

  ; setup.log beside the program: one line for each install, so a downgrade (allowed silently) is on record.
  ${If} $InstalledVersion == ""
    StrCpy $0 "installed ${VERSION}"
  ${Else}
    ${VersionCompare} "${VERSION}" "$InstalledVersion" $1
    ${Select} $1
      ${Case} 0
        StrCpy $0 "reinstalled ${VERSION}"
      ${Case} 1
        StrCpy $0 "upgraded $InstalledVersion to ${VERSION}"
      ${CaseElse}
        StrCpy $0 "downgraded $InstalledVersion to ${VERSION}"
    ${EndSelect}
  ${EndIf}
  ${If} ${Silent}
    StrCpy $0 "$0 (silent)"
  ${EndIf}
  ClearErrors
  FileOpen $1 "$INSTDIR\setup.log" a
  ${IfNot} ${Errors}
    FileSeek $1 0 END
    FileWrite $1 "$0$\r$\n"
    FileClose $1
  ${EndIf}
SectionEnd

Section /o "$(DesktopShortcut)" SecDesktop
  CreateShortcut "$DESKTOP\${PRODUCT_NAME}.lnk" "$INSTDIR\${EXE_NAME}" "" "$INSTDIR\${EXE_NAME}" 0
SectionEnd

Section "-Size"
  ; EstimatedSize is in KiB.
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Section "-Runtime"
  Call CheckWebView2Runtime
SectionEnd

; The runtime's version, or "" when neither the machine nor the user has one. "0.0.0.0" means uninstalled.
Function WebView2RuntimeVersion
  SetRegView 32
  ReadRegStr $0 HKLM "${WEBVIEW2_CLIENT_KEY}" "pv"
  SetRegView 64
  ${If} $0 == ""
  ${OrIf} $0 == "0.0.0.0"
    ReadRegStr $0 HKCU "${WEBVIEW2_CLIENT_KEY}" "pv"
  ${EndIf}
  ${If} $0 == "0.0.0.0"
    StrCpy $0 ""
  ${EndIf}
FunctionEnd

Var RuntimeMissing

; The program is installed either way. With the operator's bootstrapper the runtime should come too; whether it
; did is what the registry says afterwards, not the bootstrapper's exit code. A runtime still missing is never
; silent: exit code 4, and interactively a message that offers Microsoft's download page.
Function CheckWebView2Runtime
  StrCpy $RuntimeMissing 0
  Call WebView2RuntimeVersion
  ${If} $0 != ""
    DetailPrint "$(RuntimeFound) $0"
    Return
  ${EndIf}
!ifdef BOOTSTRAPPER_FILE
  InitPluginsDir
  File "/oname=$PLUGINSDIR\MicrosoftEdgeWebview2Setup.exe" "${BOOTSTRAPPER_FILE}"
  DetailPrint "$(RuntimeInstalling)"
  ExecWait '"$PLUGINSDIR\MicrosoftEdgeWebview2Setup.exe" /silent /install' $1
  DetailPrint "MicrosoftEdgeWebview2Setup.exe: $1"
  Delete "$PLUGINSDIR\MicrosoftEdgeWebview2Setup.exe"
  Call WebView2RuntimeVersion
  ${If} $0 != ""
    DetailPrint "$(RuntimeFound) $0"
    Return
  ${EndIf}
!endif
  StrCpy $RuntimeMissing 1
  DetailPrint "$(RuntimeMissing)"
  SetErrorLevel ${EXIT_RUNTIME_MISSING}
  ${IfNot} ${Silent}
    MessageBox MB_YESNO|MB_ICONEXCLAMATION "$(RuntimeMissing)$\r$\n$\r$\n$(RuntimeOpenPage)" IDNO +2
    ExecShell "open" "${WEBVIEW2_DOWNLOAD}"
  ${EndIf}
FunctionEnd

Function FinishPageShow
  ${If} $RuntimeMissing = 1
    SendMessage $mui.FinishPage.Run ${BM_SETCHECK} ${BST_UNCHECKED} 0
  ${EndIf}
FunctionEnd

Function .onInit
  ; A downgrade: asked interactively (No leaves the newer one, exit code 1), allowed and logged when silent.
  ReadRegStr $InstalledVersion HKCU "${UNINSTALL_KEY}" "DisplayVersion"
  ${If} $InstalledVersion != ""
    ${VersionCompare} "${VERSION}" "$InstalledVersion" $R0
    ${If} $R0 = 2
    ${AndIfNot} ${Silent}
      StrCpy $R1 $InstalledVersion
      MessageBox MB_YESNO|MB_ICONQUESTION|MB_DEFBUTTON2 "$(Downgrade)" IDYES +3
      SetErrorLevel 1
      Quit
    ${EndIf}
  ${EndIf}
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/DESKTOP" $R1
  ${IfNot} ${Errors}
    SectionSetFlags ${SecDesktop} ${SF_SELECTED}
  ${EndIf}
FunctionEnd

; Removes a file of the program; one that stays stops the uninstaller with exit code 2, the entry still there.
!macro REMOVE_PROGRAM_FILE path
  Delete "${path}"
  ${If} ${FileExists} "${path}"
    DetailPrint "$(FileError) ${path}"
    MessageBox MB_OK|MB_ICONSTOP "$(FileError)$\r$\n${path}" /SD IDOK
    SetErrorLevel ${EXIT_FILE_ERROR}
    Quit
  ${EndIf}
!macroend

Section "Uninstall"
  Call un.CloseRunningClient
  ; The program's files first: a file that cannot go stops the uninstaller before the shortcuts and the entry do.
  !insertmacro REMOVE_PROGRAM_FILE "$INSTDIR\${EXE_NAME}"
  !insertmacro REMOVE_PROGRAM_FILE "$INSTDIR\WebView2Loader.dll"
  !insertmacro REMOVE_PROGRAM_FILE "$INSTDIR\config.ini"
  !insertmacro REMOVE_PROGRAM_FILE "$INSTDIR\config.ini.installed"
  !insertmacro REMOVE_PROGRAM_FILE "$INSTDIR\config.ini.new"
  !insertmacro REMOVE_PROGRAM_FILE "$INSTDIR\config.ini.old"
  !insertmacro REMOVE_PROGRAM_FILE "$INSTDIR\setup.log"
  ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "ShortcutName"
  ${If} $0 != ""
    Delete "$SMPROGRAMS\$0.lnk"
    Delete "$DESKTOP\$0.lnk"
  ${EndIf}
  Delete "$SMPROGRAMS\${PRODUCT_NAME}.lnk"
  Delete "$DESKTOP\${PRODUCT_NAME}.lnk"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  ReadEnvStr $0 COMSPEC
  ; The hidden cmd below must not hold a folder it removes as its working folder.
  SetOutPath "$TEMP"
  ${If} "$EXEDIR" == "$INSTDIR"
    ; Run in place (_?=), as the entry runs it. NSIS keeps its own exe open to read its data, without sharing
    ; delete, so the file can be neither deleted nor moved while this process runs (on Windows as under Wine).
    ; A hidden cmd removes it, and the folder if it is empty then, two seconds after this process has ended.
    Exec '"$0" /d /c ping -n 3 127.0.0.1 >nul & del /f /q "$INSTDIR\uninstall.exe" & rmdir "$INSTDIR"'
  ${Else}
    Delete "$INSTDIR\uninstall.exe"
    ; Only an empty folder goes: anything the player put there stays.
    RMDir "$INSTDIR"
    ; Started without _?=, NSIS runs a copy of the uninstaller from a folder of its own in Temp (~nsu<n>.tmp),
    ; which it leaves there: the same hidden cmd removes the copy and that folder once this process has ended.
    StrLen $1 "$TEMP\~nsu"
    StrCpy $2 "$EXEDIR" $1
    ${If} $2 == "$TEMP\~nsu"
      Exec '"$0" /d /c ping -n 3 127.0.0.1 >nul & del /f /q "$EXEPATH" & rmdir "$EXEDIR"'
    ${EndIf}
  ${EndIf}
SectionEnd
