#!/bin/sh
# check-ansible.sh ANSIBLE_PLAYBOOK PROGRAM PLAYBOOK: runs the Ansible recipe
# against a local settings file, as configuration management would: the first
# run reports changed, the second ok, and a missing file fails.
set -eu
ansible_playbook=$1 program=$2 playbook=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
HOME=$work ANSIBLE_LOCAL_TEMP=$work/tmp ANSIBLE_NOCOLOR=1 ANSIBLE_RETRY_FILES_ENABLED=0 LC_ALL=C.UTF-8
export HOME ANSIBLE_LOCAL_TEMP ANSIBLE_NOCOLOR ANSIBLE_RETRY_FILES_ENABLED LC_ALL
printf 'a=1\r\nQuickList=1\r\n' >"$work/settings.ini"

# expect STATUS RECAP SETTINGS: one run, its exit status and its recap line.
expect() {
    status=0
    "$ansible_playbook" -i localhost, -c local -e "quicklist_off=$program" -e "settings_file=$3" \
        "$playbook" >"$work/out" 2>&1 || status=$?
    recap=$(grep -E '^localhost +:' "$work/out" | tr -s ' ')
    case "$status $recap" in
    "$1 "*"$2"*) echo "status $status: $recap" ;;
    *) cat "$work/out" >&2; echo "expected status $1 and '$2'" >&2; exit 1 ;;
    esac
}
expect 0 "ok=1 changed=1 unreachable=0 failed=0" "$work/settings.ini"
expect 0 "ok=1 changed=0 unreachable=0 failed=0" "$work/settings.ini"
expect 2 "ok=0 changed=0 unreachable=0 failed=1" "$work/missing.ini"
[ "$(cat "$work/settings.ini")" = "$(printf 'a=1\r\nQuickList=0\r\n')" ] || { echo "settings.ini not patched" >&2; exit 1; }
