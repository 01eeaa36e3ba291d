; Helpers shared by the installer and the uninstaller (each gets its own copy:
; the uninstaller's functions carry the "un." prefix).
;
; Folders. An install remembers, for every folder it puts files into, the
; highest folder it had to create on the way there ("" when the folder was
; already there). Removing the install removes the folder and its parents up to
; that one, each only while it is empty: folders that were there before, and
; folders in which someone else keeps files, stay.
;
; Sameness. Two folders are compared without regard to case, in their short
; forms when both exist (a folder given as C:\PROGRA~1\... is the same as
; C:\Program Files\...).
;
; Files in use. Before anything is replaced or removed, every plug-in file that
; is about to be is opened for writing. A file that a host has loaded cannot
; be, and the user gets the choice of Retry (after closing the host) or Cancel,
; which stops before anything was changed.

!include FileFunc.nsh
!include LogicLib.nsh

Var FolderPath  ; the folder
Var FolderTop   ; the highest folder created on the way to it, "" when none
Var FolderWalk
Var FolderLength
Var FolderHead
Var FolderOther ; the folder SameFolder compares $FolderPath with
Var FolderSame  ; SameFolder's answer: 1 or 0
Var FolderShort
Var FolderOtherShort
Var FileToCheck
Var FileHandle

!macro MURLANE_FOLDER_FUNCTIONS un

; $FolderSame: 1 when $FolderPath and $FolderOther name the same folder, 0
; when not or when one of them is "".
Function ${un}SameFolder
    StrCpy $FolderSame 0
    ${If} $FolderPath == ""
    ${OrIf} $FolderOther == ""
        Return
    ${EndIf}
    ClearErrors
    GetFullPathName /SHORT $FolderShort $FolderPath
    GetFullPathName /SHORT $FolderOtherShort $FolderOther
    ${If} ${Errors}
        StrCpy $FolderShort $FolderPath
        StrCpy $FolderOtherShort $FolderOther
    ${EndIf}
    ${If} $FolderShort == $FolderOtherShort
        StrCpy $FolderSame 1
    ${EndIf}
FunctionEnd

; Removes $FolderPath and then its parents up to $FolderTop, each only while
; it is empty. Does nothing when $FolderTop is "" (the folder was there before)
; or is neither $FolderPath nor one of its parents.
Function ${un}ReleaseFolder
    ${If} $FolderTop == ""
    ${OrIf} $FolderPath == ""
        Return
    ${EndIf}

    StrLen $FolderLength $FolderTop
    StrCpy $FolderHead $FolderPath $FolderLength
    ${If} $FolderHead != $FolderTop
        Return
    ${EndIf}
    StrCpy $FolderHead $FolderPath 1 $FolderLength
    ${If} $FolderHead != ""
    ${AndIf} $FolderHead != "\"
        Return
    ${EndIf}

    StrCpy $FolderWalk $FolderPath
    ${Do}
        RMDir $FolderWalk
        ${If} ${FileExists} "$FolderWalk\*.*"
        ${OrIf} $FolderWalk == $FolderTop
            ${ExitDo}
        ${EndIf}
        ${GetParent} $FolderWalk $FolderWalk
    ${LoopUntil} $FolderWalk == ""
FunctionEnd

; Returns when $FileToCheck is missing or can be written; otherwise asks for
; Retry or Cancel (Cancel in a silent run) and aborts on Cancel.
Function ${un}CheckFileFree
    check:
    ${IfNot} ${FileExists} $FileToCheck
        Return
    ${EndIf}
    ClearErrors
    FileOpen $FileHandle $FileToCheck a
    ${IfNot} ${Errors}
        FileClose $FileHandle
        Return
    ${EndIf}
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
        "$FileToCheck$\r$\n$\r$\nThis plug-in file is in use, most likely by a host program that has it loaded, so it cannot be replaced or removed now.$\r$\n$\r$\nClose that program, then choose Retry. Cancel stops here: nothing has been changed." \
        /SD IDCANCEL IDRETRY check
    Abort "Stopped: $FileToCheck is in use. Nothing has been changed."
FunctionEnd

!macroend

!insertmacro MURLANE_FOLDER_FUNCTIONS ""

; Creates $FolderPath and its missing parents; sets $FolderTop to the highest
; folder it created. Aborts when the folder cannot be made.
Function ClaimFolder
    StrCpy $FolderTop ""
    StrCpy $FolderWalk $FolderPath
    ${DoUntil} $FolderWalk == ""
        ${If} ${FileExists} "$FolderWalk\*.*"
            ${ExitDo}
        ${EndIf}
        StrCpy $FolderTop $FolderWalk
        ${GetParent} $FolderWalk $FolderWalk
    ${Loop}

    ClearErrors
    CreateDirectory $FolderPath
    ${If} ${Errors}
        MessageBox MB_OK|MB_ICONSTOP "The folder$\r$\n$FolderPath$\r$\ncannot be created." /SD IDOK
        Abort "The folder $FolderPath cannot be created."
    ${EndIf}
FunctionEnd

!insertmacro MURLANE_FOLDER_FUNCTIONS "un."

!macro MURLANE_CLAIM_FOLDER path top
    StrCpy $FolderPath "${path}"
    Call ClaimFolder
    StrCpy ${top} $FolderTop
!macroend

!macro MURLANE_RELEASE_FOLDER un path top
    StrCpy $FolderPath "${path}"
    StrCpy $FolderTop "${top}"
    Call ${un}ReleaseFolder
!macroend

!macro MURLANE_SAME_FOLDER un path other
    StrCpy $FolderPath "${path}"
    StrCpy $FolderOther "${other}"
    Call ${un}SameFolder
!macroend

!macro MURLANE_CHECK_FILE_FREE un path
    StrCpy $FileToCheck "${path}"
    Call ${un}CheckFileFree
!macroend

; Where an install puts files into a folder that an earlier install may have
; used too: the earlier folder stays claimed when it is the same and still
; there; otherwise it is released and the new one claimed. In: $SettleEarlier,
; $SettleEarlierTop (the earlier install's record, "" when none), $SettleNew,
; $SettleWanted (1 when this install puts files there). Out: $SettleTop, the
; record for this install.
Var SettleEarlier
Var SettleEarlierTop
Var SettleNew
Var SettleWanted
Var SettleTop

Function SettleFolder
    ${If} $SettleWanted == 1
    ${AndIf} $SettleEarlier != ""
    ${AndIf} $SettleEarlier == $SettleNew
    ${AndIf} ${FileExists} "$SettleNew\*.*"
        StrCpy $SettleTop $SettleEarlierTop
        Return
    ${EndIf}

    !insertmacro MURLANE_RELEASE_FOLDER "" $SettleEarlier $SettleEarlierTop
    StrCpy $SettleTop ""
    ${If} $SettleWanted == 1
        !insertmacro MURLANE_CLAIM_FOLDER $SettleNew $SettleTop
    ${EndIf}
FunctionEnd

!macro MURLANE_SETTLE_FOLDER earlier earlierTop new wanted top
    StrCpy $SettleEarlier "${earlier}"
    StrCpy $SettleEarlierTop "${earlierTop}"
    StrCpy $SettleNew "${new}"
    StrCpy $SettleWanted "${wanted}"
    Call SettleFolder
    StrCpy ${top} $SettleTop
!macroend
