; The Windows installer: Vossik into Program Files, a Start-menu entry, an entry
; among the installed apps, .vsk files opening in Vossik, and "Open with Vossik" for
; maps and saved games without taking their default away from the game.
; makensis -DVERSION=1.2.0 -DSTAGE=folder -DFILES=files.nsh -DICON=vossik.ico -DOUTFILE=setup.exe vossik.nsi
; where STAGE holds what the zip holds and FILES lists its files for the uninstaller.
; /S installs and uninstalls without a question, and keeps the user's settings.

Unicode true
; 64-bit, as the program is.
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin

!include "LogicLib.nsh"
!include "x64.nsh"

Name "Vossik ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Vossik"
InstallDirRegKey HKLM "Software\Vossik" "InstallLocation"
Icon "${ICON}"
UninstallIcon "${ICON}"
BrandingText "Vossik ${VERSION}"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Vossik"
!define CLASSES "Software\Classes"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

; The program's verb for one kind of file.
!macro OpenWith ProgId Description
  WriteRegStr HKLM "${CLASSES}\${ProgId}" "" "${Description}"
  WriteRegStr HKLM "${CLASSES}\${ProgId}\DefaultIcon" "" "$INSTDIR\vossik.exe,0"
  WriteRegStr HKLM "${CLASSES}\${ProgId}\shell\open\command" "" '"$INSTDIR\vossik.exe" "%1"'
!macroend

Section
  SetRegView 64
  SetShellVarContext all
  SetOutPath "$INSTDIR"
  File /r "${STAGE}/*.*"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortcut "$SMPROGRAMS\Vossik.lnk" "$INSTDIR\vossik.exe"

  WriteRegStr HKLM "Software\Vossik" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Vossik"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Vossik contributors"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\vossik.exe,0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1

  ; A .vsk is Vossik's own: it opens there.
  !insertmacro OpenWith "Vossik.RestrictionSet" "Vossik restriction set"
  WriteRegStr HKLM "${CLASSES}\.vsk" "" "Vossik.RestrictionSet"
  ; Maps and saved games belong to the game: Vossik is offered, not made the default.
  !insertmacro OpenWith "Vossik.Map" "WarCraft II map"
  !insertmacro OpenWith "Vossik.SavedGame" "WarCraft II saved game"
  WriteRegStr HKLM "${CLASSES}\.pud\OpenWithProgids" "Vossik.Map" ""
  WriteRegStr HKLM "${CLASSES}\.sav\OpenWithProgids" "Vossik.SavedGame" ""
  WriteRegStr HKLM "${CLASSES}\Applications\vossik.exe" "FriendlyAppName" "Vossik"
  WriteRegStr HKLM "${CLASSES}\Applications\vossik.exe\shell\open\command" "" '"$INSTDIR\vossik.exe" "%1"'
  WriteRegStr HKLM "${CLASSES}\Applications\vossik.exe\SupportedTypes" ".vsk" ""
  WriteRegStr HKLM "${CLASSES}\Applications\vossik.exe\SupportedTypes" ".pud" ""
  WriteRegStr HKLM "${CLASSES}\Applications\vossik.exe\SupportedTypes" ".sav" ""
  ; Tells Explorer that file types changed.
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
SectionEnd

Section "Uninstall"
  SetRegView 64
  SetShellVarContext all
  Delete "$SMPROGRAMS\Vossik.lnk"
  ; Only what the installer put there: a folder the user chose may hold more.
  !include "${FILES}"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"

  ReadRegStr $0 HKLM "${CLASSES}\.vsk" ""
  ${If} $0 == "Vossik.RestrictionSet"
    DeleteRegKey HKLM "${CLASSES}\.vsk"
  ${EndIf}
  DeleteRegValue HKLM "${CLASSES}\.pud\OpenWithProgids" "Vossik.Map"
  DeleteRegKey /ifempty HKLM "${CLASSES}\.pud\OpenWithProgids"
  DeleteRegKey /ifempty HKLM "${CLASSES}\.pud"
  DeleteRegValue HKLM "${CLASSES}\.sav\OpenWithProgids" "Vossik.SavedGame"
  DeleteRegKey /ifempty HKLM "${CLASSES}\.sav\OpenWithProgids"
  DeleteRegKey /ifempty HKLM "${CLASSES}\.sav"
  DeleteRegKey HKLM "${CLASSES}\Vossik.RestrictionSet"
  DeleteRegKey HKLM "${CLASSES}\Vossik.Map"
  DeleteRegKey HKLM "${CLASSES}\Vossik.SavedGame"
  DeleteRegKey HKLM "${CLASSES}\Applications\vossik.exe"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  DeleteRegKey HKLM "Software\Vossik"
  ; The user's own settings (recent files, folders, window places) go only when asked;
  ; a silent uninstall keeps them.
  MessageBox MB_YESNO|MB_ICONQUESTION|MB_DEFBUTTON2 \
    "Remove your Vossik settings too (recent files, dialog folders, window places)?" /SD IDNO IDNO keepSettings
    DeleteRegKey HKCU "Software\Vossik"
  keepSettings:
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
SectionEnd
