; Reading a folder from the installer's command line. NSIS's own GetOptions
; misses an option that is quoted as a whole, which is how shells and Wine
; pass an argument with spaces in it; this accepts all three spellings:
;   /VST2DIR=C:\My Plugins      (up to the next " /" or the end)
;   /VST2DIR="C:\My Plugins"
;   "/VST2DIR=C:\My Plugins"

!include FileFunc.nsh
!include LogicLib.nsh

Var OptionName
Var OptionValue
Var OptionLine
Var OptionAt
Var OptionLength
Var OptionQuoted
Var OptionPart

; In: $OptionName (such as "/VST2DIR=", matched without regard to case).
; Out: $OptionValue, and the error flag when the option is absent.
Function ReadPathOption
    StrCpy $OptionValue ""
    ${GetParameters} $OptionLine
    StrLen $OptionLength $OptionName
    StrCpy $OptionAt 0
    ${Do}
        StrCpy $OptionPart $OptionLine $OptionLength $OptionAt
        ${If} $OptionPart == ""
            SetErrors
            Return
        ${EndIf}
        ${If} $OptionPart == $OptionName
            ${ExitDo}
        ${EndIf}
        IntOp $OptionAt $OptionAt + 1
    ${Loop}

    ; Quoted as a whole, or its value quoted?
    StrCpy $OptionQuoted 0
    ${If} $OptionAt > 0
        IntOp $OptionAt $OptionAt - 1
        StrCpy $OptionPart $OptionLine 1 $OptionAt
        ${If} $OptionPart == '"'
            StrCpy $OptionQuoted 1
        ${EndIf}
        IntOp $OptionAt $OptionAt + 1
    ${EndIf}
    IntOp $OptionAt $OptionAt + $OptionLength
    StrCpy $OptionPart $OptionLine 1 $OptionAt
    ${If} $OptionQuoted == 0
    ${AndIf} $OptionPart == '"'
        StrCpy $OptionQuoted 1
        IntOp $OptionAt $OptionAt + 1
    ${EndIf}

    ${Do}
        StrCpy $OptionPart $OptionLine 2 $OptionAt
        ${If} $OptionPart == ""
        ${OrIf} $OptionQuoted$OptionPart == "0 /"
            ${ExitDo}
        ${EndIf}
        StrCpy $OptionPart $OptionPart 1
        ${If} $OptionQuoted$OptionPart == '1"'
            ${ExitDo}
        ${EndIf}
        StrCpy $OptionValue "$OptionValue$OptionPart"
        IntOp $OptionAt $OptionAt + 1
    ${Loop}

    ${Do}
        StrCpy $OptionPart $OptionValue 1 -1
        ${If} $OptionPart != " "
            ${ExitDo}
        ${EndIf}
        StrCpy $OptionValue $OptionValue -1
    ${Loop}
    ClearErrors
FunctionEnd
