#!/bin/sh
# check-shell.sh RECIPE PROGRAM CHECK_PROGRAM: runs the POSIX shell recipe
# with dash and with bash (each where it is installed), as a script would
# call it (`set -e`, then `&&`): changed, already fine, nothing to switch
# for a missing file and for a missing folder, and failed for a file
# without the setting, for a missing program, for a program that ends with
# a status the recipe does not know, for the guide's example path, for no
# argument at all, and, run as uid 65534 (where this runs as root), for a
# file behind a folder that refuses that account, with quicklist-check's
# reason. The recipe itself runs under `set -e`, so the switch's status 1
# must not end it.
set -eu
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$(dirname "$0")/../shared/printed.sh"
printed_start
# Copies of the recipe and the programs in the scratch folder, which is open
# to uid 65534 wherever the tree and the build are; refused/ is not.
chmod 755 "$work"
cp "$1" "$work/switch-off.sh"
cp "$2" "$work/quicklist-off"
cp "$3" "$work/quicklist-check"
recipe=$work/switch-off.sh program=$work/quicklist-off check_program=$work/quicklist-check
printf '#!/bin/sh\nexit 3\n' >"$work/unknown-status"
chmod 755 "$work/unknown-status"
mkdir -m 700 "$work/refused"
mkdir "$work/Example"
failures=0
fail() { echo "FAILED: $*" >&2; failures=$((failures + 1)); }

shells=""
for shell in dash bash; do
    command -v "$shell" >/dev/null 2>&1 && shells="$shells $shell"
done
[ -n "$shells" ] || { echo "neither dash nor bash is installed" >&2; exit 1; }

# expect SHELL WHAT OUTPUT FILE PROGRAM [AS...]: one caller's run, `set -e`
# and `&& echo ok`, through the command AS where given.
expect() {
    shell=$1 what=$2 output=$3 file=$4 off=$5
    shift 5
    "$@" env QUICKLIST_OFF="$off" QUICKLIST_CHECK="$check_program" \
        "$shell" -c 'set -e; "$0" "$1" "$2" && echo ok' "$shell" "$recipe" "$file" >"$work/out" 2>"$work/err" || true
    said=$(cat "$work/out")
    printed switch-off.sh "$work/out" "$work/err"
    [ "$said" = "$output" ] || fail "$shell, $what: said \"$said\" ($(cat "$work/err")), not \"$output\""
    reason="^failed: QuickList is not switched off in $file"
    case $file in */Example/settings.ini) reason="^failed: the path is still the example path, $file:" ;; esac
    case $output in
    "") grep -q "$reason" "$work/err" || fail "$shell, $what: no reason" ;;
    esac
    echo "$shell, $what: \"$said\""
}
for shell in $shells; do
    printf 'a=1\r\nQuickList=1\r\n' >"$work/settings.ini"
    expect "$shell" changed "changed
ok" "$work/settings.ini" "$program"
    [ "$(cat "$work/settings.ini")" = "$(printf 'a=1\r\nQuickList=0\r\n')" ] || fail "$shell: not switched"
    expect "$shell" "already fine" "already fine
ok" "$work/settings.ini" "$program"
    expect "$shell" "missing file" "QuickList: no settings file at $work/missing.ini, nothing to switch
ok" "$work/missing.ini" "$program"
    expect "$shell" "missing folder" "QuickList: no settings file at $work/missing/settings.ini, nothing to switch
ok" "$work/missing/settings.ini" "$program"
    # A folder that refuses the account hides whether the file is there:
    # no "nothing to switch", but quicklist-check's reason.
    if [ "$(id -u)" -eq 0 ]; then
        printf 'a=1\r\nQuickList=1\r\n' >"$work/refused/settings.ini"
        expect "$shell" "folder refused" "" "$work/refused/settings.ini" "$program" \
            setpriv --reuid=65534 --regid=65534 --clear-groups
        grep -qF "(quicklist-off status 0; quicklist-check status 0, [ZEV]Failed: access denied: this account may not look into a folder on the way)" "$work/err" ||
            fail "$shell, folder refused: not quicklist-check's reason: $(cat "$work/err")"
        [ "$(cat "$work/refused/settings.ini")" = "$(printf 'a=1\r\nQuickList=1\r\n')" ] ||
            fail "$shell, folder refused: the file changed"
    else
        echo "$shell, folder refused: not run, as switching to uid 65534 needs root"
    fi
    printf '}\r\nQuickList=1\r\n' >"$work/no-setting.ini"
    expect "$shell" "no setting" "" "$work/no-setting.ini" "$program"
    expect "$shell" "missing program" "" "$work/settings.ini" "$work/no-such-program"
    expect "$shell" "unknown status" "" "$work/settings.ini" "$work/unknown-status"
    expect "$shell" "example path" "" /srv/Example/settings.ini "$program"
    printf 'a=1\r\nQuickList=1\r\n' >"$work/Example/settings.ini"
    expect "$shell" "example folder elsewhere" "" "$work/Example/settings.ini" "$program"
    # Without an argument: exit 1 and its failed: line, as with any other
    # failure, not the shell's own error for an unset variable.
    status=0
    QUICKLIST_OFF=$program QUICKLIST_CHECK=$check_program "$shell" "$recipe" >"$work/out" 2>"$work/err" || status=$?
    printed switch-off.sh "$work/out" "$work/err"
    [ "$status" -eq 1 ] && [ ! -s "$work/out" ] && grep -q "^failed: no settings file named" "$work/err" ||
        fail "$shell, no argument: exit $status, said \"$(cat "$work/out")\" ($(cat "$work/err"))"
    echo "$shell, no argument: exit $status"
done
[ "$failures" -eq 0 ] || { echo "$failures of the recipe's runs went wrong" >&2; exit 1; }
