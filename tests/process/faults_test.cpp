// Faults injected into the system calls of a run, and the file changed under it.
#include "harness.h"

#include <sys/stat.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Faults = Scratch;

// Every system call from the stat of the settings file to the end of the
// run, refused in turn with each errno: whatever fails, the run ends in
// time, changes no byte but the target, and its status and line tell the
// truth about the file.
TEST_F(Faults, FaultSweepNeverLiesAboutTheFile)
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
    const std::string file = path("settings.ini");
    const std::string lineFor[] = {"", kWritten, kAlreadyOff};
    for (const Settings& f : files) {
        write("settings.ini", f.before);
        const std::vector<Call> calls = callsFromTheStat(file, path("trace.log"));
        ASSERT_GT(calls.size(), 4u) << f.what << ": strace saw no stat of the settings file";
        const Call* byteWrite = &calls.back();  // none when the setting is off: every call counts as before it
        for (const Call& call : calls)
            if (call.writesTheByte)
                byteWrite = &call;
        for (const Call& call : calls) {
            for (const char* error : {"EIO", "ENOSPC", "EINTR", "EAGAIN", "EBADF"}) {
                SCOPED_TRACE(testing::Message() << f.what << ", " << call << " fails with " << error);
                write("settings.ini", f.before);
                const struct stat before = statOf(file);
                Options options;
                options.timeLimit = std::chrono::seconds(10);
                const Child run =
                    runWithFaults(call.name, std::string("error=") + error + ":when=" + std::to_string(call.occurrence),
                                  file, options);
                EXPECT_FALSE(run.timedOut) << run;
                EXPECT_EQ(run.out, "") << run;
                expectSameFile(before, file);
                const std::string after = readAll(file);
                EXPECT_TRUE(after == f.before || after == f.after) << "another byte changed";
                ASSERT_TRUE(run.status >= 0 && run.status <= 2) << run;
                EXPECT_TRUE(run.status != 1 || after == f.after) << run;
                EXPECT_TRUE(run.status != 2 || after == f.before) << run;
                const bool interrupted = std::string(error) == "EINTR";
                const bool retried = call.name == "read" || call.name == "pwrite64" || call.name == "openat" ||
                                     call.name == "fsync" || call.writesTheLine;
                const bool statusLineRefused = call.writesTheLine && !interrupted;
                if (statusLineRefused) {
                    EXPECT_EQ(run.err, "") << run;
                } else if (run.status == 0) {
                    EXPECT_TRUE(run.err == kFailed || run.err.empty()) << run;
                } else {
                    EXPECT_EQ(run.err, lineFor[run.status]) << run;
                }
                // Only a fault after the byte went out (its sync, the close) may leave it changed at status 0.
                if (run.status == 0 && &call <= byteWrite) {
                    EXPECT_TRUE(after == f.before) << "left alone, yet changed";
                }
                // A read that fails loses the answer: each of these files needs all it reads.
                if (call.name == "read" && !interrupted) {
                    EXPECT_EQ(run.status, 0) << run;
                    EXPECT_EQ(run.err, kFailed) << run;
                }
                // Nor is a byte that may not have reached the disk a success.
                if (f.status == 1 && &call >= byteWrite && !call.writesTheLine && !(interrupted && retried)) {
                    EXPECT_EQ(run.status, 0) << run;
                }
                // An interrupted call that the program retries changes nothing.
                if (interrupted && retried) {
                    EXPECT_EQ(run.status, f.status) << run;
                    EXPECT_TRUE(after == f.after) << "not as without the fault";
                    EXPECT_EQ(run.err, lineFor[f.status]) << run;
                }
            }
        }
    }
}

// The path is swapped for a FIFO, a link to /dev/zero or another settings
// file between the program's look at it and its open: the run ends at once,
// silently, instead of waiting on the FIFO, reading zeros forever or
// switching a file that it never looked at.
TEST_F(Faults, PathSwappedBeforeTheOpenIsRefused)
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
                          {"another settings file", [&] { write("swap", kOn); }, true}};
    for (const Swap& s : swaps) {
        SCOPED_TRACE(s.what);
        write("settings.ini", kOn);
        const int open = firstCallFromTheStat("openat", file, path("trace.log"));
        ASSERT_GT(open, 0) << "strace saw no open of the settings file";
        write("settings.ini", kOn);
        s.make();
        Options options;
        options.timeLimit = std::chrono::seconds(10);
        bool swapped = false;
        options.meanwhile = [&] {
            std::this_thread::sleep_for(std::chrono::seconds(1));  // the open waits 2 s
            swapped = rename(swap.c_str(), file.c_str()) == 0;
        };
        const Child run = runWithFaults("openat", "delay_enter=2000000:when=" + std::to_string(open), file, options);
        EXPECT_TRUE(swapped);
        expectEnded(run, 0, "");
        if (s.regular) {
            EXPECT_EQ(readAll(file), kOn);
        }
        fs::remove(file);
    }
}

// Were /dev/null out of reach, a closed standard error stays free rather
// than being filled by the settings file.
TEST_F(Faults, SettingsFileNeverBecomesStandardError)
{
    NEEDS_STRACE();
    const std::string file = write("settings.ini", kOn);
    // With standard error open, the settings file's open has this ordinal;
    // with it closed, the open of /dev/null in its place comes first and has it.
    const int devNull = firstCallFromTheStat("openat", file, path("trace.log"));
    ASSERT_GT(devNull, 0) << "strace saw no open of the settings file";
    write("settings.ini", kOn);
    Options options;
    options.closeStderr = true;
    const Child run = runWithFaults("openat", "error=ENOENT:when=" + std::to_string(devNull), file, options);
    EXPECT_EQ(run.status, 0) << run;
    EXPECT_EQ(readAll(file), kOn);
}

}  // namespace
