// The Windows exe under Wine: devices, path forms, code pages, and other
// processes that hold the file.
#include "harness.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <sstream>
#include <string>
#include <vector>

namespace {

using WindowsPaths = OnWindows<Scratch>;

// Runs the exe on `argument` (as it stands) with Wine's debug channels on:
// the run, whose standard error holds the trace.
Child runWithWineTrace(const std::string& channels, const std::string& argument,
                       const std::string& programPath = program())
{
    // wine-env quiets Wine; env, after it, turns the channels back on.
    std::vector<std::string> command = runner();
    command.insert(command.begin() + 1, {"env", "WINEDEBUG=" + channels});
    command.push_back(programPath);
    command.push_back(argument);
    return runCommand(command);
}

// The lines of a trace that hold `text`.
std::vector<std::string> linesWith(const std::string& trace, const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(trace);
    for (std::string line; std::getline(in, line);)
        if (line.find(text) != std::string::npos)
            lines.push_back(line);
    return lines;
}

// Runs the exe on `file` with Wine's file trace on: the run, and the line
// of the first CreateFileW call that opened the settings file, from its path on
// (backslashes escaped, as the trace has them).
std::pair<Child, std::string> runTracingTheOpen(const std::string& folder, const std::string& file,
                                                const std::string& programPath = program())
{
    const Child run = runWithWineTrace("trace+file", argumentFor(file), programPath);
    std::string opened;
    for (const std::string& line : linesWith(run.err, "CreateFileW L\""))
        if (opened.empty() &&
            line.find(fs::path(folder).filename().string()) != std::string::npos)  // Wine cuts long paths short
            opened = line.substr(line.find("L\"") + 2);
    return {run, opened};
}

// Windows device names and a folder: nothing to read, so nothing waits;
// quicklist-off ends silently, quicklist-check says it is no file.
struct Device {
    const char* what;
    const char* path;  // empty: the test's own folder
};

std::ostream& operator<<(std::ostream& out, const Device& d) { return out << d.what; }

class WindowsRefusals : public OnWindows<Scratch>, public testing::WithParamInterface<Device> {};

TEST_P(WindowsRefusals, EndWithoutWaitingForInput)
{
    const Device& d = GetParam();
    const std::string target = *d.path ? d.path : dir_.string();
    expectEnded(runTool({target}), 0, "");
    expectEnded(runTool({target}, checking()), 0, kCheckNotAFile);
}

INSTANTIATE_TEST_SUITE_P(Table, WindowsRefusals,
                         testing::Values(Device{"CON", "CON"}, Device{"NUL", "NUL"}, Device{"COM1", "COM1"},
                                         Device{"AUX", "AUX"}, Device{"LPT1", "LPT1"},
                                         Device{"console input", "CONIN$"}, Device{"console output", "CONOUT$"},
                                         Device{"console by device path", "\\\\.\\CON"},
                                         Device{"first disk by device path", "\\\\.\\PhysicalDrive0"},
                                         Device{"NUL through the object namespace", "\\\\?\\GLOBALROOT\\Device\\Null"},
                                         Device{"folder", ""}),
                         byWhat<Device>);

// Whether a name is a device is Windows' own rule, which GetFullPathNameW
// applies: before Windows 11 (and under Wine) a device name with any
// extension in any folder is the device (the full path comes back as
// \\.\CON), on Windows 11 only a bare name is. Wine follows the older rule,
// so these files stay untouched. Behind \\?\ no name is a device on any
// version: there the same files are switched.
TEST_F(WindowsPaths, DeviceNamesAreWindowsOwnRule)
{
    for (const char* name : {"con.ini", "AUX", "lpt1.log", "CONOUT$"}) {
        SCOPED_TRACE(name);
        const std::string file = write(name, kOn);
        expectEnded(runTool({file}), 0, "");
        EXPECT_EQ(readAll(file), kOn);
        expectEnded(runTool({"\\\\?\\" + argumentFor(file)}), 1, kWritten);
        EXPECT_EQ(readAll(file), kOff);
    }
}

// The \\?\ form names a path exactly as it stands, and is the way past 260
// characters on a Windows without the long-path setting. It is opened as
// spelled: "settings.ini." is not "settings.ini", which normalising the
// path (dropping its trailing dot) would make of it.
TEST_F(WindowsPaths, VerbatimPathIsOpenedAsSpelled)
{
    const std::string file = write("settings.ini", kOn);
    const std::string dotted = write("settings.ini.", kOn);
    expectEnded(runTool({"\\\\?\\" + argumentFor(dotted)}), 1, kWritten);
    EXPECT_EQ(readAll(dotted), kOff);
    EXPECT_EQ(readAll(file), kOn) << "the file that was not named was switched";
    expectEnded(runTool({"\\\\?\\" + argumentFor(file)}), 1, kWritten);
    EXPECT_EQ(readAll(file), kOff);
}

// The Wine prefix that the runner runs in.
std::string winePrefix()
{
    std::vector<std::string> command = {runner().front(), "sh", "-c", "printf %s \"$WINEPREFIX\""};
    return runCommand(command).out;
}

// The spellings that administrators give: drive letters in lower case, and
// shares, by name, in upper case, by address, by a server name that starts
// with "-", behind \\?\UNC\ in either case, with share names that only
// begin like the pipe share, and one long enough to need \\?\UNC\. Each is
// looked at and switched. Under Wine a share is a link in the prefix's
// dosdevices/unc/SERVER/SHARE, here to the test's own folder.
TEST_F(WindowsPaths, DriveAndShareSpellingsAreSwitched)
{
    const std::string prefix = winePrefix();
    ASSERT_FALSE(prefix.empty()) << "the runner names no Wine prefix";
    const fs::path unc = fs::path(prefix) / "dosdevices" / "unc";
    std::vector<fs::path> links;
    for (const char* server : {"localhost", "127.0.0.1", "-server"})
        for (const char* share : {"share", "pipes", "pipe.x"}) {
            fs::create_directories(unc / server);
            links.push_back(unc / server / share);
            fs::remove(links.back());
            fs::create_directory_symlink(dir_, links.back());
        }
    const std::string drive = argumentFor(path("s.ini"));
    const std::string lowerDrive = std::string(1, static_cast<char>(std::tolower(drive[0]))) + drive.substr(1);
    // Three folders of 100 characters: a share path of 326, behind \\?\UNC\ when opened.
    const std::string folder(100, 'x');
    fs::create_directories(dir_ / folder / folder / folder);
    const std::string longName = folder + "/" + folder + "/" + folder + "/s.ini";
    const std::string longSpelling = "\\\\localhost\\share\\" + folder + "\\" + folder + "\\" + folder + "\\s.ini";
    for (const std::string& spelling :
         {lowerDrive, "\\\\?\\" + lowerDrive, std::string("\\\\localhost\\share\\s.ini"),
          std::string("\\\\LOCALHOST\\SHARE\\s.ini"), std::string("\\\\127.0.0.1\\share\\s.ini"),
          std::string("\\\\-server\\share\\s.ini"), std::string("\\\\?\\UNC\\localhost\\share\\s.ini"),
          std::string("\\\\?\\unc\\localhost\\share\\s.ini"), std::string("\\\\localhost\\pipes\\s.ini"),
          std::string("\\\\localhost\\pipe.x\\s.ini"), longSpelling}) {
        SCOPED_TRACE(spelling);
        const std::string file = write(spelling == longSpelling ? longName : "s.ini", kOn);
        Options look;
        look.programPath = checkProgram();
        expectEnded(runTool({spelling}, look), 1, kSaidOn);
        expectEnded(runTool({spelling}), 1, kWritten);
        EXPECT_EQ(readAll(file), kOff);
    }
    for (const fs::path& link : links)
        fs::remove(link);
}

// While the run holds the file, it shares it for reading only, so that no
// other process can write, truncate, rename or delete it meanwhile (Wine's
// trace shows the sharing that CreateFileW is given).
TEST_F(WindowsPaths, TheRunSharesTheFileForReadingOnly)
{
    const std::string file = write("settings.ini", kOn);
    const auto [run, opened] = runTracingTheOpen(dir_.string(), file);
    EXPECT_EQ(run.status, 1) << run;
    ASSERT_FALSE(opened.empty()) << "no CreateFileW of the settings file in Wine's trace";
    EXPECT_NE(opened.find("GENERIC_READ GENERIC_WRITE FILE_SHARE_READ  creation"), std::string::npos) << opened;
}

// The look asks to read only, and shares the file with everyone: it never
// keeps the owning application or a switch from writing, renaming or
// deleting it.
TEST_F(WindowsPaths, TheLookReadsOnlyAndSharesEverything)
{
    const std::string file = write("settings.ini", kOn);
    const auto [run, opened] = runTracingTheOpen(dir_.string(), file, checkProgram());
    EXPECT_EQ(run.status, 1) << run;
    ASSERT_FALSE(opened.empty()) << "no CreateFileW of the settings file in Wine's trace";
    EXPECT_NE(opened.find("GENERIC_READ FILE_SHARE_READ FILE_SHARE_WRITE FILE_SHARE_DELETE  creation"),
              std::string::npos)
        << opened;
}

// The low 32 bits of the Nth argument after the path in a line of Wine's
// relay trace of CreateFileW (1: the access). The trace shows the whole
// register, whose upper half a DWORD leaves as it was.
std::string dwordArgument(const std::string& call, int n)
{
    std::string argument = call.substr(call.find("\","));
    for (int comma = 0; comma < n; ++comma)
        argument = argument.substr(argument.find(',') + 1);
    argument = argument.substr(0, argument.find_first_of(",)"));
    return argument.size() < 8 ? argument : argument.substr(argument.size() - 8);
}

// Every open of the path that the caller gave asks for SECURITY_IDENTIFICATION
// (SECURITY_SQOS_PRESENT 0x00100000, SECURITY_IDENTIFICATION 0x00010000):
// should the path lead to a named pipe, its server can't act as the caller.
// Wine's relay trace shows the arguments of each CreateFileW: the open of
// the file (to read and write, shared for reading), and the looks at the
// path before the store and after the flush, which ask for the attributes
// alone and share everything, so that no holder of the file can make them
// fail.
TEST_F(WindowsPaths, EveryOpenOfThePathAllowsIdentificationOnly)
{
    const std::string file = write("settings.ini", kOn);
    const Child run = runWithWineTrace("+relay", argumentFor(file));
    EXPECT_EQ(run.status, 1) << run.status;
    const std::vector<std::string> opens = linesWith(run.err, "Call KERNEL32.CreateFileW(");
    ASSERT_EQ(opens.size(), 3u) << testing::PrintToString(opens);
    const char* const accessAndSharing[3][2] = {
        {"c0000000", "00000001"}, {"00000080", "00000007"}, {"00000080", "00000007"}};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(dwordArgument(opens[i], 1), accessAndSharing[i][0]) << opens[i];
        EXPECT_EQ(dwordArgument(opens[i], 2), accessAndSharing[i][1]) << opens[i];
        EXPECT_EQ(dwordArgument(opens[i], 5), "00110080") << opens[i];  // the flags and attributes
    }
}

// Only a file that another process holds is waited for: any other failed
// open ends the run at once. Wine's relay trace shows one CreateFileW for a
// missing file, a missing folder and a name that Windows refuses
// (ERROR_FILE_NOT_FOUND 2, ERROR_PATH_NOT_FOUND 3, ERROR_INVALID_NAME 123:
// codes on either side of ERROR_SHARING_VIOLATION's 32), by either program.
TEST_F(WindowsPaths, OpenThatFailsForAnotherReasonIsNotRetried)
{
    for (const std::string& programPath : {program(), checkProgram()})
        for (const char* missing : {"missing.ini", "missing/settings.ini", "bad<name.ini"}) {
            SCOPED_TRACE(programPath + " " + missing);
            const Child run = runWithWineTrace("+relay", argumentFor(path(missing)), programPath);
            EXPECT_EQ(run.status, 0);
            EXPECT_EQ(linesWith(run.err, "Call KERNEL32.CreateFileW(").size(), 1u);
        }
}

// The command that runs `programPath` on `argument` behind the runner, as
// the fixture run-limited.exe starts it where `limited`: with the limited
// token linked to Wine's own, which is an elevated administrator's.
std::vector<std::string> withToken(bool limited, const std::string& programPath, const std::string& argument)
{
    std::vector<std::string> command = runner();
    if (limited)
        command.push_back(setting("QUICKLIST_OFF_RUN_LIMITED"));
    command.push_back(limited ? argumentFor(programPath) : programPath);
    command.push_back(argument);
    return command;
}

// A run with an administrator's rights follows no link that a user without
// them made: before anything is opened, it asks for the redirection trust
// policy (ProcessRedirectionTrustPolicy, 16). Wine's processes run elevated,
// and Wine's relay trace shows that call before the first CreateFileW; a run
// with the limited token makes no such call, and switches the file all the
// same. (Wine takes the policy and keeps none: what the run asks for is
// shown by the stand-in below.)
TEST_F(WindowsPaths, RunWithAdministratorsRightsTrustsOnlyTheirLinks)
{
    for (const std::string& programPath : {program(), checkProgram()})
        for (const bool limited : {false, true}) {
            SCOPED_TRACE(programPath + (limited ? ", limited token" : ", elevated token"));
            const std::string file = write("settings.ini", kOn);
            std::vector<std::string> command = withToken(limited, programPath, argumentFor(file));
            command.insert(command.begin() + 1, {"env", "WINEDEBUG=+relay"});
            const Child run = runCommand(command);
            EXPECT_EQ(run.status, 1);
            const std::size_t policy = run.err.find("Call KERNEL32.SetProcessMitigationPolicy(00000010,");
            const std::size_t open = run.err.find("Call KERNEL32.CreateFileW(");
            ASSERT_NE(open, std::string::npos) << "no CreateFileW in the trace";
            if (limited) {
                EXPECT_EQ(run.err.find("SetProcessMitigationPolicy("), std::string::npos) << "a policy set";
            } else {
                EXPECT_LT(policy, open) << "no policy set before the open";
            }
        }
}

// What the run asks of SetProcessMitigationPolicy, through a stand-in that
// the fixture policy-stand-in.exe puts in its place: the redirection trust
// policy with EnforceRedirectionTrust (flags 1), in a buffer of 4 bytes. A
// Windows that refuses the policy, or lacks the call (Windows 7), changes
// nothing of the run; a run with the limited token asks for nothing.
TEST_F(WindowsPaths, RedirectionTrustIsAskedForAndMayBeRefused)
{
    const std::string standIn = setting("QUICKLIST_OFF_POLICY_STAND_IN");
    if (standIn.empty() || setting("QUICKLIST_OFF_RUN_LIMITED").empty())
        GTEST_SKIP() << "QUICKLIST_OFF_POLICY_STAND_IN and QUICKLIST_OFF_RUN_LIMITED name no fixtures";
    struct Case {
        const char* answer;
        bool limited;
        const char* asked;  // what the stand-in tells on standard output
    };
    const Case cases[] = {{"granted", false, "SetProcessMitigationPolicy 16 flags 00000001 size 4\r\n"},
                          {"refused", false, "SetProcessMitigationPolicy 16 flags 00000001 size 4\r\n"},
                          {"missing", false, "GetProcAddress SetProcessMitigationPolicy: not found\r\n"},
                          {"granted", true, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.answer) + (c.limited ? ", limited token" : ""));
        const std::string file = write("settings.ini", kOn);
        Options options;
        options.environment = {std::string("QUICKLIST_OFF_POLICY_ANSWER=") + c.answer};
        const Child run = runCommand(withToken(c.limited, standIn, argumentFor(file)), options);
        EXPECT_EQ(run.status, 1) << run;
        EXPECT_EQ(run.err, kWritten);
        EXPECT_EQ(run.out, c.asked);
        EXPECT_EQ(readAll(file), kOff);
    }
}

// A server's named pipes, by any server name and in any spelling, are
// refused before anything is opened: Wine's relay trace shows no CreateFileW.
TEST_F(WindowsPaths, PipePathsAreNeverOpened)
{
    for (const char* pipe :
         {"\\\\localhost\\pipe\\settings", "\\\\LOCALHOST\\PIPE\\settings", "\\\\server\\pipe", "\\\\.\\pipe\\settings",
          "\\\\?\\pipe\\settings", "\\\\?\\UNC\\localhost\\pipe\\settings"}) {
        SCOPED_TRACE(pipe);
        const Child run = runWithWineTrace("+relay", pipe);
        EXPECT_EQ(run.status, 0);
        EXPECT_TRUE(linesWith(run.err, "[ZEV]").empty());
        EXPECT_TRUE(linesWith(run.err, "Call KERNEL32.CreateFileW(").empty()) << "opened";
    }
}

// The path runs through a link to a folder, which another user re-points
// to another folder while the run scans a long file (a line of 1 GiB, which
// takes Wine about 2 s): sharing locks the file, not the links of its path.
// Neither program answers about a file that the path no longer names: the
// file there afterwards is untouched, and where the folder is empty, nothing
// is made in it.
TEST_F(WindowsPaths, FolderLinkRepointedDuringTheRunIsNotWritten)
{
    const fs::path first = dir_ / "first";
    const fs::path link = dir_ / "current";
    for (const Options& tool : {checking(), Options{}})
        for (const bool empty : {false, true}) {
            SCOPED_TRACE(tool.programPath + (empty ? ", to an empty folder" : ", to another file"));
            const fs::path second = dir_ / (empty ? "empty" : "second");
            fs::remove_all(first);
            fs::remove_all(second);
            fs::remove(link);
            fs::create_directories(first);
            fs::create_directories(second);
            writeSparse((first / "settings.ini").string(), "", off_t{1} << 30, "\nQuickList=1\r\n");
            if (!empty)
                write("second/settings.ini", kOn);
            fs::create_directory_symlink(first, link);
            Options options = tool;
            options.timeLimit = std::chrono::seconds(120);
            bool repointed = false;
            options.meanwhile = [&] {
                waitFor([&] { return !processesHolding(first / "settings.ini").empty(); },
                        std::chrono::steady_clock::now() + std::chrono::seconds(60));
                repoint(link, second);
                repointed = true;
            };
            const Child run = runTool({(link / "settings.ini").string()}, options);
            EXPECT_TRUE(repointed);
            expectEnded(run, 0, tool.programPath == checkProgram() ? kCheckChanged : kFailed);
            if (empty) {
                EXPECT_TRUE(fs::is_empty(second)) << "something was made in the folder";
            } else {
                EXPECT_EQ(readAll((second / "settings.ini").string()), kOn);
            }
        }
}

// Sharing keeps Windows processes from writing the held file, not a Linux
// process under Wine: the settings line holds 1 GiB of NULs between its "1",
// at the file's first byte, and the key, so the scan takes Wine about 2 s,
// and once the run has read 64 MiB of it, a Linux process changes the file:
// its "1" overwritten with a byte above it or below it, or a byte appended.
// The run is no success, and what the other process wrote stays.
TEST_F(WindowsPaths, FileChangedFromOutsideWineDuringTheScanIsNoSuccess)
{
    const off_t keyAt = off_t{1} << 30;
    const struct Change {
        const char* what;
        off_t at;
        char byte;
    } changes[] = {{"the 1 overwritten with a 2", 0, '2'},
                   {"the 1 overwritten with a 0", 0, '0'},
                   {"the 1 overwritten with a space", 0, ' '},
                   {"a byte appended", keyAt + 13 /* the tail's length */, '\n'}};
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        const std::string file = path("settings.ini");
        writeSparse(file, "1", keyAt, "QuickList=1\r\n");
        Options options;
        options.timeLimit = std::chrono::seconds(120);
        options.meanwhile = [&] {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            // Past the file's first byte, well before its key, in the holder that reads it.
            const auto readSoFar = [&] {
                long long most = 0;
                for (const pid_t holder : processesHolding(file))
                    most = std::max(most, bytesReadBy(holder));
                return most;
            };
            waitFor([&] { return readSoFar() >= (64 << 20); }, deadline);
            const int fd = open(file.c_str(), O_WRONLY);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(pwrite(fd, &change.byte, 1, change.at), 1);
            close(fd);
        };
        const Child run = runTool({file}, options);
        expectEnded(run, 0, kFailed);
        char byte = 0;
        const int fd = open(file.c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(pread(fd, &byte, 1, change.at), 1);
        close(fd);
        EXPECT_EQ(byte, change.byte) << "the other process's byte is gone";
    }
}

// Runs `programPath` on `file` under Wine, with strace following Wine's
// processes, tracing the calls named `traced` into `log`, and given
// `injecting` (its -e inject= and any filter): the run.
Child runInjectingUnderWine(std::vector<std::string> injecting, const std::string& traced,
                            const std::string& programPath, const std::string& file, const std::string& log)
{
    std::vector<std::string> command = runner();
    std::vector<std::string> underStrace = {strace(), "-f", "-qq", "-o", log, "-e", "trace=" + traced};
    underStrace.insert(underStrace.end(), injecting.begin(), injecting.end());
    command.insert(command.begin() + 1, underStrace.begin(), underStrace.end());
    command.push_back(programPath);
    command.push_back(argumentFor(file));
    return runCommand(command);
}

// The write of the byte or the flush that forces it to the disk fails:
// Wine's WriteFile and FlushFileBuffers are a pwrite64 and an fsync of its
// own, which strace, following Wine's processes, makes fail with EIO. The
// run is no success, whatever the page cache holds.
TEST_F(WindowsPaths, FailedWriteOrFlushIsNoSuccess)
{
    if (strace().empty() || !straceTraces())
        GTEST_SKIP() << "strace is not installed, or may not trace here";
    for (const std::string call : {"pwrite64", "fsync"}) {
        SCOPED_TRACE(call);
        const std::string file = write("settings.ini", kOn);
        const std::string log = path("trace.log");
        const Child run = runInjectingUnderWine({"-e", "inject=" + call + ":error=EIO"}, call, program(), file, log);
        EXPECT_NE(readAll(log).find("(INJECTED)"), std::string::npos) << "no " << call << " was made to fail";
        expectEnded(run, 0, kFailed);
    }
}

// A read of the settings file fails during the scan: Wine's ReadFile is a
// read(2) of its own, which strace, following Wine's processes and only the
// calls on that file (-P), makes fail with EIO, the first one or every one.
// Neither program answers: what the failed read left in its buffer is no
// part of the file.
TEST_F(WindowsPaths, ReadThatFailsDuringTheScanIsNoAnswer)
{
    if (strace().empty() || !straceTraces())
        GTEST_SKIP() << "strace is not installed, or may not trace here";
    for (const std::string& programPath : {program(), checkProgram()})
        for (const char* when : {":when=1", ""}) {
            SCOPED_TRACE(programPath + (*when ? ", the first read" : ", every read"));
            const std::string file = write("settings.ini", kOn);
            const std::string log = path("trace.log");
            const Child run = runInjectingUnderWine({"-P", file, "-e", std::string("inject=read:error=EIO") + when},
                                                    "read", programPath, file, log);
            EXPECT_NE(readAll(log).find("(INJECTED)"), std::string::npos) << "no read was made to fail";
            expectEnded(run, 0, programPath == checkProgram() ? kCheckReadError : kFailed);
            EXPECT_EQ(readAll(file), kOn);
        }
}

// The read refused with each errno that Wine's ReadFile turns into an
// error code that the Windows layer gives a reason for (EIO: ERROR_NOT_READY,
// ENOSPC: ERROR_DISK_FULL, EACCES: ERROR_ACCESS_DENIED, as Wine's relay trace
// shows them; ENOENT, ENOTDIR, ELOOP: the codes of a name not found, a path
// not found and a link not resolved), and one without (EISDIR:
// ERROR_INVALID_FUNCTION): the look says that code's reason. The rest of the
// codes are held by the unit table of windows_errors_test.cpp.
TEST_F(WindowsPaths, ReadRefusedSaysTheReasonOfItsCode)
{
    if (strace().empty() || !straceTraces())
        GTEST_SKIP() << "strace is not installed, or may not trace here";
    const std::pair<const char*, const std::string*> reasons[] = {
        {"EIO", &kCheckReadError},     {"ENOSPC", &kCheckReadError},   {"EACCES", &kCheckAccessDenied},
        {"ENOENT", &kCheckNoSuchFile}, {"ENOTDIR", &kCheckNoSuchFile}, {"ELOOP", &kCheckUnusablePath},
        {"EISDIR", &kCheckNotOpened}};
    const std::string file = write("settings.ini", kOn);
    for (const auto& [error, reason] : reasons) {
        SCOPED_TRACE(error);
        const std::string log = path("trace.log");
        const Child run =
            runInjectingUnderWine({"-P", file, "-e", std::string("inject=read:error=") + error + ":when=1"}, "read",
                                  checkProgram(), file, log);
        EXPECT_NE(readAll(log).find("(INJECTED)"), std::string::npos) << "no read was made to fail";
        expectEnded(run, 0, *reason);
    }
    EXPECT_EQ(readAll(file), kOn);
}

// A file with the read-only attribute (which Wine gives a file without its
// write bits) is one that quicklist-check answers for, as any other. That
// quicklist-off leaves it alone is Windows' own rule: its CreateFileW
// refuses GENERIC_WRITE on such a file with ERROR_ACCESS_DENIED, for
// SYSTEM too, and the run ends silently as for any open that fails; Wine,
// run as root here, opens it all the same, so that part can't be seen.
TEST_F(WindowsPaths, FileWithTheReadOnlyAttributeIsAnsweredFor)
{
    for (const char* bytes : {kOn, kOff}) {
        SCOPED_TRACE(bytes == kOn ? "on" : "off");
        const std::string file = write("settings.ini", bytes);
        fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        const bool on = bytes == kOn;
        expectEnded(runTool({file}, checking()), on ? 1 : 2, on ? kSaidOn : kAlreadyOff);
        EXPECT_EQ(readAll(file), bytes);
    }
}

// Another program holds the file and shares it with no one (the fixture,
// exclusive): the look can't read it and says so at once, without waiting;
// the switch waits its bounded time, then ends silently with status 0.
TEST_F(WindowsPaths, FileHeldWithoutSharingIsNamedByTheLook)
{
    if (setting("QUICKLIST_OFF_HOLD_OPEN").empty())
        GTEST_SKIP() << "QUICKLIST_OFF_HOLD_OPEN names no fixture";
    const std::string file = write("settings.ini", kOn);
    expectEnded(runWhileHeldOpen(file, 6000, checking(), true), 0, kCheckHeld);
    expectEnded(runWhileHeldOpen(file, 6000, {}, true), 0, "");
    EXPECT_EQ(readAll(file), kOn);
}

// Another process has the file open for writing, sharing it with everyone
// (a test fixture, hold-open.exe): the run waits for it a bounded time, then
// ends silently with status 0, the file untouched; a file let go while the
// run waits is switched.
TEST_F(WindowsPaths, FileOpenForWritingElsewhereIsWaitedForABoundedTime)
{
    if (setting("QUICKLIST_OFF_HOLD_OPEN").empty())
        GTEST_SKIP() << "QUICKLIST_OFF_HOLD_OPEN names no fixture";
    for (const bool letGo : {false, true}) {
        SCOPED_TRACE(letGo ? "let go after 700 ms" : "held for 6 s");
        const std::string file = write("settings.ini", kOn);
        const Child run = runWhileHeldOpen(file, letGo ? 700 : 6000);
        expectEnded(run, letGo ? 1 : 0, letGo ? kWritten : "");
        EXPECT_EQ(readAll(file), letGo ? kOff : kOn);
    }
}

// Wine has no 260-character limit, so what shows that a long path would open
// on a Windows without the long-path setting is the path the exe hands to
// CreateFileW, which Wine's file trace prints: the \\?\ form from 260
// characters on, the path as given below that.
TEST_F(WindowsPaths, LongPathIsOpenedThroughItsVerbatimForm)
{
    const std::string longFolder = std::string(150, 'a') + "/" + std::string(150, 'b');
    fs::create_directories(dir_ / longFolder);
    for (const std::string& name : {std::string("settings.ini"), longFolder + "/settings.ini"}) {
        const std::string file = write(name, kOn);
        const bool isLong = argumentFor(file).size() >= 260;
        const auto [run, opened] = runTracingTheOpen(dir_.string(), file);
        EXPECT_EQ(run.status, 1) << name;
        EXPECT_EQ(readAll(file), kOff) << name;
        ASSERT_FALSE(opened.empty()) << "no CreateFileW of the settings file in Wine's trace";
        // The trace escapes each backslash.
        EXPECT_EQ(opened.rfind("\\\\\\\\?\\\\Z:", 0) == 0, isLong) << opened.substr(0, 40);
    }
}

// The test fixture that leaves the process in the ANSI code page, as every
// exe runs on Windows before 10 version 1903, and the locales that set Wine's
// ANSI code page (LC_ALL does, LANG does not).
struct CodePage {
    const char* what;
    const char* locale;
    const char* folder;
    const char* lookAlike;  // what the code page's best fit makes of the folder's name, or nullptr
};

std::ostream& operator<<(std::ostream& out, const CodePage& c) { return out << c.what; }

class WindowsCodePages : public OnWindows<Scratch>, public testing::WithParamInterface<CodePage> {};

TEST_P(WindowsCodePages, PathReachesTheFileWhateverTheCodePage)
{
    const std::string fixture = setting("QUICKLIST_OFF_ANSI_PROGRAM");
    const std::string locales = setting("QUICKLIST_OFF_LOCALES");
    if (fixture.empty() || locales.empty())
        GTEST_SKIP() << "QUICKLIST_OFF_ANSI_PROGRAM and QUICKLIST_OFF_LOCALES name no fixture";
    const CodePage& c = GetParam();
    ASSERT_TRUE(fs::is_directory(fs::path(locales) / c.locale)) << "locale " << c.locale << " not built";
    fs::create_directories(dir_ / c.folder);
    const std::string file = write(std::string(c.folder) + "/settings.ini", kOn);
    std::string lookAlike;
    if (c.lookAlike) {
        fs::create_directories(dir_ / c.lookAlike);
        lookAlike = write(std::string(c.lookAlike) + "/settings.ini", kOn);
    }
    Options options;
    options.programPath = fixture;
    options.environment = {std::string("LC_ALL=") + c.locale, "LOCPATH=" + locales};
    const Child run = runTool({file}, options);
    expectEnded(run, 1, kWritten);
    EXPECT_EQ(readAll(file), kOff);
    if (c.lookAlike) {
        EXPECT_EQ(readAll(lookAlike), kOn) << "the look-alike was switched";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, WindowsCodePages,
    testing::Values(CodePage{"J\xc3\xbcrgen under 1252", "de_DE.UTF-8", "J\xc3\xbcrgen", nullptr},
                    CodePage{"Cyrillic under 1251", "ru_RU.UTF-8", "\xd0\xae\xd1\x80\xd0\xb8\xd0\xb9", nullptr},
                    CodePage{"CJK and an emoji under 932", "ja_JP.UTF-8", "\xe6\x97\xa5\xe6\x9c\xac\xf0\x9f\x98\x80",
                             nullptr},
                    CodePage{"J\xc3\xbcrgen under 1251 beside Jurgen", "ru_RU.UTF-8", "J\xc3\xbcrgen", "Jurgen"},
                    CodePage{"J\xc3\xbcrgen under 932 beside Jurgen", "ja_JP.UTF-8", "J\xc3\xbcrgen", "Jurgen"}),
    byWhat<CodePage>);

}  // namespace
