; An NSIS installer step: switches QuickList off in the user's settings file
; with the quicklist-off.exe and quicklist-check.exe installed to $INSTDIR.
; Needs LogicLib.nsh. Uses $0, $1, $2 and $3.
; The one line to edit: QUICKLIST_SETTINGS below, the settings file's path;
; left as shipped, the example path fails the build, rather than finding no
; file on every machine.
; nsExec runs it without a console window, and puts its line in the log.
; Where no file is there is nothing to switch, and the install goes on. A
; switch that failed fails the installer: Abort ends the install here, and
; a silent installer exits with 2.
!define QUICKLIST_SETTINGS "$APPDATA\Example\settings.ini"
!if "${QUICKLIST_SETTINGS}" == "$APPDATA\Example\settings.ini"
    !error "QUICKLIST_SETTINGS still names the example path (${QUICKLIST_SETTINGS}): give the settings file's path"
!endif
nsExec::ExecToLog '"$INSTDIR\quicklist-off.exe" "${QUICKLIST_SETTINGS}"'
Pop $0 ; the exit status, or "error" when it could not be run
; Status 0 says only that nothing was switched. Nothing to switch is
; quicklist-check.exe's word for a path that is not there, never FileExists,
; which a folder that refuses this account fails as well.
${If} $0 == 0
    nsExec::ExecToStack '"$INSTDIR\quicklist-check.exe" "${QUICKLIST_SETTINGS}"'
    Pop $1 ; its exit status, or "error"
    Pop $2 ; its line, and the line end that ends it
    StrCpy $3 $2 2 -2
    ${If} $3 == "$\r$\n"
        StrCpy $2 $2 -2
    ${EndIf}
${EndIf}
; Its lines are read by count-results.ps1, and quoted in the guide.
${If} $0 == 1
    DetailPrint "QuickList: changed"
${ElseIf} $0 == 2
    DetailPrint "QuickList: already fine"
${ElseIf} $0 == 0
${AndIf} $1 == 0
${AndIf} $2 S== "[ZEV]Failed: no such file"
    DetailPrint "QuickList: no settings file at ${QUICKLIST_SETTINGS}, nothing to switch"
${Else}
    ${If} $0 == 0
        DetailPrint "QuickList: failed (quicklist-off status 0; quicklist-check status $1, $2), the setting is not known to be off"
    ${Else}
        DetailPrint "QuickList: failed (quicklist-off status $0), the setting is not known to be off"
    ${EndIf}
    Abort "QuickList could not be switched off in ${QUICKLIST_SETTINGS}"
${EndIf}
