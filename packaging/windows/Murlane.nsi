; The Windows installer of the two plug-ins, made by the Windows build
; (cmake/WindowsBuild.cmake runs makensis). A 64-bit installer: it writes the
; 64-bit folders and the 64-bit registry view.
;   VST3 bundle   %CommonProgramFiles%\VST3\Tavrik Murlane.vst3
;   VST2 file     a folder the user chooses, by default %ProgramFiles%\VSTPlugins
;   $INSTDIR      %ProgramFiles%\Tavrik\Murlane: the read-me and the uninstaller
; Each format is a component that can be left out. Installing over an earlier
; install replaces its files, wherever it put them; the uninstaller removes
; what the install made and nothing else (see Folders.nsh). $INSTDIR is a
; folder of the product's own (OwnInstallFolder): a chosen folder in which
; other files live gets the product's name appended, or the install stops.
;
; Silent use:  Setup.exe /S [/VST2DIR=<folder>] [/NOVST3] [/NOVST2] [/D=<folder>]
;              Uninstall.exe /S
;
; The build defines: PRODUCT_NAME, PRODUCT_SHORT_NAME, COMPANY_NAME, VERSION,
; WEBSITE, VST3_BUNDLE_DIR, VST2_FILE, README_FILE and OUT_FILE.

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestDPIAware true
; A file that cannot be written stops the install (Retry or Abort), never skipped.
AllowSkipFiles off

!addincludedir "${__FILEDIR__}"
!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include Sections.nsh
!include Folders.nsh
!include CommandLine.nsh

!define BUNDLE_NAME "${PRODUCT_NAME}.vst3"
!define BUNDLE_BINARY "Contents\x86_64-win\${PRODUCT_NAME}.vst3"
!define VST2_NAME "${PRODUCT_NAME}.dll"
!define README_NAME "Read Me.txt"
!define UNINSTALLER_NAME "Uninstall.exe"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT_NAME}"
!define COMPANY_KEY "Software\${COMPANY_NAME}"
!define PRODUCT_KEY "${COMPANY_KEY}\${PRODUCT_SHORT_NAME}"

Name "${PRODUCT_NAME} ${VERSION}"
OutFile "${OUT_FILE}"
InstallDir "$PROGRAMFILES64\${COMPANY_NAME}\${PRODUCT_SHORT_NAME}"
InstallDirRegKey HKLM "${PRODUCT_KEY}" "InstallDir"
BrandingText "${PRODUCT_NAME} ${VERSION}"
ShowInstDetails show
ShowUninstDetails show

; What the earlier install recorded (all "" when there was none), and this
; install's folders with their records.
Var EarlierInstDir
Var EarlierInstTop
Var EarlierVst3Dir
Var EarlierVst3Top
Var EarlierVst2Dir
Var EarlierVst2Top
Var ChosenInstDir
Var InstTop
Var Vst3Dir
Var Vst3Top
Var Vst2Dir
Var Vst2Top
Var InstalledHere ; the uninstaller's: 1 when it is in the recorded install's folder
Var Parameters
Var Option
Var Size

; The earlier install's record into the Earlier* variables (the installer's
; .onInit and the uninstaller both read it; the 64-bit view must be set).
!macro MURLANE_READ_RECORD
    ReadRegStr $EarlierInstDir HKLM "${PRODUCT_KEY}" "InstallDir"
    ReadRegStr $EarlierInstTop HKLM "${PRODUCT_KEY}" "InstallDirTop"
    ReadRegStr $EarlierVst3Dir HKLM "${PRODUCT_KEY}" "Vst3Dir"
    ReadRegStr $EarlierVst3Top HKLM "${PRODUCT_KEY}" "Vst3DirTop"
    ReadRegStr $EarlierVst2Dir HKLM "${PRODUCT_KEY}" "Vst2Dir"
    ReadRegStr $EarlierVst2Top HKLM "${PRODUCT_KEY}" "Vst2DirTop"
!macroend

; A format's part of the record: its folder with the highest folder the install
; created, when the section is chosen (its size then counts in $Size); no
; folder when it is left out.
!macro MURLANE_RECORD_FORMAT section key dir top
    ${If} ${SectionIsSelected} ${section}
        WriteRegStr HKLM "${PRODUCT_KEY}" "${key}Dir" ${dir}
        WriteRegStr HKLM "${PRODUCT_KEY}" "${key}DirTop" ${top}
        SectionGetSize ${section} $Option
        IntOp $Size $Size + $Option
    ${Else}
        DeleteRegValue HKLM "${PRODUCT_KEY}" "${key}Dir"
        DeleteRegValue HKLM "${PRODUCT_KEY}" "${key}DirTop"
    ${EndIf}
!macroend

!define MUI_ABORTWARNING
!define MUI_ICON "${NSISDIR}\Contrib\Graphics\Icons\modern-install.ico"
!define MUI_UNICON "${NSISDIR}\Contrib\Graphics\Icons\modern-uninstall.ico"

!define MUI_WELCOMEPAGE_TEXT "This installs ${PRODUCT_NAME} ${VERSION}, a one-knob voice effect, as a VST3 and a VST2 plug-in for 64-bit hosts.$\r$\n$\r$\nClose your host programs before you continue: a plug-in file that a host has loaded cannot be replaced.$\r$\n$\r$\n$_CLICK"
!insertmacro MUI_PAGE_WELCOME

!define MUI_COMPONENTSPAGE_SMALLDESC
!define MUI_PAGE_CUSTOMFUNCTION_LEAVE ComponentsLeave
!insertmacro MUI_PAGE_COMPONENTS

; The VST2 folder, only when the VST2 plug-in is chosen.
!define MUI_PAGE_HEADER_TEXT "VST2 plug-in folder"
!define MUI_PAGE_HEADER_SUBTEXT "Choose the folder your hosts search for VST2 plug-ins."
!define MUI_DIRECTORYPAGE_TEXT_TOP "The VST2 plug-in (${VST2_NAME}) goes into this folder. Hosts look for VST2 plug-ins in the folders set in their options: choose one of those, or add this one there."
!define MUI_DIRECTORYPAGE_TEXT_DESTINATION "VST2 plug-in folder"
!define MUI_DIRECTORYPAGE_VARIABLE $Vst2Dir
!define MUI_PAGE_CUSTOMFUNCTION_PRE Vst2FolderPre
!define MUI_PAGE_CUSTOMFUNCTION_LEAVE NormalizeVst2Dir
!insertmacro MUI_PAGE_DIRECTORY

!insertmacro MUI_PAGE_INSTFILES

!define MUI_FINISHPAGE_SHOWREADME "$INSTDIR\${README_NAME}"
!define MUI_FINISHPAGE_SHOWREADME_TEXT "Show the read-me"
!define MUI_FINISHPAGE_SHOWREADME_NOTCHECKED
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductName" "${PRODUCT_NAME}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "CompanyName" "${COMPANY_NAME}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileDescription" "${PRODUCT_NAME} ${VERSION} Setup"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "LegalCopyright" "${COMPANY_NAME}"

Section "-Prepare"
    Call PrepareInstall
SectionEnd

Section "VST3 plug-in" SecVst3
    SetOutPath "$Vst3Dir\${BUNDLE_NAME}"
    File /r "${VST3_BUNDLE_DIR}\*"
SectionEnd

Section "VST2 plug-in" SecVst2
    SetOutPath $Vst2Dir
    File "/oname=${VST2_NAME}" "${VST2_FILE}"
SectionEnd

Section "-Register" SecRegister
    SetOutPath $INSTDIR
    File "/oname=${README_NAME}" "${README_FILE}"
    WriteUninstaller "$INSTDIR\${UNINSTALLER_NAME}"

    ; The installer's own record: what the next install replaces and the uninstaller removes.
    WriteRegStr HKLM "${PRODUCT_KEY}" "InstallDir" $INSTDIR
    WriteRegStr HKLM "${PRODUCT_KEY}" "InstallDirTop" $InstTop
    WriteRegStr HKLM "${PRODUCT_KEY}" "Version" "${VERSION}"
    ; EstimatedSize below: kilobytes of the chosen sections.
    SectionGetSize ${SecRegister} $Size
    !insertmacro MURLANE_RECORD_FORMAT ${SecVst3} "Vst3" $Vst3Dir $Vst3Top
    !insertmacro MURLANE_RECORD_FORMAT ${SecVst2} "Vst2" $Vst2Dir $Vst2Top

    ; "Installed apps"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT_NAME}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${COMPANY_NAME}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "URLInfoAbout" "${WEBSITE}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" $INSTDIR
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${UNINSTALLER_NAME},0"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER_NAME}"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER_NAME}" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $Size
SectionEnd

; The functions below come after the sections: they refer to them.

; Before anything changes: every plug-in file this install replaces or removes
; must be free; then the earlier install's plug-in files go (they are replaced,
; or removed for a format left out this time) and the folders are settled.
Function PrepareInstall
    SetRegView 64

    Call OwnInstallFolder
    ${If} ${SectionIsSelected} ${SecVst2}
        Call NormalizeVst2Dir
    ${EndIf}

    ${If} $EarlierVst3Dir != ""
        !insertmacro MURLANE_CHECK_FILE_FREE "" "$EarlierVst3Dir\${BUNDLE_NAME}\${BUNDLE_BINARY}"
    ${EndIf}
    ${If} $EarlierVst2Dir != ""
        !insertmacro MURLANE_CHECK_FILE_FREE "" "$EarlierVst2Dir\${VST2_NAME}"
    ${EndIf}
    ${If} ${SectionIsSelected} ${SecVst3}
        !insertmacro MURLANE_CHECK_FILE_FREE "" "$Vst3Dir\${BUNDLE_NAME}\${BUNDLE_BINARY}"
    ${EndIf}
    ${If} ${SectionIsSelected} ${SecVst2}
        !insertmacro MURLANE_CHECK_FILE_FREE "" "$Vst2Dir\${VST2_NAME}"
    ${EndIf}

    ${If} $EarlierVst3Dir != ""
        DetailPrint "Removing the earlier VST3 plug-in from $EarlierVst3Dir"
        RMDir /r "$EarlierVst3Dir\${BUNDLE_NAME}"
    ${EndIf}
    ${If} $EarlierVst2Dir != ""
        DetailPrint "Removing the earlier VST2 plug-in from $EarlierVst2Dir"
        Delete "$EarlierVst2Dir\${VST2_NAME}"
    ${EndIf}
    ${If} $EarlierInstDir != ""
    ${AndIf} $EarlierInstDir != $INSTDIR
        Delete "$EarlierInstDir\${README_NAME}"
        Delete "$EarlierInstDir\${UNINSTALLER_NAME}"
    ${EndIf}

    !insertmacro MURLANE_SETTLE_FOLDER $EarlierInstDir $EarlierInstTop $INSTDIR 1 $InstTop
    ; $Option: 1 when the format is chosen, 0 when not (SF_SELECTED is 1).
    SectionGetFlags ${SecVst3} $Option
    IntOp $Option $Option & ${SF_SELECTED}
    !insertmacro MURLANE_SETTLE_FOLDER $EarlierVst3Dir $EarlierVst3Top $Vst3Dir $Option $Vst3Top
    SectionGetFlags ${SecVst2} $Option
    IntOp $Option $Option & ${SF_SELECTED}
    !insertmacro MURLANE_SETTLE_FOLDER $EarlierVst2Dir $EarlierVst2Top $Vst2Dir $Option $Vst2Top
FunctionEnd

; The read-me and the uninstaller go only into a folder of the product's own,
; so that nothing of another program's is overwritten there, nor later
; removed by the uninstaller: the chosen folder ($INSTDIR: the default, the
; earlier install's or /D=) when it is one, otherwise that folder with the
; product's name appended (as installers' folder pages do); when that is no
; folder of its own either, the install stops before anything changed.
Function OwnInstallFolder
    Call IsOwnInstallFolder
    ${If} $Option == 1
        Return
    ${EndIf}
    StrCpy $ChosenInstDir $INSTDIR
    StrCpy $INSTDIR "$INSTDIR\${PRODUCT_SHORT_NAME}"
    Call IsOwnInstallFolder
    ${If} $Option == 1
        DetailPrint "$ChosenInstDir holds other files: installing into $INSTDIR"
        Return
    ${EndIf}
    MessageBox MB_OK|MB_ICONSTOP "Other programs' files are in the folder$\r$\n$ChosenInstDir$\r$\nand in$\r$\n$INSTDIR$\r$\nChoose an empty folder, or one of ${PRODUCT_NAME}'s own." /SD IDOK
    Abort "Stopped: $ChosenInstDir and $INSTDIR hold other programs' files. Nothing has been changed."
FunctionEnd

; $Option: 1 when $INSTDIR is a folder of the product's own: nothing there
; yet, an empty folder, or the earlier install's folder; 0 otherwise (a
; folder with other files in it, or a file).
Function IsOwnInstallFolder
    StrCpy $Option 1
    !insertmacro MURLANE_SAME_FOLDER "" $INSTDIR $EarlierInstDir
    ${If} $FolderSame == 1
        Return
    ${EndIf}
    ${DirState} $INSTDIR $Size
    ${If} $Size == 0
        Return
    ${EndIf}
    ${If} $Size == -1
    ${AndIfNot} ${FileExists} $INSTDIR
        Return
    ${EndIf}
    StrCpy $Option 0
FunctionEnd

!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
    !insertmacro MUI_DESCRIPTION_TEXT ${SecVst3} "The VST3 plug-in, into the folder every VST3 host searches ($COMMONFILES64\VST3)."
    !insertmacro MUI_DESCRIPTION_TEXT ${SecVst2} "The VST2 plug-in, for hosts that use VST2; its folder is chosen on the next page."
!insertmacro MUI_FUNCTION_DESCRIPTION_END

Function .onInit
    SetRegView 64
    !insertmacro MURLANE_READ_RECORD

    StrCpy $Vst3Dir "$COMMONFILES64\VST3"
    StrCpy $Vst2Dir "$PROGRAMFILES64\VSTPlugins"
    ${If} $EarlierVst2Dir != ""
        StrCpy $Vst2Dir $EarlierVst2Dir
    ${EndIf}

    StrCpy $OptionName "/VST2DIR="
    Call ReadPathOption
    ${IfNot} ${Errors}
        StrCpy $Vst2Dir $OptionValue
    ${EndIf}
    ${GetParameters} $Parameters
    ClearErrors
    ${GetOptions} $Parameters "/NOVST3" $Option
    ${IfNot} ${Errors}
        !insertmacro UnselectSection ${SecVst3}
    ${EndIf}
    ClearErrors
    ${GetOptions} $Parameters "/NOVST2" $Option
    ${IfNot} ${Errors}
        !insertmacro UnselectSection ${SecVst2}
    ${EndIf}

    ${If} ${Silent}
        Call ComponentsLeave
    ${EndIf}
FunctionEnd

; At least one format must be chosen.
Function ComponentsLeave
    ${IfNot} ${SectionIsSelected} ${SecVst3}
    ${AndIfNot} ${SectionIsSelected} ${SecVst2}
        MessageBox MB_OK|MB_ICONEXCLAMATION "Choose at least one of the two plug-in formats." /SD IDOK
        ${If} ${Silent}
            SetErrorLevel 2
            Quit
        ${EndIf}
        Abort
    ${EndIf}
FunctionEnd

Function Vst2FolderPre
    ${IfNot} ${SectionIsSelected} ${SecVst2}
        Abort
    ${EndIf}
FunctionEnd

; The VST2 folder must be a full path (X:\... or \\server\...); a trailing
; backslash is dropped.
Function NormalizeVst2Dir
    StrCpy $Option $Vst2Dir 2 1
    StrCpy $Size $Vst2Dir 2
    ${If} $Option != ":\"
    ${AndIf} $Size != "\\"
        MessageBox MB_OK|MB_ICONSTOP "The VST2 plug-in folder $\"$Vst2Dir$\" is not a full path." /SD IDOK
        Abort "The VST2 plug-in folder $\"$Vst2Dir$\" is not a full path."
    ${EndIf}
    ${Do}
        StrCpy $Option $Vst2Dir 1 -1
        StrLen $Size $Vst2Dir
        ${If} $Option != "\"
        ${OrIf} $Size <= 3
            ${ExitDo}
        ${EndIf}
        StrCpy $Vst2Dir $Vst2Dir -1
    ${Loop}
FunctionEnd

Function un.onInit
    SetRegView 64
FunctionEnd

; Removes what the install recorded: the plug-ins, the read-me and the
; uninstaller, the folders the install created (while empty), the keys. An
; uninstaller started from (or with _?= naming) another folder than the
; recorded install's stops: the files beside it are not the install's.
Section "Uninstall"
    SetRegView 64
    !insertmacro MURLANE_READ_RECORD

    !insertmacro MURLANE_SAME_FOLDER "un." $INSTDIR $EarlierInstDir
    StrCpy $InstalledHere $FolderSame
    ${If} $EarlierInstDir != ""
    ${AndIf} $InstalledHere != 1
        MessageBox MB_OK|MB_ICONSTOP "${PRODUCT_NAME} is installed in$\r$\n$EarlierInstDir$\r$\nThis uninstaller, in $INSTDIR, is not that install's; use the one there." /SD IDOK
        Abort "Stopped: ${PRODUCT_NAME} is installed in $EarlierInstDir, not in $INSTDIR. Nothing has been changed."
    ${EndIf}

    ${If} $EarlierVst3Dir != ""
        !insertmacro MURLANE_CHECK_FILE_FREE "un." "$EarlierVst3Dir\${BUNDLE_NAME}\${BUNDLE_BINARY}"
    ${EndIf}
    ${If} $EarlierVst2Dir != ""
        !insertmacro MURLANE_CHECK_FILE_FREE "un." "$EarlierVst2Dir\${VST2_NAME}"
    ${EndIf}

    ; Every file first, then the folders: one folder may serve two purposes.
    ${If} $EarlierVst3Dir != ""
        RMDir /r "$EarlierVst3Dir\${BUNDLE_NAME}"
    ${EndIf}
    ${If} $EarlierVst2Dir != ""
        Delete "$EarlierVst2Dir\${VST2_NAME}"
    ${EndIf}
    ; Without a record nothing here is known to be the install's.
    ${If} $InstalledHere == 1
        Delete "$INSTDIR\${README_NAME}"
        Delete "$INSTDIR\${UNINSTALLER_NAME}"
    ${EndIf}

    !insertmacro MURLANE_RELEASE_FOLDER "un." $EarlierVst3Dir $EarlierVst3Top
    !insertmacro MURLANE_RELEASE_FOLDER "un." $EarlierVst2Dir $EarlierVst2Top
    ${If} $InstalledHere == 1
        !insertmacro MURLANE_RELEASE_FOLDER "un." $EarlierInstDir $EarlierInstTop
    ${EndIf}

    ; The uninstall entry goes last: until everything else is gone, it stays
    ; for another try.
    DeleteRegKey HKLM "${PRODUCT_KEY}"
    DeleteRegKey /ifempty HKLM "${COMPANY_KEY}"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
