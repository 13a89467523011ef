; A silent installer that holds nothing but the NSIS recipe, for its test: it
; installs the exes and runs the recipe's step. When the step lets the install
; go on, the next line leaves the status that it branched on in
; $INSTDIR\status.txt; a step that fails the install never gets there.
; makensis -DEXE=path\to\quicklist-off.exe -DCHECK_EXE=path\to\quicklist-check.exe
;   -DRECIPE=path\to\switch-off.nsh -DOUT=installer.exe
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
    File "/oname=quicklist-check.exe" "${CHECK_EXE}"
    !include "${RECIPE}"
    FileOpen $1 "$INSTDIR\status.txt" w
    FileWrite $1 $0
    FileClose $1
SectionEnd
