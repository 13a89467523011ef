@echo off
rem Switches QuickList off in the settings file given as %1, with the
rem quicklist-off.exe that stands beside this batch file, and says how it went.
"%~dp0quicklist-off.exe" "%~1"
if errorlevel 2 (
    echo already fine
    exit /b 0
)
if errorlevel 1 (
    echo changed
    exit /b 0
)
echo failed: QuickList is not switched off in %1
exit /b 1
