#!/bin/sh
# Runs every test, each build with warnings as errors (CMakePresets.json),
# and ends with each preset's result:
#   native    the native program's unit, process, man page, Ansible and lint
#             tests, and the PowerShell recipes with PowerShell 7 and Pester
#             where the .NET SDK is: the maintainers' quick loop, run here so
#             that it can't go red unseen;
#   windows   all of native, and the Windows exe and its release zip under
#             Wine;
#   sanitize  everything native again under AddressSanitizer and
#             UndefinedBehaviorSanitizer, and the scan's fuzz target for a minute.
set -eu
cd "$(dirname "$0")/.."
. scripts/need-packages.sh
need_packages cmake make g++ libc6-dev libgtest-dev mandoc bsdextrautils clang-format clang-tidy ansible-core ansible ansible-lint python3-apt strace locales zip unzip osslsigncode openssl \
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

# markdownlint-cli2, for the pages' lint: from npm, at the version that its
# package file names, into the user's cache. Without npm it is skipped, with
# the reason.
if command -v npm >/dev/null 2>&1; then
    markdownlint="$HOME/.cache/quicklist-off/markdownlint"
    mkdir -p "$markdownlint"
    cp tests/lint/markdownlint/package.json "$markdownlint/"
    npm install --prefix "$markdownlint" --no-audit --no-fund --loglevel=error >&2 ||
        echo "markdownlint-cli2 could not be installed: the pages' lint will be skipped" >&2
fi

# As many jobs as the machine has cores, unless the caller says otherwise.
export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
export CTEST_PARALLEL_LEVEL="${CTEST_PARALLEL_LEVEL:-$(nproc)}"
# Every preset runs, whatever an earlier one gave; the run ends with a line
# for each, its counts and the tests that failed, or that it failed before
# its tests could (its configure or build), and fails if any preset failed.
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
for preset in native windows sanitize; do
    # Its status, which set -e would otherwise end this group on before it
    # is kept.
    { status=0; cmake --workflow --preset "$preset" 2>&1 || status=$?; echo "$status" >"$logs/$preset.status"; } |
        tee "$logs/$preset.log"
done
echo
failed=0
for preset in native windows sanitize; do
    log="$logs/$preset.log"
    [ "$(cat "$logs/$preset.status")" -eq 0 ] || failed=1
    # ctest's own lines: "N% tests passed, F tests failed out of T", and
    # under their headings the tests that failed or were skipped, one a
    # line, as "NUMBER - NAME (WHY)".
    counts=$(sed -n 's/^[0-9]*% tests passed, \([0-9]*\) tests\{0,1\} failed out of \([0-9]*\)$/\1 \2/p' "$log")
    if [ -z "$counts" ]; then
        echo "$preset: failed before its tests ran (see its configure or build above)"
        continue
    fi
    set -- $counts
    skipped=$(sed -n '/^The following tests did not run:/,/^[^[:space:]]/p' "$log" | grep -c ' - ' || true)
    echo "$preset: $(($2 - $1 - skipped)) passed, $1 failed, $skipped skipped"
    sed -n '/^The following tests FAILED:/,/^[^[:space:]]/s/^[[:space:]]\{1,\}[0-9]\{1,\} - /    /p' "$log"
done
exit "$failed"
