; An NSIS installer step: switches QuickList off in the user's settings file
; with the quicklist-off.exe installed to $INSTDIR. Needs LogicLib.nsh.
; nsExec runs it without a console window, and puts its line in the log.
; A switch that failed fails the installer: Abort ends the install here, and
; a silent installer exits with 2.
nsExec::ExecToLog '"$INSTDIR\quicklist-off.exe" "$APPDATA\Example\settings.ini"'
Pop $0 ; the exit status, or "error" when it could not be run
${If} $0 == 1
    DetailPrint "QuickList: changed"
${ElseIf} $0 == 2
    DetailPrint "QuickList: already fine"
${Else}
    DetailPrint "QuickList: failed (quicklist-off status $0), the setting is still on"
    Abort "QuickList could not be switched off in $APPDATA\Example\settings.ini"
${EndIf}
