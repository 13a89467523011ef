"""check-tool-contexts.py PWSH SOURCE_DIR ZIP [RUNNER...]: runs the
PowerShell recipes of the release zip ZIP as each deployment tool runs
them, in its default context, and reads the result by that tool's rule. PWSH stands in for
Windows PowerShell 5.1; the exes run through launchers that hand them to
RUNNER (such as wine).

Each row of the table below is a tool on an emulated Windows machine of its
own: the package installed into Program Files; the environment of a SYSTEM
process of the tool's bitness on x64 or ARM64 (a 32-bit one sees
%ProgramFiles% as Program Files (x86) and finds the 64-bit side's as
%ProgramW6432%); the script copied where that tool puts it; the tool's own
command line, under the execution policy that it leaves in force
(PowerShell on Linux ignores the policy, so the launch refuses a script
that the policy would refuse: Restricted always, AllSigned unless the
script's signature verifies against the test's signer); then the exit code,
standard output and standard error read as that tool reads them. For each
state of the machine, the tool's verdict and the settings file afterwards
are checked: a success only where the setting is off."""

import concurrent.futures
import dataclasses
import os
import shutil
import signal
import subprocess
import sys
import tempfile
from pathlib import Path
from typing import Callable

ON = b"a=1\r\nQuickList=1\r\n"
OFF = b"a=1\r\nQuickList=0\r\n"
NO_SETTING = b"a=1\r\nb=2\r\n"

# The one line to edit in each recipe, as shipped, and as an administrator
# sets it for the machines' settings file.
SHIPPED_LINE = "$Settings = Join-Path $env:ProgramData 'Example\\settings.ini'"
EDITED_LINE = "$Settings = Join-Path $env:ProgramData 'Contoso\\settings.ini'"
# As set for a file in the signed-in user's AppData, run with their
# credentials.
USER_LINE = "$Settings = Join-Path $env:APPDATA 'Contoso\\settings.ini'"
# That line as the Intune page shows it, with the example folder.
USER_EXAMPLE_LINE = "$Settings = Join-Path $env:APPDATA 'Example\\settings.ini'"

# The states of a machine: the settings file on, off, missing or without
# the setting's line; the package's exes missing, not programs at all, a
# quicklist-off that switches nothing (status 0, as when the file can't be
# written), a quicklist-check that gives no answer (status 0 and its line
# when a read fails), exes whose status is one they never give (each of
# these with the file on).
STATES = ("on", "off", "missing", "no-setting", "no-exe", "not-an-exe", "switch-fails", "check-fails", "unknown-status")

# How long one PowerShell may take.
LAUNCH_SECONDS = 60

pwsh, source = sys.argv[1], Path(sys.argv[2])
zip_file = Path(sys.argv[3]).resolve()
runner = sys.argv[4:]
work = Path(tempfile.mkdtemp())
# Every line that the recipes printed, as "RECIPE<tab>LINE", the machine's
# folder written as its C:, for the check of the lines that the guide's
# pages quote; kept in the file that QUICKLIST_OFF_PRINTED names, where it
# names one.
printed: list[str] = []


def prepare_package():
    """The release's folder, with each exe a launcher of the real one, and the
    scripts that Configuration Manager runs under All Signed edited and
    signed by a signer that the machines trust, as an administrator's own
    certificate would be."""
    subprocess.run(["unzip", "-q", str(zip_file)], cwd=work, check=True)
    (unpacked,) = work.glob("quicklist-off-*-win64")
    unpacked.rename(work / "package")
    for exe in ("quicklist-off.exe", "quicklist-check.exe"):
        (work / "package" / exe).rename(work / exe)
        subprocess.run(["sh", "-c", '. "$0"; exe_launcher "$@"', str(source / "tests/recipes/exe-launcher.sh"),
                        str(work / exe), str(work / "package" / exe), *runner], check=True)
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-sha256", "-days", "2", "-nodes", "-subj",
                    "/CN=quicklist-off test signer", "-addext", "keyUsage=critical,digitalSignature", "-addext",
                    "extendedKeyUsage=codeSigning", "-keyout", str(work / "key.pem"), "-out",
                    str(work / "signer.pem")], check=True, capture_output=True)
    subprocess.run(["openssl", "pkcs12", "-export", "-inkey", str(work / "key.pem"), "-in", str(work / "signer.pem"),
                    "-passout", "pass:", "-out", str(work / "signer.p12")], check=True)
    (work / "signed").mkdir()
    signing = dict(os.environ, QUICKLIST_OFF_SIGN_PKCS12=str(work / "signer.p12"), QUICKLIST_OFF_SIGN_PASSWORD="",
                   QUICKLIST_OFF_SIGN_TIMESTAMP="")
    for recipe in ("app-detect.ps1", "configmgr-discover.ps1", "intune-remediate.ps1"):
        edited(work / "package/recipes" / recipe, work / "signed" / recipe)
        subprocess.run(["sh", str(source / "packaging/sign.sh"), str(work / "signed" / recipe)], env=signing,
                       check=True)


def edited(recipe: Path, to: Path, line: str = EDITED_LINE):
    """The recipe with its one line to edit set to the line, as an
    administrator sets it before deploying (and signing) it."""
    text = recipe.read_bytes().decode("utf-8")
    if SHIPPED_LINE not in text:
        sys.exit(f"{recipe} has no line {SHIPPED_LINE}")
    to.write_bytes(text.replace(SHIPPED_LINE, line).encode("utf-8"))


def set_exes(folder: Path, state: str):
    """The exes of the folder as the state has them."""
    exes = [folder / "quicklist-off.exe", folder / "quicklist-check.exe"]
    if state == "no-exe":
        for exe in exes:
            exe.unlink(missing_ok=True)
    elif state == "not-an-exe":
        for exe in exes:
            exe.write_bytes(b"MZ, but no program\r\n")
    elif state == "switch-fails":
        exes[0].write_bytes(b"#!/bin/sh\nexit 0\n")
    elif state == "check-fails":
        exes[1].write_bytes(b"#!/bin/sh\necho '[ZEV]Failed: the file could not be read: a disk or network error' >&2\nexit 0\n")
    elif state == "unknown-status":
        for exe in exes:
            exe.write_bytes(b"#!/bin/sh\nexit 3\n")


@dataclasses.dataclass
class Launched:
    code: int
    out: str  # without its CRs and its last line ends, as a tool's log shows it
    err: str

    def last_line(self) -> str:
        """The line of the output that each tool shows."""
        return self.out.split("\n")[-1]


class Machine:
    """A Windows machine at `root` (its C:), with the package installed into
    Program Files and the settings file as the state has it. The account is
    SYSTEM; or, for a user, alice, signed in, whose AppData folder
    redirection keeps on a server (a folder outside C: here), with the
    settings file there, and an old copy of it, on, in her profile's own
    AppData, which is not hers to switch."""

    def __init__(self, root: Path, state: str, example_file: bool, user: bool = False):
        shutil.rmtree(root, ignore_errors=True)
        shutil.rmtree(root.parent / "server", ignore_errors=True)
        self.root = root
        self.user = user
        self.profile = root / ("Users/alice" if user else "Windows/System32/config/systemprofile")
        self.appdata = root.parent / "server/profiles/alice/AppData/Roaming" if user else self.profile / "AppData/Roaming"
        self.settings = self.appdata / "Contoso/settings.ini" if user else root / "ProgramData/Contoso/settings.ini"
        self.stale = self.profile / "AppData/Roaming/Contoso/settings.ini" if user else None
        self.example = root / "ProgramData/Example/settings.ini" if example_file else None
        for folder in ("Program Files", "Program Files (x86)", "ProgramData/Contoso", "ProgramData/Example"):
            (root / folder).mkdir(parents=True)
        if self.example:
            self.example.write_bytes(ON)
        (self.profile / "AppData/Roaming").mkdir(parents=True)
        (self.profile / "AppData/Local/Temp").mkdir(parents=True)
        self.settings.parent.mkdir(parents=True, exist_ok=True)
        if self.stale:
            self.stale.parent.mkdir(parents=True)
            self.stale.write_bytes(ON)
        shutil.copytree(work / "package", root / "Program Files/quicklist-off")
        set_exes(root / "Program Files/quicklist-off", state)
        if state != "missing":
            self.settings.write_bytes({"off": OFF, "no-setting": NO_SETTING}.get(state, ON))
        self.log: list[str] = []

    def content(self, folder: str, state: str) -> Path:
        """The app's content (switch-off.ps1 with the exes of the release)
        unpacked into the folder, as the tool does before the install
        command. Its exes are those of the state, but for no-exe: there the
        package is what is missing."""
        content = self.root / folder
        content.mkdir(parents=True)
        for name in ("switch-off.ps1", "quicklist-off.exe", "quicklist-check.exe"):
            shutil.copy(work / "package" / name, content)
        if state != "no-exe":
            set_exes(content, state)
        return content

    def file(self) -> str:
        if not self.settings.exists():
            return "missing"
        return {ON: "on", OFF: "off", NO_SETTING: "without the setting"}.get(self.settings.read_bytes(), "other")

    def environment(self, bits: int, arch: str) -> dict:
        """Only what Windows gives a process of the account, of that bitness
        on that architecture."""
        root, profile = str(self.root), str(self.profile)
        env = {"PATH": "/usr/bin:/bin", "HOME": profile, "USERPROFILE": profile,
               "APPDATA": str(self.appdata), "LOCALAPPDATA": f"{profile}/AppData/Local",
               "TEMP": f"{profile}/AppData/Local/Temp", "TMP": f"{profile}/AppData/Local/Temp",
               "USERNAME": "alice" if self.user else "SYSTEM",
               "COMPUTERNAME": "DEVICE", "SystemRoot": f"{root}/Windows", "windir": f"{root}/Windows",
               "ProgramData": f"{root}/ProgramData", "ProgramW6432": f"{root}/Program Files",
               "ProgramFiles(x86)": f"{root}/Program Files (x86)"}
        if bits == 32:
            env.update({"ProgramFiles": f"{root}/Program Files (x86)", "PROCESSOR_ARCHITECTURE": "x86",
                        "PROCESSOR_ARCHITEW6432": arch})
        else:
            env.update({"ProgramFiles": f"{root}/Program Files", "PROCESSOR_ARCHITECTURE": arch})
        return env

    def powershell(self, bits: int, arch: str, folder: Path, *args: str) -> Launched:
        """powershell.exe as a process of the account, of that bitness on that
        architecture, in the folder, with the command line; the machine's own
        execution policy is Restricted, a Windows client's default."""
        policy = args[args.index("-ExecutionPolicy") + 1] if "-ExecutionPolicy" in args else "Restricted"
        script = folder / args[args.index("-File") + 1]
        if policy == "AllSigned":
            verified = subprocess.run(["osslsigncode", "verify", "-CAfile", str(work / "signer.pem"), "-in",
                                       str(script)], capture_output=True).returncode == 0
            if not verified:
                return self.logged(Launched(1, "", f"File {script} cannot be loaded. The file is not digitally signed."))
        elif policy not in ("Bypass", "Unrestricted"):
            return self.logged(Launched(
                1, "", f"File {script} cannot be loaded because running scripts is disabled on this system."))
        # pwsh on Linux, the stand-in, now and then never ends after a script
        # that did end (seen twice in some thousand runs, each time a process
        # with no child left, waiting): a run cut off at the time limit is
        # made again, once. A recipe that hangs hangs the second run too.
        launched = self.launch(bits, arch, folder, args)
        if launched is None:
            self.log.append(f"pwsh cut off at {LAUNCH_SECONDS} s, run again")
            launched = self.launch(bits, arch, folder, args) or Launched(124, "", "")
        return self.logged(launched)

    def launch(self, bits: int, arch: str, folder: Path, args) -> Launched | None:
        """One run of pwsh, or None when it was cut off at the time limit."""
        with subprocess.Popen([pwsh, *args], cwd=folder, env=self.environment(bits, arch), stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, start_new_session=True) as run:
            try:
                out, err = run.communicate(timeout=LAUNCH_SECONDS)
            except subprocess.TimeoutExpired:
                os.killpg(run.pid, signal.SIGKILL)
                run.communicate()
                return None
        launched = Launched(run.returncode, out.decode(errors="replace").replace("\r", "").rstrip("\n"),
                            err.decode(errors="replace").rstrip("\n"))
        # Configuration Manager runs its scripts as files of its own names.
        script = Path(args[args.index("-File") + 1]).name
        recipe = {"detect.ps1": "app-detect.ps1", "discover.ps1": "configmgr-discover.ps1",
                  "remediate.ps1": "intune-remediate.ps1"}.get(script, script)
        for text in (launched.out, launched.err):
            printed.extend(f"{recipe}\t{line.replace(str(self.root), 'C:')}" for line in text.splitlines())
        return launched

    def logged(self, launched: Launched) -> Launched:
        # What each tool shows of the output is its last line: plain ASCII,
        # and well within the 2,048 characters that Intune keeps.
        last = launched.last_line()
        if any(not " " <= c <= "~" for c in last) or len(last) >= 2048:
            self.log.append(f"the last line is not short plain ASCII: {last}")
        return launched

    def said(self, what: str, launched: Launched):
        err = f", standard error: {launched.err}" if launched.err else ""
        self.log.append(f"{what}: {launched.code}, {launched.out}{err}")


# The tools: each runs its scripts on the machine, in the state, and gives
# its verdict.

def intune(m: Machine, bits: int, arch: str, recipe: str, as_shipped: bool = False, line: str | None = None) -> Launched:
    """The recipe, with its line edited unless as shipped (to the line given,
    or for a user's run to the file in their AppData), as Intune's agent
    starts a script, from a folder of its own, with its own command line."""
    scripts = m.root / "Program Files (x86)/Microsoft Intune Management Extension/Policies/Scripts"
    scripts.mkdir(parents=True, exist_ok=True)
    if as_shipped:
        shutil.copy(work / "package/recipes" / recipe, scripts)
    else:
        edited(work / "package/recipes" / recipe, scripts / recipe, line or (USER_LINE if m.user else EDITED_LINE))
    launched = m.powershell(bits, arch, scripts, "-NoProfile", "-ExecutionPolicy", "Bypass", "-File", recipe)
    m.said(recipe, launched)
    return launched


def intune_remediation(bits: int, arch: str, as_shipped: bool = False, line: str | None = None):
    """Detection; when it exits 1, the remediation, which fails on a non-zero
    exit code or anything on standard error, and of which Intune shows only
    that standard error, as the remediation's error; otherwise the detection
    again, whose 0 is "fixed", and whose output Intune shows."""
    def tool(m: Machine, state: str) -> str:
        if intune(m, bits, arch, "intune-detect.ps1", as_shipped, line).code != 1:
            return "without issues"
        remediated = intune(m, bits, arch, "intune-remediate.ps1", as_shipped, line)
        if remediated.code != 0 or remediated.err:
            return REMEDIATION_FAILED if remediated.err == remediated.last_line() else "failed, its error none"
        return "fixed" if intune(m, bits, arch, "intune-detect.ps1", as_shipped, line).code == 0 else "failed"
    return tool


def intune_platform_script(bits: int, arch: str):
    """The remediation script run once, without parameters; its exit code is
    the result."""
    def tool(m: Machine, state: str) -> str:
        return "succeeded" if intune(m, bits, arch, "intune-remediate.ps1").code == 0 else "failed"
    return tool


def install_command(m: Machine, bits: int, arch: str, content: Path) -> Launched:
    """The install command of the Win32 app and the Configuration Manager
    application, run in the app's content folder: the guide's line."""
    launched = m.powershell(bits, arch, content, "-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass",
                            "-File", "switch-off.ps1", "-Settings", str(m.settings))
    m.said("install", launched)
    return launched


def win32_detected(m: Machine) -> bool:
    """Detected only by exit 0 with output and nothing on standard error."""
    detected = intune(m, 64, "AMD64", "app-detect.ps1")
    return detected.code == 0 and bool(detected.out) and not detected.err


def intune_win32(m: Machine, state: str) -> str:
    """The detection script in the 64-bit host. If not detected, the install
    command in the 32-bit host that Intune's agent starts, in the content
    folder, which is gone again afterwards; its exit code read by the
    default return codes (0 and 1707 success, 3010 and 1641 a restart, 1618
    a retry); then the detection again."""
    if win32_detected(m):
        return "installed"
    content = m.content("Windows/IMECache/app_1", state)
    code = install_command(m, 32, "AMD64", content).code
    shutil.rmtree(content)
    if code == 1618:
        return "retry"
    if code not in (0, 1707, 3010, 1641):
        return "install failed"
    return "installed" if win32_detected(m) else "not detected after install"


def configmgr_script(m: Machine, recipe: str, name: str, signed: bool, as_shipped: bool) -> Path:
    """The recipe as the client writes it out to run it, under its own name:
    signed by the machines' signer, or unsigned, its line edited unless as
    shipped."""
    folder = m.root / "Windows/CCM/SystemTemp"
    folder.mkdir(parents=True, exist_ok=True)
    if signed:
        shutil.copy(work / "signed" / recipe, folder / name)
    elif as_shipped:
        shutil.copy(work / "package/recipes" / recipe, folder / name)
    else:
        edited(work / "package/recipes" / recipe, folder / name)
    return folder


def configmgr_detected(m: Machine, policy: str) -> str:
    """A non-zero exit code, or nothing on standard output but something on
    standard error, is unknown (an error); output and 0 is installed;
    nothing and 0 is not installed."""
    detected = m.powershell(64, "AMD64", m.root / "Windows/CCM/SystemTemp", "-NoLogo", "-NonInteractive",
                            "-NoProfile", "-ExecutionPolicy", policy, "-File", "detect.ps1")
    m.said("detection", detected)
    if detected.code != 0 or (not detected.out and detected.err):
        return "unknown"
    return "installed" if detected.out else "not installed"


def configmgr(policy: str, signed: bool, as_shipped: bool = False):
    """The detection script, signed by the machines' signer or unsigned, its
    line edited unless as shipped, in the 64-bit host under the client
    setting's execution policy; where it
    finds the app not installed, the install command (the deployment type's
    default return codes: 0 and 1707 success, 3010 and 1641 a restart, 1618
    a retry), and the detection again."""
    def tool(m: Machine, state: str) -> str:
        configmgr_script(m, "app-detect.ps1", "detect.ps1", signed, as_shipped)
        detected = configmgr_detected(m, policy)
        if detected != "not installed":
            return detected
        code = install_command(m, 64, "AMD64", m.content("Windows/ccmcache/a", state)).code
        if code == 1618:
            return "retry"
        if code not in (0, 1707, 3010, 1641):
            return "install failed"
        return configmgr_detected(m, policy)
    return tool


def configmgr_baseline(policy: str, bits: int, signed: bool = True, as_shipped: bool = False,
                       remediate: bool = False):
    """A configuration baseline with the configuration item: its script
    setting's discovery script, in the script host of that many bits, under
    the client setting's execution policy; its output is the value, which
    each of the setting's two rules reads; a non-zero exit code or standard
    error is an error. Where not compliant and the remediation is on, the
    remediation script, of which a non-zero exit code is an error, and the
    discovery again."""
    def discovered(m: Machine, folder: Path) -> str:
        found = m.powershell(bits, "AMD64", folder, "-NoLogo", "-NonInteractive", "-NoProfile", "-ExecutionPolicy",
                             policy, "-File", "discover.ps1")
        m.said("discovery", found)
        if found.code != 0 or found.err:
            return "error"
        value = found.out.replace(str(m.root), "C:")
        # "Off or no file": One of the two values, noncompliance reported
        # where there is none; "Not on": Not equal to the one,
        # where there is a value.
        rules = (("Off or no file", value in ("QuickList is off", "QuickList: no settings file")),
                 ("Not on", value != "QuickList is on"))
        failed = [rule for rule, holds in rules if not holds]
        if not failed:
            return COMPLIANT
        # The value up to its reason, which the run's log shows.
        return f"non-compliant with {' and '.join(failed)}, the value {value.split(' (')[0]}"

    def tool(m: Machine, state: str) -> str:
        folder = configmgr_script(m, "configmgr-discover.ps1", "discover.ps1", signed, as_shipped)
        verdict = discovered(m, folder)
        if not (remediate and verdict.startswith("non-compliant")):
            return verdict
        configmgr_script(m, "intune-remediate.ps1", "remediate.ps1", signed, as_shipped)
        remediated = m.powershell(bits, "AMD64", folder, "-NoLogo", "-NonInteractive", "-NoProfile",
                                  "-ExecutionPolicy", policy, "-File", "remediate.ps1")
        m.said("remediation", remediated)
        return "error" if remediated.code != 0 else discovered(m, folder)
    return tool


def package_switch(m: Machine, bits: int, what: str, *policy: str) -> Launched:
    """powershell.exe with the guide's arguments, running the package's
    switch-off.ps1 as SYSTEM, in the host of that many bits."""
    launched = m.powershell(bits, "AMD64", m.root / "Windows/System32", "-NoProfile", "-NonInteractive", *policy,
                            "-File", str(m.root / "Program Files/quicklist-off/switch-off.ps1"), "-Settings",
                            str(m.settings))
    m.said(what, launched)
    return launched


def configmgr_program(m: Machine, state: str) -> str:
    """A package's program without content, or a task sequence's "Run
    Command Line": the guide's command line, which the 32-bit client starts
    as a 32-bit powershell.exe; its exit code is the result, 0 a success and
    anything else a failure."""
    return "succeeded" if package_switch(m, 32, "program", "-ExecutionPolicy", "Bypass").code == 0 else "failed"


def task_scheduler(*policy: str):
    """The action "Start a program", powershell.exe with the guide's
    arguments, in the 64-bit host; Last Run Result is the exit code."""
    def tool(m: Machine, state: str) -> str:
        return f"last run result {package_switch(m, 64, 'task', *policy).code}"
    return tool


def group_policy(m: Machine, state: str) -> str:
    """A computer startup script on the Scripts tab, the program
    powershell.exe with the guide's parameters. Group Policy reads neither
    the exit code nor the output: only the file tells."""
    task_scheduler("-ExecutionPolicy", "Bypass")(m, state)
    return "(none read)"


def untouched(state: str) -> str:
    """The settings file of the state, where nothing wrote it."""
    return {"off": "off", "missing": "missing", "no-setting": "without the setting"}.get(state, "on")


def all_states(verdict: str) -> dict:
    """The one verdict in every state, nothing written."""
    return {state: (verdict, untouched(state)) for state in STATES}


def expect(on, off, missing, no_setting, no_exe, not_an_exe, switch_fails, check_fails, unknown_status) -> dict:
    """Each state's expectation: the verdict and the settings file left (on,
    off, missing or without the setting)."""
    return dict(zip(STATES, (on, off, missing, no_setting, no_exe, not_an_exe, switch_fails, check_fails,
                             unknown_status)))


FAILED_ON = ("failed", "on")
# A remediation that fails shows its reason as its error.
REMEDIATION_FAILED = "failed, its error the reason"
REMEDIATION_FAILED_ON = (REMEDIATION_FAILED, "on")
REMEDIATION = expect(on=("fixed", "off"), off=("without issues", "off"), missing=("without issues", "missing"),
                     no_setting=(REMEDIATION_FAILED, "without the setting"), no_exe=REMEDIATION_FAILED_ON,
                     not_an_exe=REMEDIATION_FAILED_ON, switch_fails=REMEDIATION_FAILED_ON,
                     check_fails=("failed", "off"), unknown_status=REMEDIATION_FAILED_ON)
UNKNOWN_ON = ("unknown", "on")
CONFIGMGR = expect(on=("installed", "off"), off=("installed", "off"), missing=("installed", "missing"),
                   no_setting=("unknown", "without the setting"), no_exe=UNKNOWN_ON, not_an_exe=UNKNOWN_ON,
                   switch_fails=("install failed", "on"), check_fails=UNKNOWN_ON, unknown_status=UNKNOWN_ON)
SHIPPED = expect(on=REMEDIATION_FAILED_ON, off=(REMEDIATION_FAILED, "off"),
                 missing=(REMEDIATION_FAILED, "missing"), no_setting=(REMEDIATION_FAILED, "without the setting"),
                 no_exe=REMEDIATION_FAILED_ON, not_an_exe=REMEDIATION_FAILED_ON, switch_fails=REMEDIATION_FAILED_ON,
                 check_fails=REMEDIATION_FAILED_ON, unknown_status=REMEDIATION_FAILED_ON)
SUCCEEDED_OR_FAILED = expect(on=("succeeded", "off"), off=("succeeded", "off"), missing=("succeeded", "missing"),
                             no_setting=("failed", "without the setting"), no_exe=FAILED_ON, not_an_exe=FAILED_ON,
                             switch_fails=FAILED_ON, check_fails=FAILED_ON, unknown_status=FAILED_ON)
RUN_RESULT_1 = ("last run result 1", "on")
# A baseline's configuration item: what the device reports, and the value
# that its discovery script found where it is not compliant.
COMPLIANT = "compliant"
NOT_ON = "non-compliant with Off or no file and Not on, the value QuickList is on"
NO_ANSWER = "non-compliant with Off or no file, the value error: no answer for C:/ProgramData/Contoso/settings.ini"
BASELINE = expect(on=(NOT_ON, "on"), off=(COMPLIANT, "off"), missing=(COMPLIANT, "missing"),
                  no_setting=(NO_ANSWER, "without the setting"), no_exe=(NO_ANSWER, "on"),
                  not_an_exe=(NO_ANSWER, "on"), switch_fails=(NOT_ON, "on"), check_fails=(NO_ANSWER, "on"),
                  unknown_status=(NO_ANSWER, "on"))
ERROR_ON = ("error", "on")


@dataclasses.dataclass
class Row:
    name: str
    tool: Callable[[Machine, str], str]
    expected: dict
    example_file: bool = False  # a settings file at the recipes' shipped example path too, on
    user: bool = False  # run as the signed-in user, whose AppData is redirected


TABLE = [
    Row("Intune remediation, 32-bit on x64", intune_remediation(32, "AMD64"), REMEDIATION),
    Row("Intune remediation, 64-bit on x64", intune_remediation(64, "AMD64"), REMEDIATION),
    Row("Intune remediation, 32-bit on ARM64", intune_remediation(32, "ARM64"), REMEDIATION),
    Row("Intune remediation, 64-bit on ARM64", intune_remediation(64, "ARM64"), REMEDIATION),
    # With the logged-on credentials, on the user's redirected AppData.
    Row("Intune remediation as the signed-in user, 32-bit", intune_remediation(32, "AMD64"), REMEDIATION, user=True),
    Row("Intune remediation as the signed-in user, 64-bit", intune_remediation(64, "AMD64"), REMEDIATION, user=True),
    # Recipes left as shipped do nothing and fail, whether or not a file
    # is at the example path.
    Row("Intune remediation left as shipped, the example file there", intune_remediation(64, "AMD64", as_shipped=True),
        SHIPPED, example_file=True),
    Row("Intune remediation left as shipped, no example file", intune_remediation(64, "AMD64", as_shipped=True),
        SHIPPED),
    Row("Intune remediation as the signed-in user, the page's example line",
        intune_remediation(64, "AMD64", line=USER_EXAMPLE_LINE), SHIPPED, user=True),
    Row("Intune platform script, 32-bit", intune_platform_script(32, "AMD64"),
        dict(SUCCEEDED_OR_FAILED, **{"check-fails": ("succeeded", "off")})),
    Row("Intune Win32 app", intune_win32,
        expect(on=("installed", "off"), off=("installed", "off"), missing=("installed", "missing"),
               no_setting=("install failed", "without the setting"), no_exe=("not detected after install", "off"),
               not_an_exe=("install failed", "on"), switch_fails=("install failed", "on"),
               check_fails=("install failed", "on"), unknown_status=("install failed", "on"))),
    Row("Configuration Manager, All Signed, signed", configmgr("AllSigned", signed=True), CONFIGMGR),
    Row("Configuration Manager, All Signed, unsigned", configmgr("AllSigned", signed=False), all_states("unknown")),
    Row("Configuration Manager, Bypass", configmgr("Bypass", signed=False), CONFIGMGR),
    Row("Configuration Manager, Bypass, the detection left as shipped, the example file there",
        configmgr("Bypass", signed=False, as_shipped=True), all_states("unknown"), example_file=True),
    Row("Configuration Manager package program, 32-bit", configmgr_program, SUCCEEDED_OR_FAILED),
    Row("Configuration Manager baseline, All Signed, signed", configmgr_baseline("AllSigned", 64), BASELINE),
    Row("Configuration Manager baseline, All Signed, signed, the 32-bit script host",
        configmgr_baseline("AllSigned", 32), BASELINE),
    Row("Configuration Manager baseline, All Signed, signed, with the remediation",
        configmgr_baseline("AllSigned", 64, remediate=True),
        dict(BASELINE, on=(COMPLIANT, "off"), **{"no-setting": ("error", "without the setting"),
             "no-exe": ERROR_ON, "not-an-exe": ERROR_ON, "switch-fails": ERROR_ON, "check-fails": (NO_ANSWER, "off"),
             "unknown-status": ERROR_ON})),
    Row("Configuration Manager baseline, All Signed, unsigned", configmgr_baseline("AllSigned", 64, signed=False),
        all_states("error")),
    Row("Configuration Manager baseline, Bypass, left as shipped, the example file there",
        configmgr_baseline("Bypass", 64, signed=False, as_shipped=True),
        all_states("non-compliant with Off or no file, the value error: $Settings still holds the example path"),
        example_file=True),
    Row("Task Scheduler", task_scheduler("-ExecutionPolicy", "Bypass"),
        expect(on=("last run result 0", "off"), off=("last run result 0", "off"),
               missing=("last run result 0", "missing"), no_setting=("last run result 1", "without the setting"),
               no_exe=RUN_RESULT_1, not_an_exe=RUN_RESULT_1, switch_fails=RUN_RESULT_1, check_fails=RUN_RESULT_1,
               unknown_status=RUN_RESULT_1)),
    Row("Task Scheduler without -ExecutionPolicy", task_scheduler(),
        all_states("last run result 1")),
    Row("Group Policy startup script", group_policy,
        dict(all_states("(none read)"), on=("(none read)", "off"))),
]


def run_row(number: int, row: Row) -> tuple[list[str], int]:
    """Every state of the row, on a machine of its own: its lines, and how
    many states ended wrong."""
    lines, wrong = [], 0
    for state in STATES:
        m = Machine(work / f"machine-{number}/C", state, row.example_file, row.user)
        verdict = row.tool(m, state)
        file = m.file()
        if m.example and m.example.read_bytes() != ON:
            file += ", the example file changed"
        if m.stale and m.stale.read_bytes() != ON:
            file += ", the profile's own old copy changed"
        if any(entry.startswith("the last line is not short plain ASCII") for entry in m.log):
            file += ", with a line that is not short plain ASCII"
        expected_verdict, expected_file = row.expected[state]
        if verdict == expected_verdict and file == expected_file:
            lines.append(f"{row.name}, {state}: {verdict}, the file {file}")
        else:
            lines.append(f"FAILED: {row.name}, {state}: {verdict}, the file {file}; "
                         f"expected {expected_verdict}, the file {expected_file}")
            lines.extend(f"    {entry}" for entry in m.log)
            wrong += 1
    return lines, wrong


def main():
    try:
        prepare_package()
        with concurrent.futures.ThreadPoolExecutor(max_workers=len(TABLE)) as rows:
            results = list(rows.map(run_row, range(1, len(TABLE) + 1), TABLE))
    finally:
        shutil.rmtree(work, ignore_errors=True)
        if os.environ.get("QUICKLIST_OFF_PRINTED"):
            Path(os.environ["QUICKLIST_OFF_PRINTED"]).write_text("".join(f"{line}\n" for line in printed))
    failures = 0
    for lines, wrong in results:
        print("\n".join(lines), flush=True)
        failures += wrong
    if failures:
        sys.exit(f"{failures} of the tools' runs ended wrong")


main()
