; A silent installer that holds nothing but the NSIS recipe, for its test: it
; installs the exe and runs the recipe's step. When the step lets the install
; go on, the next line leaves the status that it branched on in
; $INSTDIR\status.txt; a step that fails the install never gets there.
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
    !include "${RECIPE}"
    FileOpen $1 "$INSTDIR\status.txt" w
    FileWrite $1 $0
    FileClose $1
SectionEnd
