@echo off
rem Switches QuickList off in the settings file given as %1, with the
rem quicklist-off.exe that stands beside this batch file, and says how it went:
rem "changed", "already fine", "QuickList: no settings file at ..., nothing to
rem switch" where no file is, or "failed: ..." with the reason. Where
rem quicklist-off.exe switched nothing, the quicklist-check.exe beside it says why.
rem Each status is compared exactly ("if errorlevel 2" would mean 2 or more):
rem anything but 1 and 2 is a failure, cmd's 9009 for a missing exe included.
rem
rem Exit 0: QuickList is off: switched now, or off already; or there is no
rem   settings file at %1 (nothing to switch): quicklist-check.exe's "no such
rem   file", no file there or no folder on its way.
rem Exit 1: QuickList is not known to be off: any other status of quicklist-off
rem   but 1 and 2, cmd's 9009 for a missing exe included, and a path that this
rem   account may not look along, with quicklist-check.exe's reason; or the
rem   guide's example path left in.
setlocal
rem The guide's command lines all name one example folder, Example, below
rem whichever folder they start from: a line left so fails here, rather than
rem finding no file and nothing to switch.
for %%F in ("%~dp1.") do set "folder=%%~nxF"
if /i "%~nx1"=="settings.ini" if /i "%folder%"=="Example" (
    echo failed: the path is still the example path, %1: give the settings file's path
    exit /b 1
)
rem Its lines are read by count-results.ps1, and quoted in the guide.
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
if %status% neq 0 goto failed
rem Status 0 says only that nothing was switched. Nothing to switch is
rem quicklist-check.exe's word for a path that is not there, never "if exist",
rem which a folder that refuses this account fails as well. Its line is read
rem through variables, so that no parenthesis or space of either path reaches
rem the parsing of this line.
set "check=%~dp0quicklist-check.exe"
set "settings=%~1"
set "said=no line from quicklist-check.exe"
for /f "delims=" %%L in ('call "%%check%%" "%%settings%%" 2^>^&1') do set "said=%%L"
if "%said%"=="[ZEV]Failed: no such file" (
    echo QuickList: no settings file at %1, nothing to switch
    exit /b 0
)
echo failed: QuickList is not switched off in %1, quicklist-off status 0; quicklist-check: %said%
exit /b 1
:failed
echo failed: QuickList is not switched off in %1, quicklist-off status %status%
exit /b 1
