"""check-module-arguments.py ANSIBLE_DOC PLAYBOOK: every task's module
arguments are options that the module documents, and a list where it takes
a list. ansible-lint validates arguments only of modules that it can load
in Python, which Windows modules (PowerShell on the host) are not; their
documentation, which ansible-doc reads, lists their options all the same.
A task's module is its key with a dot in it: the playbooks name modules by
their full names."""

import json
import subprocess
import sys

import yaml

ansible_doc, playbook = sys.argv[1:]
wrong = []
documented = {}
for play in yaml.safe_load(open(playbook, encoding="utf-8")):
    for task in play.get("tasks", []):
        for module in (key for key in task if "." in key):
            if module not in documented:
                doc = json.loads(subprocess.run([ansible_doc, "-j", "-t", "module", module],
                                                check=True, capture_output=True, text=True).stdout)
                if module not in doc:
                    sys.exit(f"{playbook}: no documentation of {module}: is its collection installed?")
                options = doc[module]["doc"].get("options", {})
                documented[module] = {alias: option for name, option in options.items()
                                      for alias in [name, *option.get("aliases", [])]}
            for argument, value in (task[module] or {}).items():
                option = documented[module].get(argument)
                if option is None:
                    wrong.append(f"{task.get('name', module)}: {module} has no option {argument}")
                elif option.get("type") == "list" and not isinstance(value, list):
                    wrong.append(f"{task.get('name', module)}: {module}'s {argument} takes a list")
            print(f"{playbook}: {task.get('name', module)}: {module} takes {', '.join(task[module] or {})}")
if wrong:
    sys.exit("\n".join(wrong))
