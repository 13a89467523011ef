#!/bin/sh
# Runs every test, each build with warnings as errors (CMakePresets.json):
#   windows   the native program's unit, process, man page, Ansible and lint
#             tests, and the Windows exe and its release zip under Wine, and the
#             PowerShell recipes with PowerShell 7 and Pester where the .NET
#             SDK is;
#   sanitize  everything native again under AddressSanitizer and
#             UndefinedBehaviorSanitizer, and the scan's fuzz target for a minute.
set -eu
cd "$(dirname "$0")/.."
. scripts/need-packages.sh
need_packages cmake make g++ libc6-dev libgtest-dev mandoc bsdextrautils clang-format clang-tidy ansible-core ansible ansible-lint strace locales zip unzip osslsigncode openssl \
    g++-mingw-w64-x86-64-win32 wine wine64 nsis clang libclang-rt-14-dev e2fsprogs btrfs-progs bindfs \
    wixl msitools faketime python3 python3-markdown python3-pymdownx lintian

# PowerShell 7, for the PowerShell recipe's tests: a .NET tool, where the
# .NET SDK is on PATH. Without it those tests are skipped, with the reason.
export PATH="$PATH:$HOME/.dotnet/tools" DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_NOLOGO=1
if ! command -v pwsh >/dev/null 2>&1 && command -v dotnet >/dev/null 2>&1; then
    dotnet tool install --global PowerShell --version 7.6.9 >&2 ||
        echo "PowerShell could not be installed: its tests will be skipped" >&2
fi
# Pester, for the per-user recipes' tests: into the NuGet cache, from a copy
# of its project file, so that the restore leaves nothing in the source tree.
if command -v dotnet >/dev/null 2>&1; then
    pester=$(mktemp -d)
    cp tests/recipes/pester/pester.csproj "$pester/"
    dotnet restore "$pester/pester.csproj" >&2 || echo "Pester could not be restored: its tests will be skipped" >&2
    rm -rf "$pester"
fi

# As many jobs as the machine has cores, unless the caller says otherwise.
export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
export CTEST_PARALLEL_LEVEL="${CTEST_PARALLEL_LEVEL:-$(nproc)}"
cmake --workflow --preset windows
cmake --workflow --preset sanitize
