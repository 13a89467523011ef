#!/bin/sh
# check-nsis.sh MAKENSIS WINE_ENV WINE EXE CHECK_EXE RECIPE NOBODY_WINE_ENV:
# the recipe as shipped, with its example path, fails the build and says
# why. Edited to a path of its own, it builds a silent installer that holds
# only the NSIS recipe, which runs under Wine on that settings file:
# changed, then already fine; with the file missing, and with its folder
# missing, nothing to switch, and the install goes on; with a file that has
# no setting, an installer that fails (exit code 2, "aborted by script")
# and stops at the step; and so does one run as uid 65534 (in its own
# prefix, NOBODY_WINE_ENV's, where this runs as root) whose file is behind a
# folder that refuses that account.
set -eu
makensis=$1 wine_env=$2 wine=$3 exe=$4 check_exe=$5 recipe=$6 nobody_wine_env=$7
work=$(mktemp -d)
settings_folder=""
trap 'rm -rf "$work" ${settings_folder:+"$settings_folder"}' EXIT
build() {
    "$makensis" -V2 -DEXE="$exe" -DCHECK_EXE="$check_exe" -DRECIPE="$1" -DOUT="$work/recipe-installer.exe" \
        "$(dirname "$0")/recipe-installer.nsi" >"$work/makensis.log" 2>&1
}
if build "$recipe" || ! grep -qF "QUICKLIST_SETTINGS still names the example path (\$APPDATA\Example\settings.ini)" "$work/makensis.log"; then
    cat "$work/makensis.log" >&2
    echo "the recipe as shipped, with the example path: built, or failed without saying why" >&2
    exit 1
fi
echo "the recipe as shipped: the build fails on the example path"
sed 's/^!define QUICKLIST_SETTINGS "$APPDATA\\Example\\/!define QUICKLIST_SETTINGS "$APPDATA\\Contoso\\/' "$recipe" >"$work/switch-off.nsh"
grep -qF '!define QUICKLIST_SETTINGS "$APPDATA\Contoso\settings.ini"' "$work/switch-off.nsh" || { echo "the recipe's line to edit is not as shipped" >&2; exit 1; }
build "$work/switch-off.nsh" || { cat "$work/makensis.log" >&2; exit 1; }

# The recipe's file, in the Wine prefix's own user folders.
appdata=$("$wine_env" "$wine" cmd /c echo %APPDATA% | tr -d '\r')
temp=$("$wine_env" "$wine" cmd /c echo %TEMP% | tr -d '\r')
settings="$("$wine_env" winepath -u "$appdata")/Contoso/settings.ini"
status_file="$("$wine_env" winepath -u "$temp")/quicklist-off-recipe/status.txt"
settings_folder=$(dirname "$settings")
mkdir -p "$settings_folder"
printf 'a=1\r\nQuickList=1\r\n' >"$settings"

# expect EXIT_CODE STATUS: one silent run, the installer's exit code and the
# exe's status that the step branched on ("none" when the install stopped there).
expect() {
    code=0
    rm -f "$status_file"
    "$wine_env" "$wine" "$work/recipe-installer.exe" /S || code=$?
    got=$(cat "$status_file" 2>/dev/null || echo none)
    [ "$code $got" = "$1 $2" ] || { echo "installer exit code $code, status $got; expected $1, $2" >&2; exit 1; }
    echo "installer exit code $code, quicklist-off status $got"
}
expect 0 1
[ "$(cat "$settings")" = "$(printf 'a=1\r\nQuickList=0\r\n')" ] || { echo "settings.ini not patched" >&2; exit 1; }
expect 0 2
rm "$settings"
expect 0 0
rmdir "$settings_folder"
expect 0 0
mkdir -p "$settings_folder"
printf '}\r\nQuickList=1\r\n' >"$settings"
expect 2 none

# As an account that the settings file's folder refuses: no nothing to
# switch, but a failed install.
if [ "$(id -u)" -ne 0 ]; then
    echo "a folder that refuses the account: not run, as switching to uid 65534 needs root"
    exit 0
fi
as_nobody() { setpriv --reuid=65534 --regid=65534 --clear-groups "$@"; }
chmod 755 "$work"
nobody_appdata=$(as_nobody "$nobody_wine_env" "$wine" cmd /c echo %APPDATA% | tr -d '\r')
refused="$(as_nobody "$nobody_wine_env" winepath -u "$nobody_appdata")/Contoso"
mkdir -p "$refused"
chmod 700 "$refused"
printf 'a=1\r\nQuickList=1\r\n' >"$refused/settings.ini"
code=0
as_nobody "$nobody_wine_env" "$wine" "$work/recipe-installer.exe" /S || code=$?
rm -rf "$refused"
[ "$code" = 2 ] || { echo "as uid 65534, behind a refused folder: installer exit code $code, not 2" >&2; exit 1; }
echo "as uid 65534, behind a refused folder: installer exit code $code"
