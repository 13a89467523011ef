#!/bin/sh
# check-ansible.sh ANSIBLE_PLAYBOOK OFF CHECK PLAYBOOK WINDOWS_PLAYBOOK [DEB]: runs
# the Ansible recipe against a local settings file, as configuration
# management would: with --check first, which reports the change for a file
# that is on and writes nothing; then the first run reports changed, the
# second ok, and --check then reports no change; a missing file is nothing
# to switch either way, and says so; a program that is missing, or a
# folder on the way that refuses the account, fails;
# without the programs' paths, the playbook runs the Debian package's.
# Every task becomes root, through a sudo that runs it as it is; with
# ansible_become=false, a file that the account may not write fails with
# quicklist-check's reason. Given DEB, the play installs it on the host
# first (with a dpkg that installs into a system of its own), and under
# --check, before it is installed, fails the host, saying why. Each
# playbook fails on its example path, before it touches the host, in any
# case and on any drive on Windows; the Windows one runs that far here too.
set -eu
ansible_playbook=$1 off=$2 check=$3 playbook=$4 windows_playbook=$5 deb=${6-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# sudo as this account has it: it notes each command that it was given
# and runs it as it is; Ansible goes through it as root too.
ANSIBLE_BECOME_ALLOW_SAME_USER=1
export ANSIBLE_BECOME_ALLOW_SAME_USER
cat >"$work/sudo" <<EOS
#!/bin/sh
echo "\$*" >>"$work/became"
while [ \$# -gt 0 ]; do
    case \$1 in
    -u) shift 2 ;;
    -*) shift ;;
    *) break ;;
    esac
done
exec "\$@"
EOS
chmod 755 "$work/sudo"
# The play becomes root, whose ~/.ansible/tmp Ansible would write to
# whatever HOME is: its remote folder is named too.
HOME=$work ANSIBLE_LOCAL_TEMP=$work/tmp ANSIBLE_REMOTE_TMP=$work/remote-tmp ANSIBLE_NOCOLOR=1 ANSIBLE_RETRY_FILES_ENABLED=0
LC_ALL=C.UTF-8
export HOME ANSIBLE_LOCAL_TEMP ANSIBLE_REMOTE_TMP ANSIBLE_NOCOLOR ANSIBLE_RETRY_FILES_ENABLED LC_ALL
printf 'a=1\r\nQuickList=1\r\n' >"$work/settings.ini"

# expect STATUS RECAP LINE SETTINGS [OPTION...]: one run, its exit status,
# its recap line and the line that it says of the host ("" for none).
expect() {
    status=0 expected=$1 recap=$2 line=$3 settings=$4
    shift 4
    # shellcheck disable=SC2086 # $runner is words, or none
    $runner "$ansible_playbook" -i localhost, -c local -e "ansible_become_exe=$work/sudo" -e "quicklist_off=$off" \
        -e "quicklist_check=$check" -e "settings_file=$settings" "$@" "$playbook" >"$work/out" 2>&1 || status=$?
    got=$(grep -E '^localhost +:' "$work/out" | tr -s ' ')
    said=$(sed -n 's/^    "msg": "\(QuickList.*\)"$/\1/p' "$work/out")
    case "$status $got" in
    "$expected "*"$recap"*) ;;
    *) cat "$work/out" >&2; echo "expected status $expected and '$recap'" >&2; exit 1 ;;
    esac
    [ "$said" = "$line" ] || { cat "$work/out" >&2; echo "said '$said', not '$line'" >&2; exit 1; }
    echo "status $status: $got, ${said:-nothing said}${1:+ ($*)}"
    [ -z "$said" ] || printf '%s\t%s\n' switch-off.yml "$said" >>"$printed"
    # The pages quote the state that Ansible gives a task that switched, as the playbook's word.
    if grep -q -E '^changed: \[localhost\]' "$work/out"; then printf '%s\t%s\n' switch-off.yml changed >>"$printed"; fi
}
runner=""
printed=${QUICKLIST_OFF_PRINTED:-/dev/null}
: >"$printed"
is_on=$(printf 'a=1\r\nQuickList=1\r\n') is_off=$(printf 'a=1\r\nQuickList=0\r\n')
file=$work/settings.ini
expect 0 "ok=3 changed=1 unreachable=0 failed=0 skipped=9" "QuickList is on in $file" "$file" --check
[ "$(cat "$file")" = "$is_on" ] || { echo "--check wrote settings.ini" >&2; exit 1; }
expect 0 "ok=4 changed=1 unreachable=0 failed=0 skipped=8" "QuickList switched off in $file" "$file"
[ "$(cat "$file")" = "$is_off" ] || { echo "settings.ini not patched" >&2; exit 1; }
grep -q "BECOME-SUCCESS" "$work/became" || { echo "no task became root" >&2; exit 1; }
expect 0 "ok=3 changed=0 unreachable=0 failed=0 skipped=9" "QuickList is off in $file" "$file"
expect 0 "ok=3 changed=0 unreachable=0 failed=0 skipped=9" "QuickList is off in $file" "$file" --check
for mode in "" --check; do
    expect 0 "ok=2 changed=0 unreachable=0 failed=0 skipped=10" \
        "QuickList: no settings file at $work/missing.ini, nothing to switch" "$work/missing.ini" $mode
done
[ "$(cat "$file")" = "$is_off" ] || { echo "settings.ini changed" >&2; exit 1; }
# A program that never starts: the module's status for it is ENOENT's 2.
check=$work/no-such-program
expect 2 "ok=1 changed=0 unreachable=0 failed=1" "" "$file"
check=$3
printf 'a=1\r\nQuickList=1\r\n' >"$file"
off=$work/no-such-program
expect 2 "ok=2 changed=0 unreachable=0 failed=1" "" "$file"
[ "$(cat "$file")" = "$is_on" ] || { echo "settings.ini changed" >&2; exit 1; }
off=$2
# A folder on the way that refuses the account (root, run without its
# rights past permission bits): the host fails, never "no settings file".
. "$(dirname "$0")/../shared/as-system.sh"
mkdir "$work/refused"
cp "$file" "$work/refused/settings.ini"
chmod 000 "$work/refused"
runner=$as_system
expect 2 "ok=0 changed=0 unreachable=0 failed=1" "" "$work/refused/settings.ini"
runner=""
chmod 755 "$work/refused"
[ "$(cat "$work/refused/settings.ini")" = "$is_on" ] || { echo "the refused settings.ini changed" >&2; exit 1; }
# With ansible_become=false, the play runs as the account itself; one that
# may read the file but not write it: quicklist-off's status 0 fails the
# host, with quicklist-check's reason.
printf 'a=1\r\nQuickList=1\r\n' >"$file"
chmod 444 "$file"
: >"$work/became"
runner=$as_system
expect 2 "ok=4 changed=0 unreachable=0 failed=1" "" "$file" -e ansible_become=false
runner=""
chmod 644 "$file"
[ ! -s "$work/became" ] || { echo "a task became root with ansible_become=false" >&2; exit 1; }
grep -qF "failed: QuickList is not switched off in $file (quicklist-off status 0; quicklist-check status 1, [ZEV]On)" "$work/out" ||
    { cat "$work/out" >&2; echo "the host failed without quicklist-check's reason" >&2; exit 1; }
echo "without become, a file it may not write: failed with quicklist-check's reason"
# The package installed by the play, from DEB on this machine: dpkg installs
# into a system of its own here.
if [ -n "$deb" ]; then
    mkdir -p "$work/bin" "$work/root/var/lib/dpkg/info" "$work/root/var/lib/dpkg/updates" "$work/root/var/log"
    touch "$work/root/var/lib/dpkg/status" "$work/root/var/lib/dpkg/available"
    printf '#!/bin/sh\nexec %s --root="%s" --force-not-root --force-script-chrootless "$@"\n' \
        "$(command -v dpkg)" "$work/root" >"$work/bin/dpkg"
    chmod 755 "$work/bin/dpkg"
    mkdir "$work/host-tmp"
    searched=$PATH
    PATH=$work/bin:$PATH TMPDIR=$work/host-tmp
    export TMPDIR
    # Under --check, nothing installed yet: the host fails, saying why,
    # rather than failing to start a program that the real run installs.
    expect 2 "failed=1" "" "$file" --check -e "quicklist_deb=$deb"
    grep -qF "failed: quicklist-off is not installed on this host yet, so --check can't look at $file" "$work/out" ||
        { cat "$work/out" >&2; echo "--check before the install: not its reason" >&2; exit 1; }
    [ ! -e "$work/root/usr/bin/quicklist-off" ] || { echo "--check installed the package" >&2; exit 1; }
    expect 0 "ok=8 changed=2 unreachable=0 failed=0 skipped=4" "QuickList switched off in $file" "$file" \
        -e "quicklist_deb=$deb"
    PATH=$searched
    unset TMPDIR
    [ -x "$work/root/usr/bin/quicklist-off" ] && [ -x "$work/root/usr/bin/quicklist-check" ] ||
        { echo "the play did not install the package" >&2; exit 1; }
    [ -z "$(ls -A "$work/host-tmp")" ] || { echo "the play left the package on the host" >&2; exit 1; }
fi
# Without the programs' paths, those that the Debian package installs.
printf 'a=1\r\nQuickList=1\r\n' >"$file"
"$ansible_playbook" -v -i localhost, -c local -e "ansible_become_exe=$work/sudo" -e "settings_file=$file" "$playbook" \
    >"$work/out" 2>&1 || true
grep -qF '"cmd": "/usr/bin/quicklist-check ' "$work/out" || { cat "$work/out" >&2; echo "no /usr/bin/quicklist-check by default" >&2; exit 1; }
echo "without the programs' paths: /usr/bin/quicklist-check"

# refused PLAYBOOK YES|NO SETTINGS: whether the playbook refuses the path as
# its example, with its line, at its first task.
refused() {
    "$ansible_playbook" -i localhost, -c local -e "$(printf '{"settings_file": "%s"}' "$3" | sed 's/\\/\\\\/g')" \
        -e "quicklist_off=$off" -e "quicklist_check=$check" "$1" >"$work/out" 2>&1 || true
    said=no
    grep -qF "failed: settings_file still names the example path (" "$work/out" && said=yes
    [ "$said" = "$2" ] || { cat "$work/out" >&2; echo "$(basename "$1") on $3: refused $said, not $2" >&2; exit 1; }
    echo "$(basename "$1") on $3: refused $said"
}
refused "$playbook" yes /srv/Example/settings.ini
refused "$playbook" yes "$work/Example/settings.ini"
refused "$playbook" no "$work/Example2/settings.ini"
refused "$playbook" no "$work/Example/settings.ini.bak"
refused "$windows_playbook" yes 'C:\ProgramData\Example\settings.ini'
refused "$windows_playbook" yes 'd:\programdata\EXAMPLE\Settings.INI'
refused "$windows_playbook" yes 'C:\Users\alice\AppData\Roaming\Example\settings.ini'
refused "$windows_playbook" no 'C:\ProgramData\Contoso\settings.ini'
refused "$windows_playbook" no 'C:\ProgramData\Example\settings.ini.bak'
refused "$windows_playbook" no 'C:\ProgramData\Example2\settings.ini'
