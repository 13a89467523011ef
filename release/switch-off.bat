@echo off
rem Switches QuickList off in the settings file given as %1, with the
rem quicklist-off.exe that stands beside this batch file, and says how it went:
rem "changed", "already fine", "QuickList: no settings file at ..., nothing to
rem switch" where no file is, or "failed: ..." with the reason.
rem Each status is compared exactly ("if errorlevel 2" would mean 2 or more):
rem anything but 1 and 2 is a failure, cmd's 9009 for a missing exe included.
rem
rem Exit 0: QuickList is off: switched now, or off already; or there is no
rem   settings file at %1 (nothing to switch).
rem Exit 1: QuickList is not known to be off: any status of quicklist-off but 1
rem   and 2 on a settings file that exists, cmd's 9009 for a missing exe
rem   included; or the guide's example path left in.
setlocal
rem The guide's command lines name the example folder, Example: a line left
rem so fails here, rather than finding no file and nothing to switch.
if /i "%~1"=="%ProgramData%\Example\settings.ini" (
    echo failed: the path is still the example path, %1: give the settings file's path
    exit /b 1
)
"%~dp0quicklist-off.exe" "%~1"
set status=%errorlevel%
if %status% equ 1 (
    echo changed
    exit /b 0
)
if %status% equ 2 (
    echo already fine
    exit /b 0
)
if %status% equ 0 if not exist "%~1" (
    echo QuickList: no settings file at %1, nothing to switch
    exit /b 0
)
echo failed: QuickList is not switched off in %1, quicklist-off status %status%
exit /b 1
