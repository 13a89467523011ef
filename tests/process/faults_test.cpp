// Faults injected into the system calls of a run, and the file changed under it.
#include "harness.h"
#include "system.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

using Faults = Scratch;
using PosixFaults = OnPosix<Scratch>;
using PosixUnsanitizedFaults = OnPosixUnsanitized<Scratch>;

// Every system call from the stat of the settings file to the end of the
// run, refused in turn with each errno, on each of the store's paths (a
// mapping; a write where the file system maps no file for sharing; the times
// moved where it refuses the allocation that announces the store): whatever
// fails, the run ends in time, changes no byte but the target, and its status
// and line tell the truth about the file.
TEST_F(PosixUnsanitizedFaults, FaultSweepNeverLiesAboutTheFile)
{
    NEEDS_STRACE();
    const std::string several = "[a]\r\n" + std::string(3 * 128 * 1024, 'x') + "\r\nQuickList=";  // past 128 KiB blocks
    struct Settings {
        const char* what;
        std::string before;
        std::string after;
        int status;
    };
    const Settings files[] = {{"one block, on", kOn, kOff, 1},
                              {"one block, off", kOff, kOff, 2},
                              {"several blocks, on", several + "1\r\n", several + "0\r\n", 1},
                              {"several blocks, off", several + "0\r\n", several + "0\r\n", 2}};
    struct StorePath {
        const char* what;
        std::vector<Fault> faults;
    };
    const StorePath storePaths[] = {{"mapped", {}},
                                    {"no shared mapping", {{"mmap", "error=ENODEV"}}},
                                    {"no allocation", {{"fallocate", "error=EOPNOTSUPP"}}}};
    const std::string file = path("settings.ini");
    const std::string lineFor[] = {"", kWritten, kAlreadyOff};
    for (const StorePath& storePath : storePaths) {
        for (const Settings& f : files) {
            if (f.status != 1 && !storePath.faults.empty())
                continue;  // a run that finds the setting off stores nothing
            write("settings.ini", f.before);
            const std::vector<Call> calls = callsFromTheStat(file, path("trace.log"), storePath.faults);
            ASSERT_GT(calls.size(), 4u) << f.what << ": strace saw no stat of the settings file";
            for (const Call& call : calls) {
                if (!storePath.faults.empty() && call.name == storePath.faults[0].call)
                    continue;
                // EPERM and EACCES as a sealed or immutable file or a security module gives them;
                // a call that moves bytes may also move none (a FUSE server in direct I/O can answer so).
                std::vector<std::string> refusals;
                for (const char* error : {"EIO", "ENOSPC", "EINTR", "EAGAIN", "EBADF", "EPERM", "EACCES"})
                    refusals.push_back(std::string("error=") + error);
                if (call.name == "read" || call.name == "pread64" || call.name == "pwrite64" || call.writesTheLine)
                    refusals.emplace_back("retval=0");
                for (const std::string& refusal : refusals) {
                    SCOPED_TRACE(testing::Message()
                                 << f.what << ", " << storePath.what << ", " << call << " answers " << refusal);
                    write("settings.ini", f.before);
                    const struct stat before = statOf(file);
                    Options options;
                    options.timeLimit = std::chrono::seconds(10);
                    std::vector<Fault> faults = storePath.faults;
                    faults.push_back({call.name, refusal + ":when=" + std::to_string(call.occurrence)});
                    const Child run = runWithFaults(faults, file, options);
                    EXPECT_FALSE(run.timedOut) << run;
                    EXPECT_EQ(run.out, "") << run;
                    expectSameFile(before, file);
                    const std::string after = readAll(file);
                    EXPECT_TRUE(after == f.before || after == f.after) << "another byte changed";
                    ASSERT_TRUE(run.status >= 0 && run.status <= 2) << run;
                    EXPECT_TRUE(run.status != 1 || after == f.after) << run;
                    EXPECT_TRUE(run.status != 2 || after == f.before) << run;
                    const bool interrupted = refusal == "error=EINTR";
                    const bool retried = call.name == "read" || call.name == "openat" || call.name == "flock" ||
                                         call.name == "fsync" || call.name == "pread64" || call.name == "pwrite64" ||
                                         call.writesTheLine;
                    // The announcement of a stored byte (an allocation over it, or else the
                    // times moved) changes no byte, so its failure changes no status.
                    const bool announces = call.name == "fallocate" || call.name == "utimensat";
                    const bool statusLineRefused = call.writesTheLine && !interrupted;
                    if (statusLineRefused) {
                        EXPECT_EQ(run.err, "") << run;
                    } else if (run.status == 0) {
                        // Silent only when the file could not be opened; once it was, Failed says so.
                        EXPECT_EQ(run.err, call.afterTheOpen ? kFailed : "") << run;
                    } else {
                        EXPECT_EQ(run.err, lineFor[run.status]) << run;
                    }
                    // Only a fault after the byte went out (its sync, the checks, the close) may leave it
                    // changed at status 0.
                    if (run.status == 0 && !call.afterTheByte) {
                        EXPECT_TRUE(after == f.before) << "left alone, yet changed";
                    }
                    // A read that fails loses the answer: each of these files needs all it reads.
                    if (call.name == "read" && !interrupted) {
                        EXPECT_EQ(run.status, 0) << run;
                        EXPECT_EQ(run.err, kFailed) << run;
                    }
                    // Once the file is read, a refused check, mapping or guard before the byte
                    // keeps it from being written: no store without all of them.
                    if (f.status == 1 && call.afterTheOpen && !call.afterTheByte && !(interrupted && retried)) {
                        EXPECT_EQ(run.status, 0) << run;
                    }
                    // Nor is a byte that may not have reached the disk a success.
                    if (f.status == 1 && call.afterTheByte && !call.writesTheLine && !announces &&
                        !(interrupted && retried)) {
                        EXPECT_EQ(run.status, 0) << run;
                    }
                    // What a failed close can't undo: a file that was found off and left alone.
                    if (f.status == 2 && call.name == "close") {
                        EXPECT_EQ(run.status, 2) << run;
                    }
                    // An interrupted call that the program retries, and a refused announcement,
                    // change nothing.
                    if ((interrupted && retried) || announces) {
                        EXPECT_EQ(run.status, f.status) << run;
                        EXPECT_TRUE(after == f.after) << "not as without the fault";
                        EXPECT_EQ(run.err, lineFor[f.status]) << run;
                    }
                }
            }
        }
    }
}

// The path is swapped for a FIFO, a link to /dev/zero or another settings
// file (made after it, or before it, so with a larger or a smaller inode
// number) between either program's look at it and its open: the run ends at
// once, quicklist-off silently and quicklist-check saying the file changed,
// instead of waiting on the FIFO, reading zeros forever or switching a file
// that it never looked at.
TEST_F(PosixUnsanitizedFaults, PathSwappedBeforeTheOpenIsRefused)
{
    NEEDS_STRACE();
    const std::string file = path("settings.ini");
    const std::string swap = path("swap");
    struct Swap {
        const char* what;
        std::function<void()> make;
        bool regular;
    };
    const Swap swaps[] = {{"FIFO", [&] { ASSERT_EQ(mkfifo(swap.c_str(), 0666), 0); }, false},
                          {"link to /dev/zero", [&] { fs::create_symlink("/dev/zero", swap); }, false},
                          {"another settings file", [&] { write("swap", kOn); }, true},
                          {"an older settings file",
                           [&] {
                               const std::string a = write("a.ini", kOn);
                               const std::string b = write("b.ini", kOn);
                               const bool aIsOlder = statOf(a).st_ino < statOf(b).st_ino;
                               ASSERT_EQ(rename((aIsOlder ? b : a).c_str(), file.c_str()), 0);
                               ASSERT_EQ(rename((aIsOlder ? a : b).c_str(), swap.c_str()), 0);
                           },
                           true}};
    for (const Options& tool : {Options{}, checking()})
        for (const Swap& s : swaps) {
            SCOPED_TRACE(tool.programPath + ", " + s.what);
            write("settings.ini", kOn);
            const int open = firstCallFromTheStat("openat", file, path("trace.log"), tool.programPath);
            ASSERT_GT(open, 0) << "strace saw no open of the settings file";
            write("settings.ini", kOn);
            s.make();
            Options options = tool;
            options.timeLimit = std::chrono::seconds(10);
            bool swapped = false;
            options.meanwhile = [&] {
                waitUntilEntered(file, open);
                swapped = rename(swap.c_str(), file.c_str()) == 0;
            };
            const Child run =
                runWithFaults({{"openat", "delay_enter=2000000:when=" + std::to_string(open)}}, file, options);
            EXPECT_TRUE(swapped);
            expectEnded(run, 0, tool.programPath == checkProgram() ? kCheckChanged : "");
            if (s.regular) {
                EXPECT_EQ(readAll(file), kOn);
            }
            fs::remove(file);
        }
}

// Were /dev/null out of reach (refused with EPERM, as a sandbox refuses it,
// which leaves that errno behind for whatever looks at errno next), a closed
// standard descriptor stays free rather than being filled by the settings
// file, which a read of standard input or a line on standard error would
// then reach: by either program, quicklist-off silently, quicklist-check
// saying that the file could not be opened.
TEST_F(PosixUnsanitizedFaults, SettingsFileNeverBecomesAStandardDescriptor)
{
    NEEDS_STRACE();
    for (const Options& tool : {Options{}, checking()}) {
        const std::string file = write("settings.ini", kOn);
        // With the standard descriptors open, the settings file's open has
        // this ordinal; with one closed, the open of /dev/null in its place
        // comes first and has it.
        const int devNull = firstCallFromTheStat("openat", file, path("trace.log"), tool.programPath);
        ASSERT_GT(devNull, 0) << "strace saw no open of the settings file";
        for (const int closed : {0, 1, 2}) {
            SCOPED_TRACE(testing::Message() << tool.programPath << ", descriptor " << closed << " closed");
            write("settings.ini", kOn);
            Options options = tool;
            options.closedDescriptor = closed;
            const Child run = runWithFaults({{"openat", "error=EPERM:when=" + std::to_string(devNull)}}, file, options);
            // Its line, where standard error is not the descriptor closed.
            expectEnded(run, 0, tool.programPath == checkProgram() && closed != 2 ? kCheckNotOpened : "");
            EXPECT_EQ(readAll(file), kOn);
        }
    }
    // The settings file on descriptor 2 is refused at its open, not left to
    // the later check that standard error is not the settings file, which a
    // failing fstat of descriptor 2 would pass.
    const std::string file = write("settings.ini", kOn);
    const int devNull = firstCallFromTheStat("openat", file, path("trace.log"));
    int stderrStat = 0;  // the last fstat before the first read: of standard error
    for (const Call& call : callsFromTheStat(file, path("trace.log"))) {
        if (call.afterTheOpen)
            break;
        if (call.name == "newfstatat")
            stderrStat = call.occurrence;
    }
    ASSERT_GT(stderrStat, 0) << "strace saw no fstat before the first read";
    write("settings.ini", kOn);
    Options options;
    options.closedDescriptor = 2;
    const Child run = runWithFaults({{"openat", "error=EPERM:when=" + std::to_string(devNull)},
                                     {"newfstatat", "error=EIO:when=" + std::to_string(stderrStat)}},
                                    file, options);
    expectEnded(run, 0, "");
    EXPECT_EQ(readAll(file), kOn);
}

// The descriptor that the traced run's open of `file` returned, or -1.
int descriptorOpenedFor(const std::string& file, const std::string& log)
{
    std::ifstream lines(log);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("openat(", 0) == 0 && line.find('"' + file + '"') != std::string::npos) {
            const std::size_t result = line.rfind("= ");
            return result == std::string::npos ? -1 : std::stoi(line.substr(result + 2));
        }
    return -1;
}

bool traceHas(const std::string& log, const std::string& start)
{
    std::ifstream lines(log);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(start, 0) == 0)
            return true;
    return false;
}

// FIFOs and devices are refused from a look at the path, never opened: an
// open of a FIFO wakes its writer, and a device may act on an open.
TEST_F(PosixUnsanitizedFaults, FifoOrDeviceIsNeverOpened)
{
    NEEDS_STRACE();
    const std::string fifo = path("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
    const std::string link = path("link");
    fs::create_symlink("/dev/zero", link);
    for (const std::string& target : {fifo, link, std::string("/dev/zero"), std::string("/dev/null")}) {
        SCOPED_TRACE(target);
        const Child run =
            runCommand({strace(), "-qq", "-o", path("trace.log"), "-e", "trace=openat", program(), target});
        expectEnded(run, 0, "");
        EXPECT_EQ(descriptorOpenedFor(target, path("trace.log")), -1) << "opened";
    }
}

// Only what the file held at the open is read: a file of length 0, such as
// a /proc file whose reads would consume what they return (/proc/kmsg), is
// not read at all, by either program.
TEST_F(PosixUnsanitizedFaults, FileOfLengthZeroIsNeverRead)
{
    NEEDS_STRACE();
    for (const std::string& tool : {program(), checkProgram()}) {
        for (const std::string& file : {std::string("/proc/self/comm"), write("empty.ini", "")}) {
            SCOPED_TRACE(tool + " " + file);
            const Child run =
                runCommand({strace(), "-qq", "-o", path("trace.log"), "-e", "trace=openat,read", tool, file});
            expectEnded(run, 0, tool == checkProgram() ? kCheckNoSettingLine : kFailed);
            const int fd = descriptorOpenedFor(file, path("trace.log"));
            ASSERT_GE(fd, 0) << "strace saw no open of it";
            EXPECT_FALSE(traceHas(path("trace.log"), "read(" + std::to_string(fd) + ",")) << "read";
        }
    }
}

// Another process changes the file while the run holds the result of its
// read, between the run's checks of the file and its store of the "0", or
// after the store, before the checks that follow it (the return of the
// read, of the guard's set-up before the store, or of the fsync, is held
// back a second): the run never says Written, and the path afterwards names
// exactly what the other process left there, up to the latest moment each
// change can be kept from the file: a file that grew after the checks still
// takes the store (and the run says Failed), and after the store a rewrite
// at the same length can't be told from the run's own byte.
TEST_F(PosixUnsanitizedFaults, FileChangedDuringTheRunIsNotWritten)
{
    NEEDS_STRACE();
    const std::string file = path("settings.ini");
    const std::string text = kOn;
    const std::size_t one = text.find("QuickList=1") + 10;
    const std::string shifted = "[Settings]xx" + text.substr(10);  // the key's line two bytes later
    struct Change {
        const char* what;
        std::function<void()> make;
        bool exists;
        std::string left;  // what the other process leaves at the path
        int latest = 2;    // the last of the moments below at which this holds
    };
    const auto rewrite = [&](const std::string& bytes) {
        return [&, bytes] {
            write("settings.ini", bytes);
        };
    };
    const Change changes[] = {
        {"truncated to 0", [&] { ASSERT_EQ(truncate(file.c_str(), 0), 0); }, true, ""},
        {"truncated to just before the 1", [&] { ASSERT_EQ(truncate(file.c_str(), static_cast<off_t>(one)), 0); }, true,
         text.substr(0, one)},
        {"rewritten with the key's line shifted", rewrite(shifted), true, shifted},
        {"rewritten at its length with the key's line shifted", rewrite(shifted.substr(0, text.size())), true,
         shifted.substr(0, text.size()), 1},
        {"lengthened, the 1 still in place", rewrite(text + "Extra=1\r\n"), true, text + "Extra=1\r\n", 0},
        {"replaced by rename", [&] { ASSERT_EQ(rename(write("new.ini", text).c_str(), file.c_str()), 0); }, true, text},
        {"moved aside, a new file in its place",
         [&] {
             ASSERT_EQ(rename(file.c_str(), path("settings.ini.old").c_str()), 0);
             write("settings.ini", text);
         },
         true, text},
        {"deleted", [&] { ASSERT_EQ(unlink(file.c_str()), 0); }, false, ""}};
    const std::string moments[] = {"read", "rt_sigaction", "fsync"};  // the call whose return is held
    for (int moment = 0; moment < 3; ++moment) {
        const std::string& held = moments[moment];
        write("settings.ini", text);
        const int occurrence = firstCallFromTheStat(held, file, path("trace.log"));
        ASSERT_GT(occurrence, 0) << "strace saw no " << held << " after the stat";
        for (const Change& c : changes) {
            if (moment > c.latest)
                continue;
            SCOPED_TRACE(testing::Message() << c.what << ", " << held << " held");
            write("settings.ini", text);
            Options options;
            options.meanwhile = [&] {
                waitUntilHeld(file);
                c.make();
            };
            const Child run =
                runWithFaults({{held, "delay_exit=1000000:when=" + std::to_string(occurrence)}}, file, options);
            expectEnded(run, 0, kFailed);
            EXPECT_EQ(fs::exists(file), c.exists);
            if (c.exists) {
                EXPECT_EQ(readAll(file), c.left);
            }
        }
    }
}

// Another process changes the file while the run holds one of its calls, in
// the ways that a run's checks must each catch on their own: the file grows
// while the scan still needs bytes, or grows past a setting that read off; it
// is cut short but keeps its "1"; the "1" is overwritten in place before the
// store. The run says Failed, and the file is as the other process left it.
TEST_F(PosixUnsanitizedFaults, ChangeThatEachCheckMustCatchIsNotAnswered)
{
    NEEDS_STRACE();
    const std::string file = path("settings.ini");
    const auto appending = [&](const char* bytes) {
        return [&, bytes] {
            std::ofstream(file, std::ios::binary | std::ios::app) << bytes;
        };
    };
    const auto cutTo = [&](off_t length) {
        return [&, length] {
            ASSERT_EQ(truncate(file.c_str(), length), 0);
        };
    };
    const auto overwritingTheOne = [&](char with) {
        return [&, with] {
            std::fstream f(file, std::ios::binary | std::ios::in | std::ios::out);
            f.seekp(static_cast<std::streamoff>(readAll(file).find("QuickList=1") + 10));
            f.put(with);
        };
    };
    const std::string tail = "[S]\nQuickList=1\n}\nQuickList=1\nTail=abcdef\n";
    const std::string on = "[S]\nQuickList=1\n";
    struct Change {
        const char* what;
        std::string before;
        const char* held;  // the call whose return is held
        std::function<void()> make;
        std::string left;
    };
    const Change changes[] = {
        {"the setting appended while the scan needs more", "[S]\nName=a\n", "read", appending("QuickList=0\n"),
         "[S]\nName=a\nQuickList=0\n"},
        {"a 1 appended to a setting that read off", "[S]\nQuickList=0", "read", appending("1\n"),
         "[S]\nQuickList=01\n"},
        {"cut short, keeping the 1", tail, "read", cutTo(18), tail.substr(0, 18)},
        {"the 1 overwritten with a space", on, "rt_sigaction", overwritingTheOne(' '), "[S]\nQuickList= \n"},
        {"the 1 overwritten with a CR", on, "rt_sigaction", overwritingTheOne('\r'), "[S]\nQuickList=\r\n"},
        {"the 1 overwritten with a 0", on, "rt_sigaction", overwritingTheOne('0'), "[S]\nQuickList=0\n"}};
    for (const Change& c : changes) {
        SCOPED_TRACE(testing::Message() << c.what << ", " << c.held << " held");
        write("settings.ini", c.before);
        const int occurrence = firstCallFromTheStat(c.held, file, path("trace.log"));
        ASSERT_GT(occurrence, 0) << "strace saw no " << c.held << " after the stat";
        write("settings.ini", c.before);
        Options options;
        options.meanwhile = [&] {
            waitUntilHeld(file);
            c.make();
        };
        const Child run =
            runWithFaults({{c.held, "delay_exit=1000000:when=" + std::to_string(occurrence)}}, file, options);
        expectEnded(run, 0, kFailed);
        EXPECT_EQ(readAll(file), c.left);
    }
}

// The file is cut short while the run holds its mapping, so that the store
// faults: the guard's Failed, never a hang or a death by the signal,
// wherever the "1" stands on its page (the guard must know the fault's
// address for the page's at both of its edges), and whether or not the
// parent started the run with SIGBUS blocked (a service manager, a thread
// that blocked it before spawning).
TEST_F(PosixUnsanitizedFaults, StoreThatFaultsIsFailed)
{
    NEEDS_STRACE();
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const struct {
        const char* where;
        std::string bytes;
    } rows[] = {
        {"within the first page", kOn},
        {"on the first page's first byte", "1;QuickList=0\r\n"},
        {"on the first page's last byte", "QuickList" + std::string(page - 10, '=') + "1\r\n"},
        {"on the second page's first byte", std::string(page - 2, 'x') + "\r\n1;QuickList=0\r\n"},
    };
    for (const auto& row : rows) {
        const std::string file = write("settings.ini", row.bytes);
        const int mapping = firstCallFromTheStat("mmap", file, path("trace.log"));
        ASSERT_GT(mapping, 0) << "strace saw no mmap after the stat";
        for (const bool blocked : {false, true}) {
            SCOPED_TRACE(testing::Message() << "the 1 " << row.where << (blocked ? ", SIGBUS blocked" : ""));
            write("settings.ini", row.bytes);
            Options options;
            options.blockedSignal = blocked ? SIGBUS : 0;
            options.meanwhile = [&] {
                waitUntilHeld(file);
                ASSERT_EQ(truncate(file.c_str(), 0), 0);
            };
            const Child run =
                runWithFaults({{"mmap", "delay_exit=1000000:when=" + std::to_string(mapping)}}, file, options);
            expectEnded(run, 0, kFailed);
            EXPECT_EQ(readAll(file), "");
        }
    }
}

// A SIGBUS that faulted nothing is no fault of the store: one left pending
// by a parent that blocked it (the mask and the pending set survive the
// exec), which arrives as the store's guard unblocks it, or one sent at
// either of the guard's changes of the mask. Neither program dies or fails
// for it: the file that is on is switched, and, where strace shows the
// signal arrive, the "0" is forced to the disk after it.
TEST_F(PosixUnsanitizedFaults, SigbusThatFaultedNothingIsNoStoreFault)
{
    NEEDS_STRACE();
    const std::string file = write("settings.ini", kOn);
    const int unblock = firstCallFromTheStat("rt_sigprocmask", file, path("trace.log"));
    ASSERT_GT(unblock, 0) << "strace saw no change of the signal mask after the stat";

    Options pending;
    pending.blockedSignal = SIGBUS;
    pending.blockedSignalPending = true;
    write("settings.ini", kOn);
    expectEnded(runTool({file}, checking(pending)), 1, kSaidOn);
    expectEnded(runTool({file}, pending), 1, kWritten);
    EXPECT_EQ(readAll(file), kOff);

    for (const int change : {unblock, unblock + 1}) {
        SCOPED_TRACE(testing::Message() << "sent at rt_sigprocmask #" << change);
        write("settings.ini", kOn);
        const std::string log = path("sent.log");
        const Child run =
            runCommand({strace(), "-qq", "-o", log, "-e", "trace=rt_sigprocmask,msync,fsync", "-e",
                        "inject=rt_sigprocmask:signal=SIGBUS:when=" + std::to_string(change), program(), file});
        expectEnded(run, 1, kWritten);
        EXPECT_EQ(readAll(file), kOff);
        const std::string trace = readAll(log);
        const std::size_t sent = trace.find("--- SIGBUS");
        ASSERT_NE(sent, std::string::npos) << "no SIGBUS reached the run:\n" << trace;
        EXPECT_LT(sent, trace.find("\nmsync(")) << trace;
        EXPECT_LT(trace.find("\nmsync("), trace.find("\nfsync(")) << trace;
        EXPECT_NE(trace.find("\nfsync("), std::string::npos) << trace;
    }

    // Another process's SIGBUS that names the store's page as its address
    // (sigqueue lets a sender fill the siginfo): a signal sent, never a
    // fault, whatever it says.
    write("settings.ini", kOn);
    Options options;
    options.meanwhile = [&] {
        waitUntilHeld(file);
        const std::string trace = readAll(heldTrace(file));
        const std::size_t shared = trace.find("MAP_SHARED");
        ASSERT_NE(shared, std::string::npos) << "strace saw no shared mapping:\n" << trace;
        const std::size_t result = trace.find("= 0x", shared);
        ASSERT_NE(result, std::string::npos) << trace;
        const std::vector<pid_t> holders = programsHolding(file);
        ASSERT_EQ(holders.size(), 1u);
        siginfo_t sent{};
        sent.si_signo = SIGBUS;
        sent.si_code = SI_QUEUE;
        sent.si_addr = reinterpret_cast<void*>(std::stoull(trace.substr(result + 2), nullptr, 16));
        ASSERT_EQ(syscall(SYS_rt_sigqueueinfo, holders[0], SIGBUS, &sent), 0) << std::strerror(errno);
    };
    const Child run =
        runCommand({strace(), "-qq", "-o", heldTrace(file), "-e", "trace=mmap,rt_sigprocmask", "-e",
                    "inject=rt_sigprocmask:delay_exit=1000000:when=" + std::to_string(unblock), program(), file},
                   options);
    expectEnded(run, 1, kWritten);
    EXPECT_EQ(readAll(file), kOff);
    EXPECT_NE(readAll(heldTrace(file)).find("--- SIGBUS {si_signo=SIGBUS, si_code=SI_QUEUE"), std::string::npos)
        << readAll(heldTrace(file));
}

// What file systems refuse that they may: a shared writable mapping (FUSE
// with direct I/O: ENODEV; 9p without a cache: EINVAL), where the byte is
// written instead; a lock (NFS without its lock daemon, some FUSE file
// systems), where the run goes on without it. Anything else stays a refusal,
// even a lock refused only once, which no later try may take for a wait.
TEST_F(PosixUnsanitizedFaults, WhatAFileSystemMayRefuseIsWorkedAround)
{
    NEEDS_STRACE();
    struct Refusal {
        const char* call;
        const char* how;
        int status;
    };
    const Refusal refusals[] = {
        {"mmap", "error=ENODEV", 1},         {"mmap", "error=EINVAL", 1},         {"mmap", "error=ENOMEM", 0},
        {"mmap", "error=EACCES", 0},         {"flock", "error=ENOLCK", 1},        {"flock", "error=EOPNOTSUPP", 1},
        {"flock", "error=ENOSYS", 1},        {"flock", "error=EINVAL", 1},        {"flock", "error=EIO", 0},
        {"flock", "error=EIO:when=1", 0},    {"flock", "error=EACCES:when=1", 0}, {"flock", "error=ESTALE:when=1", 0},
        {"fallocate", "error=EOPNOTSUPP", 1}};
    const std::string file = path("settings.ini");
    const std::string lineFor[] = {kFailed, kWritten};
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(testing::Message() << r.call << " fails: " << r.how);
        write("settings.ini", kOn);
        const Child run = runWithFaults({{r.call, r.how}}, file);
        // A refused lock leaves the file unopened: silent.
        expectEnded(run, r.status, r.status == 0 && std::string(r.call) == "flock" ? "" : lineFor[r.status]);
        EXPECT_EQ(readAll(file), r.status == 1 ? kOff : kOn);
    }
}

// Where the file system maps no file for sharing, the byte is read back and
// the length taken again before the "0" is written: another process that
// overwrites the "1", or cuts the file short or lengthens it, while the run
// holds the refused mapping, keeps what it did, and the run says Failed.
TEST_F(PosixUnsanitizedFaults, WriteWithoutASharedMappingChecksTheByteAndTheLength)
{
    NEEDS_STRACE();
    const std::string file = path("settings.ini");
    const std::string text = kOn;
    const std::size_t one = text.find("QuickList=1") + 10;
    const auto withTheOne = [&](char c) {
        std::string changed = text;
        changed[one] = c;
        return changed;
    };
    struct Change {
        const char* what;
        std::string left;  // what the other process writes in place
    };
    const Change changes[] = {{"the 1 overwritten with a space", withTheOne(' ')},
                              {"the 1 overwritten with a 2", withTheOne('2')},
                              {"cut short by its last byte", text.substr(0, text.size() - 1)},
                              {"lengthened by a byte", text + "x"}};
    write("settings.ini", text);
    const int mapping = firstCallFromTheStat("mmap", file, path("trace.log"));
    ASSERT_GT(mapping, 0) << "strace saw no mmap after the stat";
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        write("settings.ini", text);
        Options options;
        options.meanwhile = [&] {
            waitUntilHeld(file);
            ASSERT_TRUE(rewriteInPlace(file, c.left));  // the same file, as the run holds it
        };
        const Child run =
            runWithFaults({{"mmap", "error=ENODEV:delay_exit=1000000:when=" + std::to_string(mapping)}}, file, options);
        expectEnded(run, 0, kFailed);
        EXPECT_EQ(readAll(file), c.left);
    }
}

// The setting's line ends just past the first block, "QuickList=0" in it and
// the "1" in the next: a second read that fails loses the "1", and the run
// must not say AlreadyOff.
TEST_F(PosixUnsanitizedFaults, ReadThatFailsInTheSettingsLineIsNoAnswer)
{
    NEEDS_STRACE();
    const std::string key = "QuickList=0";
    const std::string bytes = "[a]\n" + std::string(128 * 1024 - 4 - 1 - key.size(), 'x') + "\n" + key + "1\r\n";
    ASSERT_EQ(bytes.find(key) + key.size(), 128u * 1024);
    const std::string file = write("settings.ini", bytes);
    const Child run = runWithFaults({{"read", "error=EIO:when=2"}}, file);
    expectEnded(run, 0, kFailed);
    EXPECT_EQ(readAll(file), bytes);
}

// Whatever the ending, the settings file is closed before the status line
// is written, by either program, so that nothing written later can reach it.
TEST_F(PosixUnsanitizedFaults, SettingsFileIsClosedBeforeTheStatusLine)
{
    NEEDS_STRACE();
    for (const std::string& tool : {program(), checkProgram()})
        for (const char* bytes : {kOn, kOff, "}\r\n"}) {
            SCOPED_TRACE(tool + " " + testing::PrintToString(bytes));
            const std::string file = write("settings.ini", bytes);
            const std::string log = path("trace.log");
            const Child run = runCommand({strace(), "-qq", "-o", log, "-e", "trace=openat,close,writev", tool, file});
            EXPECT_FALSE(run.timedOut) << run;
            const int fd = descriptorOpenedFor(file, log);
            ASSERT_GE(fd, 0) << "strace saw no open of it";
            const std::string trace = readAll(log);
            const std::size_t closed = trace.find("\nclose(" + std::to_string(fd) + ")");
            const std::size_t line = trace.find("\nwritev(2,");
            EXPECT_NE(closed, std::string::npos) << "never closed:\n" << trace;
            EXPECT_LT(closed, line) << trace;
        }
}

// The application that owns the file truncates and rewrites it in a loop,
// in turn with the setting and with a short text without it, and reads back
// each state it wrote, while quicklist-off runs again and again, then
// quicklist-check: every state read back is the one written, or for the
// setting's text that text switched off. Never a longer file, NULs, or a
// damaged key; and a look never says a text is off that was never written so.
// (Natively only: a Linux writer ignores Windows' sharing, which is what keeps
// other writers out there.)
TEST_F(PosixFaults, LiveRewriterOnlyEverSeesWhatItWroteOrTheSwitch)
{
    const std::string file = write("settings.ini", kOn);
    const std::string shortText = "[Settings]\r\nx=2\r\n";
    std::atomic<bool> stop{false};
    std::atomic<bool> looking{false};  // only quicklist-check runs now: nothing may switch the setting
    long strangeStates = 0;            // states read back that were never written
    std::vector<std::string> strange;  // the first few of them
    long states = 0;
    std::thread rewriter([&] {
        for (bool withKey = true; !stop; withKey = !withKey) {
            const std::string& text = withKey ? std::string(kOn) : shortText;
            if (!rewriteInPlace(file, text)) {
                strange.push_back("the rewriter's own write failed");
                ++strangeStates;
                return;
            }
            const std::string back = readAll(file);
            ++states;
            if (back != text && !(withKey && back == kOff && !looking) && ++strangeStates <= 5)
                strange.push_back(back);
            std::this_thread::sleep_for(std::chrono::microseconds(200));  // a run may also find the setting whole
        }
    });
    std::map<int, int> endings;
    for (int i = 0; i < 2000; ++i) {
        const Child run = runTool({file});
        ++endings[run.status];
        const std::string lineFor[] = {kFailed, kWritten, kAlreadyOff};
        if (run.status < 0 || run.status > 2 || run.err != lineFor[run.status]) {
            ADD_FAILURE() << run;
            break;
        }
    }
    // Then looks only: the rewriter writes the setting on, or no setting, so
    // a look says On, or that there is no setting's line or the file changed
    // under it, never AlreadyOff, and never writes.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the last switch's "0" rewritten
    looking = true;
    std::map<int, int> looks;
    for (int i = 0; i < 1000; ++i) {
        const Child run = runTool({file}, checking());
        ++looks[run.status];
        const bool said = run.status == 1
                              ? run.err == kSaidOn
                              : run.status == 0 && (run.err == kCheckNoSettingLine || run.err == kCheckChanged);
        if (!said) {
            ADD_FAILURE() << run;
            break;
        }
    }
    stop = true;
    rewriter.join();
    std::cout << "2000 runs: " << endings[1] << " Written, " << endings[2] << " AlreadyOff, " << endings[0]
              << " Failed; 1000 looks: " << looks[1] << " On, " << looks[0] << " Failed; the rewriter read back "
              << states << " states, " << strangeStates << " of them never written\n";
    EXPECT_EQ(strangeStates, 0) << testing::PrintToString(strange);
    EXPECT_GT(endings[1], 0) << "no run ever switched the setting: the race was not run";
    EXPECT_GT(looks[1], 0) << "no look ever found the setting on: the race was not run";
}

// Runs started at once (each waits at a gate, which opens when all are
// there) take turns, through the lock on POSIX and the sharing on Windows:
// one Written for each "1", the others find the "0" that an earlier one
// wrote. Fewer under Wine, whose processes are heavy to start.
TEST_F(Faults, ParallelRunsSayWrittenOncePerOne)
{
    const std::size_t count = windowsExe() ? 12 : 50;
    const int repeats = windowsExe() ? 2 : 5;
    for (const auto& [value, ones] : {std::pair{"1", 1}, std::pair{"111", 3}}) {
        for (int repeat = 0; repeat < repeats; ++repeat) {
            SCOPED_TRACE(testing::Message() << "QuickList=" << value << ", repeat " << repeat);
            const std::string file = write("settings.ini", std::string("[a]\r\nQuickList=") + value + "\r\n");
            Options options;
            options.startGate = path("gate-" + std::to_string(repeat) + value);
            std::vector<Child> runs(count);
            std::vector<std::thread> starters;
            for (Child& run : runs)
                starters.emplace_back([&run, &file, &options] { run = runTool({file}, options); });
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            write(fs::path(options.startGate).filename().string(), "");
            for (std::thread& starter : starters)
                starter.join();
            int written = 0;
            for (const Child& run : runs) {
                ASSERT_TRUE(run.status == 1 || run.status == 2) << run;
                EXPECT_EQ(run.err, run.status == 1 ? kWritten : kAlreadyOff) << run;
                written += run.status == 1 ? 1 : 0;
            }
            EXPECT_EQ(written, ones);
            EXPECT_EQ(readAll(file), "[a]\r\nQuickList=" + std::string(std::string(value).size(), '0') + "\r\n");
        }
    }
}

// Waits until the monotonic clock, which the run's wait is measured by, is
// 850 ms into one of its seconds: a wait that starts then spans the turn
// of a second, where a count of milliseconds can go wrong.
void waitUntilLateInASecond()
{
    for (timespec now{};;) {
        clock_gettime(CLOCK_MONOTONIC, &now);
        if (now.tv_nsec >= 850000000 && now.tv_nsec < 870000000)
            return;
        usleep(1000);
    }
}

// Another process holds the lock: the run waits for it a bounded time, and
// then ends silently with status 0, the file untouched; a lock let go while
// the run waits is taken.
TEST_F(PosixFaults, LockHeldByAnotherProcessIsWaitedForABoundedTime)
{
    // Let go of after 300 ms, 200 ms before the wait is over, or never.
    for (const int letGoAfter : {300, int{kHeldFileWaitMilliseconds} - 200, 0}) {
        const bool letGo = letGoAfter > 0;
        SCOPED_TRACE(testing::Message() << "let go after " << letGoAfter << " ms");
        const std::string file = write("settings.ini", kOn);
        const int holder = lockHeldElsewhere(file);
        Options options;
        options.timeLimit = std::chrono::seconds(10);
        if (letGo) {
            options.meanwhile = [holder, letGoAfter] {
                std::this_thread::sleep_for(std::chrono::milliseconds(letGoAfter));
                close(holder);
            };
        }
        waitUntilLateInASecond();
        const Child run = runTool({file}, options);
        if (!letGo)
            close(holder);
        expectEnded(run, letGo ? 1 : 0, letGo ? kWritten : "");
        EXPECT_EQ(readAll(file), letGo ? kOff : kOn);
    }
}

// The lock is free only between 0.3 s and 0.5 s of the wait, and then held
// again: a run that tries often enough takes it in that gap.
TEST_F(PosixFaults, LockFreeForAMomentIsTaken)
{
    const std::string file = write("settings.ini", kOn);
    int holder = lockHeldElsewhere(file);
    Options options;
    options.timeLimit = std::chrono::seconds(10);
    options.meanwhile = [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        close(holder);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        holder = open(file.c_str(), O_RDWR | O_CLOEXEC);
        (void)flock(holder, LOCK_EX | LOCK_NB);  // unless the run has it
    };
    const Child run = runTool({file}, options);
    close(holder);
    expectEnded(run, 1, kWritten);
    EXPECT_EQ(readAll(file), kOff);
}

// Whoever holds the lock may rewrite the file in place at another length
// before it lets go: the run that waited switches the file as it was left,
// at its new length, not the one it had when the run opened it.
TEST_F(PosixFaults, FileRewrittenByTheLockHolderIsSwitchedAsItWasLeft)
{
    for (const std::string& rewritten :
         {std::string("[Settings]\r\nName=a longer name\r\nQuickList=1\r\n"), std::string("QuickList=1\r\n")}) {
        SCOPED_TRACE(testing::PrintToString(rewritten));
        const std::string file = write("settings.ini", kOn);
        const int holder = lockHeldElsewhere(file);
        Options options;
        options.timeLimit = std::chrono::seconds(10);
        options.meanwhile = [&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            ASSERT_EQ(ftruncate(holder, 0), 0);
            ASSERT_EQ(pwrite(holder, rewritten.data(), rewritten.size(), 0), static_cast<ssize_t>(rewritten.size()));
            close(holder);
        };
        const Child run = runTool({file}, options);
        expectEnded(run, 1, kWritten);
        std::string switched = rewritten;
        switched[switched.find("QuickList=1") + 10] = '0';
        EXPECT_EQ(readAll(file), switched);
    }
}

// Another program saves the file by rename while the run waits for each
// lock it takes (each flock held up by strace, and the file renamed over
// once during each hold-up): each time the run holds a file, the path names
// another, and the run opens the path anew. The wait stays bounded all the
// same: the saving goes on until the run has ended, and the run ends
// silently with status 0 once its wait is over, having written no
// file (a wait without a bound meets the harness's time limit instead).
// Where a busy machine lets a save land only after a hold, once the run has
// taken the file, the run finds the path naming another file afterwards
// and ends sooner, with its failure's line: status 0 all the same.
TEST_F(PosixUnsanitizedFaults, FileSavedByRenameOverAndOverIsWaitedForABoundedTime)
{
    NEEDS_STRACE();
    const std::string file = write("settings.ini", kOn);
    const std::string saved = path("settings.ini.new");
    std::atomic<bool> ended{false};
    std::atomic<std::size_t> renamed{0};
    std::thread saver;
    Options options;
    options.timeLimit = std::chrono::seconds(60);
    options.meanwhile = [&] {
        saver = std::thread([&] {
            while (!ended) {
                const std::string trace = readAll(heldTrace(file));
                std::size_t held = 0;
                for (std::size_t at = trace.find("(DELAYED)"); at != std::string::npos;
                     at = trace.find("(DELAYED)", at + 1))
                    ++held;
                if (held > renamed) {
                    {
                        std::ofstream(saved, std::ios::binary) << kOn;
                    }
                    std::rename(saved.c_str(), file.c_str());
                    renamed = held;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
    };
    const Child run = runWithFaults({{"flock", "delay_exit=100000"}}, file, options);
    ended = true;
    saver.join();
    expectExited(run, 0);
    EXPECT_TRUE(run.err.empty() || run.err == kFailed) << run;
    EXPECT_GE(renamed, 1U) << "the file was never saved over while the run held it";
    EXPECT_EQ(readAll(file), kOn);
}

// Once the lock is held the file's length is taken again: where that
// fstat fails, the run knows nothing of the file it holds and ends as
// though it could not open it, silently, with status 0 and nothing written.
TEST_F(PosixUnsanitizedFaults, FileStatusRefusedOnceLockedEndsTheRun)
{
    NEEDS_STRACE();
    const std::string file = write("settings.ini", kOn);
    const std::vector<Call> calls = callsFromTheStat(file, path("trace.log"));
    const auto flock = std::find_if(calls.begin(), calls.end(), [](const Call& c) { return c.name == "flock"; });
    const auto again = std::find_if(flock, calls.end(), [](const Call& c) { return c.name == "newfstatat"; });
    ASSERT_NE(again, calls.end()) << "strace saw no newfstatat after the flock";
    for (const char* error : {"EIO", "EINTR", "EOVERFLOW"}) {
        SCOPED_TRACE(error);
        write("settings.ini", kOn);
        const Child run = runWithFaults(
            {{"newfstatat", std::string("error=") + error + ":when=" + std::to_string(again->occurrence)}}, file);
        expectEnded(run, 0, "");
        EXPECT_EQ(readAll(file), kOn);
    }
}

}  // namespace
