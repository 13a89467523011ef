#!/bin/sh
# behind-closed-folder.sh COMMAND ARG...: runs COMMAND with each ARG written
# closed:PATH given as a copy of PATH inside a folder of mode 0700, which
# only its owner may enter, as a tree checked out under root's home, or in
# a folder that mktemp -d made, is to uid 65534. A test that runs one of
# those as that account must make a copy of its own that the account can
# reach, wherever the tree and the build lie.
set -eu
closed=$(mktemp -d)
trap 'rm -rf "$closed"' EXIT
chmod 700 "$closed"
n=0
for arg; do
    shift
    case $arg in
    closed:*)
        n=$((n + 1))
        mkdir "$closed/$n"
        cp -R "${arg#closed:}" "$closed/$n/"
        set -- "$@" "$closed/$n/$(basename "${arg#closed:}")"
        ;;
    *) set -- "$@" "$arg" ;;
    esac
done
status=0
"$@" || status=$?
exit "$status"
