; The Windows installer: the VST3 bundle (32-bit and 64-bit modules) where hosts look for
; plug-ins, the factory presets where hosts look for a plug-in's presets, the guide, and an
; uninstaller that removes exactly what was installed. The player's own presets and controller
; map (in %APPDATA%\Brasswick\Cantoria) are never touched.
;
; makensis -DVERSION=1.0.0 -DSTAGE=<folder from make-release.sh> -DOUTFILE=<setup.exe> cantoria.nsi

; A 64-bit installer: it is what 64-bit Windows runs natively (and what can be tested where
; 32-bit programs cannot run). It installs the bundle for both 64-bit and 32-bit hosts; on
; 32-bit Windows the zip beside it is copied by hand.
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestDPIAware true

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "${STAGE}/files.nsh"

!define PRODUCT "Cantoria"
!define COMPANY "Brasswick"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
!define UNINSTALLER "Uninstall ${PRODUCT}.exe"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${COMPANY}\${PRODUCT}"
BrandingText "${COMPANY} ${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "CompanyName" "${COMPANY}"
VIAddVersionKey "FileDescription" "${PRODUCT} ${VERSION} installer"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "GPL-3.0-or-later"

!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_SHOWREADME "$INSTDIR\${PRODUCT} Guide.html"
!define MUI_FINISHPAGE_SHOWREADME_TEXT "Open the guide"
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_LICENSE "${STAGE}/LICENSE.txt"
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Var PresetRoot
Var Vst3Root32

; Remembers whether a shared folder (VST3, VST3 Presets) existed before, so that the
; uninstaller removes it only if the installer made it and it is empty again.
!macro NoteNewFolder PATH FLAG
  ${IfNot} ${FileExists} "${PATH}\*.*"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "${FLAG}" "1"
  ${EndIf}
!macroend

!macro RemoveIfOurs PATH FLAG
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "${FLAG}"
  ${If} $0 == "1"
    RMDir "${PATH}"
  ${EndIf}
!macroend

Function .onInit
  SetRegView 64
FunctionEnd

Function un.onInit
  SetRegView 64
FunctionEnd

Section "Cantoria" SecMain
  SectionIn RO
  ; The presets go to the documents of the player who runs the installer.
  SetShellVarContext current
  StrCpy $PresetRoot "$DOCUMENTS\VST3 Presets"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "PresetRoot" "$PresetRoot"
  ; 64-bit hosts look in Program Files, 32-bit hosts in Program Files (x86); one bundle
  ; holds both modules, so each finds its own. A 64-bit installer's $COMMONFILES32 is the
  ; native folder: the 32-bit one comes from the environment.
  !insertmacro NoteNewFolder "$COMMONFILES64\VST3" "MadeVst3Folder64"
  !insertmacro InstallBundle "$COMMONFILES64\VST3"
  ReadEnvStr $Vst3Root32 "CommonProgramFiles(x86)"
  ${If} $Vst3Root32 != ""
  ${AndIf} $Vst3Root32 != "$COMMONFILES64"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "CommonFiles32" "$Vst3Root32"
    !insertmacro NoteNewFolder "$Vst3Root32\VST3" "MadeVst3Folder32"
    !insertmacro InstallBundle "$Vst3Root32\VST3"
  ${EndIf}

  !insertmacro NoteNewFolder "$PresetRoot" "MadePresetRoot"
  CreateDirectory "$PresetRoot\${COMPANY}\${PRODUCT}"
  !insertmacro InstallPresets "$PresetRoot\${COMPANY}\${PRODUCT}"

  SetOutPath "$INSTDIR"
  File "${STAGE}/${PRODUCT} Guide.html"
  File "${STAGE}/LICENSE.txt"
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"

  SetShellVarContext all
  CreateDirectory "$SMPROGRAMS\${PRODUCT}"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}\${PRODUCT} Guide.lnk" "$INSTDIR\${PRODUCT} Guide.html"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}\Uninstall ${PRODUCT}.lnk" "$INSTDIR\${UNINSTALLER}"

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT} ${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${COMPANY}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  ReadRegStr $PresetRoot HKLM "${UNINSTALL_KEY}" "PresetRoot"

  !insertmacro RemoveBundle "$COMMONFILES64\VST3"
  !insertmacro RemoveIfOurs "$COMMONFILES64\VST3" "MadeVst3Folder64"
  ReadRegStr $Vst3Root32 HKLM "${UNINSTALL_KEY}" "CommonFiles32"
  ${If} $Vst3Root32 != ""
    !insertmacro RemoveBundle "$Vst3Root32\VST3"
    !insertmacro RemoveIfOurs "$Vst3Root32\VST3" "MadeVst3Folder32"
  ${EndIf}

  ; Only our factory presets: one the player saved into this folder keeps it alive.
  ${If} $PresetRoot != ""
    !insertmacro RemovePresets "$PresetRoot\${COMPANY}\${PRODUCT}"
    RMDir "$PresetRoot\${COMPANY}\${PRODUCT}"
    RMDir "$PresetRoot\${COMPANY}"
    !insertmacro RemoveIfOurs "$PresetRoot" "MadePresetRoot"
  ${EndIf}

  SetShellVarContext all
  Delete "$SMPROGRAMS\${PRODUCT}\${PRODUCT} Guide.lnk"
  Delete "$SMPROGRAMS\${PRODUCT}\Uninstall ${PRODUCT}.lnk"
  RMDir "$SMPROGRAMS\${PRODUCT}"

  Delete "$INSTDIR\${PRODUCT} Guide.html"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\${UNINSTALLER}"
  RMDir "$INSTDIR"
  RMDir "$PROGRAMFILES64\${COMPANY}"

  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
