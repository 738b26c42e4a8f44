; The Windows installer: per user, without administrator rights. Puts the window, the
; command-line tool and the licence into the user's programs folder, a Start-menu entry, a
; "Senden an" entry, the Explorer verb "Zeitstempel ändern…" on every file, and an uninstaller
; that Windows' list of programs knows. The build passes VERSION, OUTFILE, STAGE (the folder of
; the stripped programs and LICENSE.txt) and ICON with /D, and reads this file as UTF-8.
; 64-bit, as the programs it installs are.
Target amd64-unicode
RequestExecutionLevel user
SetCompressor /SOLID lzma
Unicode true

!include "MUI2.nsh"
!include "FileFunc.nsh"

!define PRODUCT "Tempalor"
!define AUTHORS "The Tempalor authors"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
; Per user, for every file type. The key's name is the verb's own, never shown.
!define VERB_KEY "Software\Classes\*\shell\tempalor.settimes"
!define VERB_NAME "Zeitstempel ändern…"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1031 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1031 "CompanyName" "${AUTHORS}"
VIAddVersionKey /LANG=1031 "FileDescription" "${PRODUCT} einrichten"
VIAddVersionKey /LANG=1031 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1031 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1031 "LegalCopyright" "Copyright © 2026 ${AUTHORS}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "German"

; Explorer reads the verbs anew when told that associations changed.
!macro NotifyShell
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
!macroend

Section "Install"
  SetShellVarContext current
  SetOutPath "$INSTDIR"
  File "${STAGE}\tempalor.exe"
  File "${STAGE}\tempalor-cli.exe"
  File "${STAGE}\LICENSE.txt"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateShortCut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\tempalor.exe"
  ; "Send to" hands every chosen file over as an argument of its own.
  CreateShortCut "$SENDTO\${PRODUCT}.lnk" "$INSTDIR\tempalor.exe"

  ; Explorer starts the command once per selected file ("Player": offered for any number of
  ; them); the starts that follow the first hand their names to its window.
  WriteRegStr HKCU "${VERB_KEY}" "" "${VERB_NAME}"
  WriteRegStr HKCU "${VERB_KEY}" "MUIVerb" "${VERB_NAME}"
  WriteRegStr HKCU "${VERB_KEY}" "Icon" '"$INSTDIR\tempalor.exe",0'
  WriteRegStr HKCU "${VERB_KEY}" "MultiSelectModel" "Player"
  WriteRegStr HKCU "${VERB_KEY}\command" "" '"$INSTDIR\tempalor.exe" "%1"'
  !insertmacro NotifyShell

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${AUTHORS}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\tempalor.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "URLInfoAbout" "https://www.morvane.example/tempalor"
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ; In KiB, what the list of programs shows as the size.
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

; The settings under Software\morvane stay: they are the user's, not the program's.
Section "Uninstall"
  SetShellVarContext current
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  Delete "$SENDTO\${PRODUCT}.lnk"
  DeleteRegKey HKCU "${VERB_KEY}"
  !insertmacro NotifyShell
  Delete "$INSTDIR\tempalor.exe"
  Delete "$INSTDIR\tempalor-cli.exe"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
