; An NSIS installer step: switches QuickList off in the user's settings file
; with the quicklist-off.exe installed to $INSTDIR. Needs LogicLib.nsh.
ExecWait '"$INSTDIR\quicklist-off.exe" "$APPDATA\Example\settings.ini"' $0
${If} $0 == 1
    DetailPrint "QuickList: changed"
${ElseIf} $0 == 2
    DetailPrint "QuickList: already fine"
${Else}
    DetailPrint "QuickList: failed, the setting is still on"
    SetErrors
${EndIf}
