@echo off
rem Switches QuickList off with the exe %1 in the settings file %2,
rem then runs it again to confirm, branching on ERRORLEVEL each time.
"%~1" "%~2"
if errorlevel 2 (echo first run: already off) else if errorlevel 1 (echo first run: changed) else (echo first run: failed)
"%~1" "%~2"
if errorlevel 2 (echo second run: already off) else if errorlevel 1 (echo second run: changed) else (echo second run: failed)
exit /b 0
