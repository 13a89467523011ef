#!/bin/sh
# check-hosts.sh PWSH SOURCE_DIR ZIP [RUNNER...]: runs the PowerShell recipes
# of the release zip ZIP as each deployment tool runs them, in its default
# context, and reads the result by that tool's rule. PWSH stands in for
# Windows PowerShell 5.1; the exes run through launchers that hand them to
# RUNNER (such as wine).
#
# Each row of the table below is a tool on an emulated Windows machine of
# its own: the package installed into Program Files; the environment of a
# SYSTEM process of the tool's bitness on x64 or ARM64 (a 32-bit one sees
# %ProgramFiles% as Program Files (x86) and finds the 64-bit side's as
# %ProgramW6432%); the script copied where that tool puts it; the tool's
# own command line, under the execution policy that it leaves in force
# (PowerShell on Linux ignores the policy, so the launch refuses a script
# that the policy would refuse: Restricted always, AllSigned unless the
# script's signature verifies against the test's signer); then the exit
# code, standard output and standard error read as that tool reads them.
# For each state of the machine, the tool's verdict and the settings file
# afterwards are checked: a success only where the setting is off.
set -eu
pwsh=$1 source=$2 zip=$(cd "$(dirname "$3")" && pwd)/$(basename "$3")
shift 3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$source/tests/integration/exe-launcher.sh"

# The release's folder, with each exe a launcher of the real one.
(cd "$work" && unzip -q "$zip")
package=$(cd "$work" && echo quicklist-off-*-win64)
mv "$work/$package" "$work/package"
for exe in quicklist-off.exe quicklist-check.exe; do
    mv "$work/package/$exe" "$work/$exe"
    exe_launcher "$work/$exe" "$work/package/$exe" "$@"
done

# A signer that the machines trust, as an administrator's own certificate
# would be, and the detection script signed by it as the release signs.
openssl req -x509 -newkey rsa:2048 -sha256 -days 2 -nodes -subj "/CN=quicklist-off test signer" \
    -addext "keyUsage=critical,digitalSignature" -addext "extendedKeyUsage=codeSigning" \
    -keyout "$work/key.pem" -out "$work/signer.pem" 2>/dev/null
openssl pkcs12 -export -inkey "$work/key.pem" -in "$work/signer.pem" -passout pass: -out "$work/signer.p12"
mkdir "$work/signed"
cp "$work/package/recipes/app-detect.ps1" "$work/signed/"
QUICKLIST_OFF_SIGN_PKCS12=$work/signer.p12 QUICKLIST_OFF_SIGN_PASSWORD= QUICKLIST_OFF_SIGN_TIMESTAMP= \
    sh "$source/scripts/sign.sh" "$work/signed/app-detect.ps1"

on='a=1\r\nQuickList=1\r\n' off='a=1\r\nQuickList=0\r\n'

# set_exes DIR STATE: the exes of DIR as STATE has them: gone (no-exe), a
# file that is no program (not-an-exe), a quicklist-off that switches
# nothing (switch-fails: status 0, as when the file can't be written), or
# exes that end with a status they never give (unknown-status).
set_exes() {
    case $2 in
    no-exe) rm -f "$1/quicklist-off.exe" "$1/quicklist-check.exe" ;;
    not-an-exe) for exe in "$1"/quicklist-*.exe; do printf 'MZ, but no program\r\n' >"$exe"; done ;;
    switch-fails) printf '#!/bin/sh\nexit 0\n' >"$1/quicklist-off.exe" ;;
    unknown-status) for exe in "$1"/quicklist-*.exe; do printf '#!/bin/sh\nexit 3\n' >"$exe"; done ;;
    esac
}

# machine ROOT STATE: a new machine at ROOT (its C:), with the package
# installed and the settings file as STATE has them.
machine() {
    rm -rf "$1"
    mkdir -p "$1/Program Files" "$1/Program Files (x86)" "$1/ProgramData/Example" \
        "$1/Windows/System32/config/systemprofile/AppData/Roaming" \
        "$1/Windows/System32/config/systemprofile/AppData/Local/Temp"
    cp -R "$work/package" "$1/Program Files/quicklist-off"
    set_exes "$1/Program Files/quicklist-off" "$2"
    case $2 in
    off) printf "$off" >"$1/ProgramData/Example/settings.ini" ;;
    missing) ;;
    *) printf "$on" >"$1/ProgramData/Example/settings.ini" ;;
    esac
}

# content ROOT FOLDER STATE: the app's content (switch-off.ps1 with the exes
# of the release) unpacked into FOLDER of ROOT, as the tool does before the
# install command. Its exes are those of STATE, but for no-exe: there the
# package is what is missing.
content() {
    mkdir -p "$1/$2"
    cp "$work/package/switch-off.ps1" "$work/package/quicklist-off.exe" "$work/package/quicklist-check.exe" "$1/$2/"
    [ "$3" = no-exe ] || set_exes "$1/$2" "$3"
}

# launch COMMAND...: COMMAND in the folder $dir as a SYSTEM process of the
# machine $root starts it, with only the environment Windows gives one; its
# output into $root/out and $root/err.
launch() {
    (cd "$dir" && env -i PATH=/usr/bin:/bin HOME="$profile" USERPROFILE="$profile" \
        APPDATA="$profile/AppData/Roaming" LOCALAPPDATA="$profile/AppData/Local" \
        TEMP="$profile/AppData/Local/Temp" TMP="$profile/AppData/Local/Temp" USERNAME=SYSTEM \
        COMPUTERNAME=DEVICE SystemRoot="$root/Windows" windir="$root/Windows" \
        ProgramData="$root/ProgramData" ProgramW6432="$root/Program Files" \
        "ProgramFiles(x86)=$root/Program Files (x86)" "$@") >"$root/out" 2>"$root/err" </dev/null
}

# powershell ROOT BITS ARCH DIR ARG...: powershell.exe as a SYSTEM process of
# that bitness on ARCH, in the folder DIR, with the command line ARG; the
# machine's own execution policy is Restricted, a Windows client's default.
# Leaves its exit code in $code and its output in $out and $err.
powershell() {
    root=$1 bits=$2 arch=$3 dir=$4
    shift 4
    profile="$root/Windows/System32/config/systemprofile"
    policy=Restricted script="" previous=""
    for arg; do
        case $previous in
        -ExecutionPolicy) policy=$arg ;;
        -File) script=$arg ;;
        esac
        previous=$arg
    done
    case $bits in
    32) set -- "ProgramFiles=$root/Program Files (x86)" PROCESSOR_ARCHITECTURE=x86 "PROCESSOR_ARCHITEW6432=$arch" \
        timeout 60 "$pwsh" "$@" ;;
    64) set -- "ProgramFiles=$root/Program Files" "PROCESSOR_ARCHITECTURE=$arch" timeout 60 "$pwsh" "$@" ;;
    esac
    code=0
    case $policy in
    Bypass | Unrestricted) ;;
    AllSigned)
        case $script in
        /*) ;;
        *) script=$dir/$script ;;
        esac
        osslsigncode verify -CAfile "$work/signer.pem" -in "$script" >/dev/null 2>&1 || {
            echo "File $script cannot be loaded. The file is not digitally signed." >"$root/err"
            : >"$root/out"
            code=1
        }
        ;;
    *)
        echo "File $script cannot be loaded because running scripts is disabled on this system." >"$root/err"
        : >"$root/out"
        code=1
        ;;
    esac
    # pwsh on Linux, the stand-in, now and then never ends after a script
    # that did end (seen twice in some thousand runs, each time a process
    # with no child left, waiting): a run cut off at the time limit is made
    # again, once. A recipe that hangs hangs the second run too.
    if [ "$code" -eq 0 ]; then
        launch "$@" || code=$?
        if [ "$code" -eq 124 ]; then
            echo "pwsh cut off at 60 s, run again"
            code=0
            launch "$@" || code=$?
        fi
    fi
    out=$(tr -d '\r' <"$root/out") err=$(cat "$root/err")
    # What each tool shows of the output is its last line: plain ASCII, and
    # well within the 2,048 characters that Intune keeps.
    last=$(printf '%s\n' "$out" | tail -n 1)
    if printf '%s' "$last" | LC_ALL=C grep -q '[^ -~]' || [ "${#last}" -ge 2048 ]; then
        echo "the last line is not short plain ASCII: $last"
    fi
}

# The tools: each runs its scripts on the machine ROOT and says its verdict.

# intune ROOT BITS ARCH RECIPE: the recipe as Intune's agent starts a
# script, from a folder of its own, with its own command line.
intune() {
    scripts="$1/Program Files (x86)/Microsoft Intune Management Extension/Policies/Scripts"
    mkdir -p "$scripts"
    cp "$work/package/recipes/$4" "$scripts/"
    powershell "$1" "$2" "$3" "$scripts" -NoProfile -ExecutionPolicy Bypass -File "$4"
    echo "$4: $code, $out${err:+, standard error: $err}"
}

# intune_remediation ROOT BITS ARCH: detection; when it exits 1, the
# remediation, which fails on a non-zero exit code or anything on standard
# error; otherwise the detection again, whose 0 is "fixed".
intune_remediation() {
    intune "$@" intune-detect.ps1
    [ "$code" -ne 0 ] || { verdict="without issues"; return; }
    intune "$@" intune-remediate.ps1
    [ "$code" -eq 0 ] && [ -z "$err" ] || { verdict=failed; return; }
    intune "$@" intune-detect.ps1
    [ "$code" -eq 0 ] && verdict=fixed || verdict=failed
}

# intune_platform_script ROOT BITS ARCH: the remediation script run once,
# without parameters; its exit code is the result.
intune_platform_script() {
    intune "$@" intune-remediate.ps1
    [ "$code" -eq 0 ] && verdict=succeeded || verdict=failed
}

# install_command ROOT BITS ARCH DIR: the install command of the Win32 app
# and the Configuration Manager application, run in the app's content
# folder DIR: the guide's line.
install_command() {
    powershell "$1" "$2" "$3" "$4" -NoProfile -NonInteractive -ExecutionPolicy Bypass -File switch-off.ps1 \
        -Settings "$1/ProgramData/Example/settings.ini"
    echo "install: $code, $out${err:+, standard error: $err}"
}

# intune_win32 ROOT STATE: the detection script in the 64-bit host:
# detected only by exit 0 with output and nothing on standard error. If not
# detected, the install command in the 32-bit host that Intune's agent
# starts, in the content folder, which is gone again afterwards; its exit
# code read by the default return codes (0 and 1707 success, 3010 and 1641
# a restart, 1618 a retry); then the detection again.
intune_win32() {
    win32_detect "$1" && { verdict=installed; return; }
    content "$1" Windows/IMECache/app_1 "$2"
    install_command "$1" 32 AMD64 "$1/Windows/IMECache/app_1"
    rm -rf "$1/Windows/IMECache/app_1"
    case $code in
    0 | 1707 | 3010 | 1641) ;;
    1618) verdict=retry; return ;;
    *) verdict="install failed"; return ;;
    esac
    win32_detect "$1" && verdict=installed || verdict="not detected after install"
}
win32_detect() {
    intune "$1" 64 AMD64 app-detect.ps1
    [ "$code" -eq 0 ] && [ -n "$out" ] && [ -z "$err" ]
}

# configmgr ROOT STATE POLICY SCRIPT: the detection script SCRIPT in the
# 64-bit host, under the client setting's execution policy POLICY: a
# non-zero exit code, or nothing on standard output but something on
# standard error, is unknown (an error); output and 0 is installed; nothing
# and 0 is not installed, when the install command runs (its default return
# codes: 0 success, 3010 and 1641 a restart, 1618 a retry; 1707 is none of
# them), and the detection again.
configmgr() {
    mkdir -p "$1/Windows/CCM/SystemTemp"
    cp "$4" "$1/Windows/CCM/SystemTemp/detect.ps1"
    configmgr_detect "$1" "$3"
    [ "$detected" = "not installed" ] || { verdict=$detected; return; }
    content "$1" Windows/ccmcache/a "$2"
    install_command "$1" 64 AMD64 "$1/Windows/ccmcache/a"
    case $code in
    0 | 3010 | 1641) ;;
    1618) verdict=retry; return ;;
    *) verdict="install failed"; return ;;
    esac
    configmgr_detect "$1" "$3"
    verdict=$detected
}
configmgr_detect() {
    powershell "$1" 64 AMD64 "$1/Windows/CCM/SystemTemp" -NoLogo -NonInteractive -NoProfile \
        -ExecutionPolicy "$2" -File detect.ps1
    echo "detection: $code, $out${err:+, standard error: $err}"
    if [ "$code" -ne 0 ] || { [ -z "$out" ] && [ -n "$err" ]; }; then
        detected=unknown
    elif [ -n "$out" ]; then
        detected=installed
    else
        detected="not installed"
    fi
}

# task_scheduler ROOT [-ExecutionPolicy Bypass]: the action "Start a
# program", powershell.exe with the guide's arguments, as SYSTEM in the
# 64-bit host; Last Run Result is the exit code.
task_scheduler() {
    root=$1
    shift
    powershell "$root" 64 AMD64 "$root/Windows/System32" -NoProfile -NonInteractive "$@" \
        -File "$root/Program Files/quicklist-off/switch-off.ps1" -Settings "$root/ProgramData/Example/settings.ini"
    echo "task: $code, $out${err:+, standard error: $err}"
    verdict="last run result $code"
}

# group_policy ROOT: a computer startup script on the Scripts tab, the
# program powershell.exe with the guide's parameters. Group Policy reads
# neither the exit code nor the output: only the file tells.
group_policy() {
    task_scheduler "$1" -ExecutionPolicy Bypass >/dev/null
    echo "startup script: $code, $out${err:+, standard error: $err}"
    verdict="(none read)"
}

# The table: a tool in its default context, and for each state the verdict
# it must reach and the settings file it must leave (on, off, or missing).
# The states: the file on, off or missing; the package's exes missing, not
# programs at all, a quicklist-off that switches nothing, exes whose status
# is one they never give (each of these with the file on).
states="on off missing no-exe not-an-exe switch-fails unknown-status"
table=$(
    cat <<'EOF'
Intune remediation, 32-bit on x64|intune_remediation ROOT 32 AMD64|fixed off|without issues off|without issues missing|failed on|failed on|failed on|failed on
Intune remediation, 64-bit on x64|intune_remediation ROOT 64 AMD64|fixed off|without issues off|without issues missing|failed on|failed on|failed on|failed on
Intune remediation, 32-bit on ARM64|intune_remediation ROOT 32 ARM64|fixed off|without issues off|without issues missing|failed on|failed on|failed on|failed on
Intune remediation, 64-bit on ARM64|intune_remediation ROOT 64 ARM64|fixed off|without issues off|without issues missing|failed on|failed on|failed on|failed on
Intune platform script, 32-bit|intune_platform_script ROOT 32 AMD64|succeeded off|succeeded off|failed missing|failed on|failed on|failed on|failed on
Intune Win32 app|intune_win32 ROOT STATE|installed off|installed off|install failed missing|not detected after install off|install failed on|install failed on|install failed on
Configuration Manager, All Signed, signed|configmgr ROOT STATE AllSigned SIGNED|installed off|installed off|unknown missing|unknown on|unknown on|install failed on|unknown on
Configuration Manager, All Signed, unsigned|configmgr ROOT STATE AllSigned UNSIGNED|unknown on|unknown off|unknown missing|unknown on|unknown on|unknown on|unknown on
Configuration Manager, Bypass|configmgr ROOT STATE Bypass UNSIGNED|installed off|installed off|unknown missing|unknown on|unknown on|install failed on|unknown on
Task Scheduler|task_scheduler ROOT -ExecutionPolicy Bypass|last run result 0 off|last run result 0 off|last run result 1 missing|last run result 1 on|last run result 1 on|last run result 1 on|last run result 1 on
Task Scheduler without -ExecutionPolicy|task_scheduler ROOT|last run result 1 on|last run result 1 off|last run result 1 missing|last run result 1 on|last run result 1 on|last run result 1 on|last run result 1 on
Group Policy startup script|group_policy ROOT|(none read) off|(none read) off|(none read) missing|(none read) on|(none read) on|(none read) on|(none read) on
EOF
)

# row LINE N: every state of the table's row LINE, on machine N.
row() {
    name=${1%%|*} rest=${1#*|}
    call=${rest%%|*} rest=${rest#*|}
    wrong=0
    for state in $states; do
        root=$work/machine-$2/C
        machine "$root" "$state"
        expected=${rest%%|*} rest=${rest#*|}
        expected_verdict=${expected% *} expected_file=${expected##* }
        line=$(printf '%s' "$call" | sed -e "s|ROOT|'$root'|" -e "s|STATE|$state|" \
            -e "s|UNSIGNED|'$work/package/recipes/app-detect.ps1'|" -e "s|SIGNED|'$work/signed/app-detect.ps1'|")
        eval "$line" >"$work/machine-$2.log"
        log=$(cat "$work/machine-$2.log")
        file=missing
        if [ -f "$root/ProgramData/Example/settings.ini" ]; then
            file=other
            [ "$(od -An -c "$root/ProgramData/Example/settings.ini")" = "$(printf "$on" | od -An -c)" ] && file=on
            [ "$(od -An -c "$root/ProgramData/Example/settings.ini")" = "$(printf "$off" | od -An -c)" ] && file=off
        fi
        case $log in
        *"the last line is not short plain ASCII"*) file="$file, with a line that is not short plain ASCII" ;;
        esac
        if [ "$verdict" = "$expected_verdict" ] && [ "$file" = "$expected_file" ]; then
            echo "$name, $state: $verdict, the file $file"
        else
            echo "FAILED: $name, $state: $verdict, the file $file; expected $expected_verdict, the file $expected_file"
            printf '%s\n' "$log" | sed 's/^/    /'
            wrong=$((wrong + 1))
        fi
    done
    return "$wrong"
}

# The rows at once, each on its own machine; each row's lines together.
n=0
pids=""
printf '%s\n' "$table" >"$work/table"
while IFS= read -r line; do
    n=$((n + 1))
    row "$line" "$n" >"$work/row-$n.log" 2>&1 &
    pids="$pids $!"
done <"$work/table"
failures=0 n=0
for pid in $pids; do
    n=$((n + 1))
    wait "$pid" || failures=$((failures + $?))
    cat "$work/row-$n.log"
done
[ "$failures" -eq 0 ] || { echo "$failures of the tools' runs ended wrong" >&2; exit 1; }
