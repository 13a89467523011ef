# The package installs into Program Files of the 64-bit side, which both a
# 64-bit and a 32-bit PowerShell find as %ProgramW6432% (a 32-bit one, as
# Intune starts for remediations and platform scripts by default, sees
# %ProgramFiles% as Program Files (x86)); %ProgramFiles% serves where
# Windows sets no %ProgramW6432%.
$Folder = Join-Path $(if ($env:ProgramW6432) { $env:ProgramW6432 } else { $env:ProgramFiles }) 'quicklist-off'
