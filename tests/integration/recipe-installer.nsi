; A silent installer around the NSIS recipe, for its test: it installs the exe,
; runs the recipe's step, and leaves the status the step branched on in
; $INSTDIR\status.txt. Exit code 3 when the step failed.
; makensis -DEXE=path\to\quicklist-off.exe -DRECIPE=path\to\switch-off.nsh -DOUT=installer.exe
Target amd64-unicode
Unicode true
!include LogicLib.nsh
Name "quicklist-off recipe test"
OutFile "${OUT}"
RequestExecutionLevel user
InstallDir "$TEMP\quicklist-off-recipe"
SilentInstall silent

Section
    SetOutPath $INSTDIR
    File "/oname=quicklist-off.exe" "${EXE}"
    ClearErrors
    !include "${RECIPE}"
    IfErrors 0 +2
        SetErrorLevel 3
    FileOpen $1 "$INSTDIR\status.txt" w
    FileWrite $1 $0
    FileClose $1
SectionEnd
