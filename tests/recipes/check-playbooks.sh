#!/bin/sh
# check-playbooks.sh ANSIBLE_PLAYBOOK ANSIBLE_LINT ANSIBLE_DOC PYTHON
# PLAYBOOK...: the playbooks, checked as far as Debian's Ansible can without
# a host to run them on (no Windows host here runs the Windows one): each
# parses (--syntax-check, which also finds the modules it names), each
# task's arguments are options of its module (check-module-arguments.py, as
# ansible-lint validates only the arguments of modules written in Python),
# and ansible-lint finds nothing in them.
set -eu
ansible_playbook=$1 ansible_lint=$2 ansible_doc=$3 python=$4
shift 4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
HOME=$work ANSIBLE_LOCAL_TEMP=$work/tmp ANSIBLE_NOCOLOR=1 NO_COLOR=1 LC_ALL=C.UTF-8
export HOME ANSIBLE_LOCAL_TEMP ANSIBLE_NOCOLOR NO_COLOR LC_ALL
for playbook; do
    "$ansible_playbook" -i localhost, --syntax-check "$playbook"
    "$python" "$(dirname "$0")/check-module-arguments.py" "$ansible_doc" "$playbook"
done
(cd "$(dirname "$1")" && "$ansible_lint" --offline --nocolor -p "$@")
