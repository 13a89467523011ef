// quicklist-check: the answer quicklist-off would give, and a file that the
// look leaves exactly as it was, whoever else holds it.
#include "harness.h"
#include "scan_cases.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

using Check = Scratch;
using PosixUnsanitizedCheck = OnPosixUnsanitized<Scratch>;

// The file as the look found it and as it must leave it: bytes, identity,
// size, and the modification and change times.
void expectUntouched(const struct stat& before, const std::string& bytes, const std::string& file)
{
    EXPECT_EQ(readAll(file), bytes);
    expectSameFile(before, file);
    const struct stat after = statOf(file);
    EXPECT_TRUE(after.st_mtim == before.st_mtim) << "modification time moved";
    EXPECT_TRUE(after.st_ctim == before.st_ctim) << "change time moved";
}

class CheckCases : public Scratch, public testing::WithParamInterface<ScanCase> {};

// Every file of the scan's table: the look says what the switch then does,
// with the same status, and changes nothing on the way.
TEST_P(CheckCases, SaysWhatTheSwitchThenDoes)
{
    const ScanCase& c = GetParam();
    const std::string file = write("settings.ini", c.bytes);
    const struct stat before = statOf(file);
    const int status = c.outcome == ScanOutcome::Found ? 1 : c.outcome == ScanOutcome::AlreadyOff ? 2 : 0;
    const std::string noAnswer = c.noAnswer == NoAnswer::NeitherDigit ? kCheckNeitherDigit : kCheckNoSettingLine;
    const std::string said[] = {noAnswer, kSaidOn, kAlreadyOff};
    const std::string switched[] = {kFailed, kWritten, kAlreadyOff};

    expectEnded(runTool({file}, checking()), status, said[status]);
    expectUntouched(before, c.bytes, file);

    expectEnded(runTool({file}), status, switched[status]);
    std::string after = c.bytes;
    if (status == 1)
        after[static_cast<std::size_t>(c.offset)] = '0';
    EXPECT_EQ(readAll(file), after);
}

INSTANTIATE_TEST_SUITE_P(Table, CheckCases, testing::ValuesIn(scanCases()), byWhat<ScanCase>);

TEST_F(Check, NoArgumentPrintsItsUsageLineAndOnlyTheFirstIsUsed)
{
    expectEnded(runTool({}, checking()), 0, kCheckUsage);
    const std::string off = write("off.ini", kOff);
    const std::string on = write("on.ini", kOn);
    expectEnded(runTool({off, on, "--help"}, checking()), 2, kAlreadyOff);
    EXPECT_EQ(readAll(on), kOn);
}

// A lock or a writer's handle that would make quicklist-off wait or give up
// is no obstacle to the look: it answers at once, as the file stands.
TEST_F(Check, WaitsForNoOtherHolder)
{
    const std::string file = write("settings.ini", kOn);
    if (windowsExe()) {
        if (setting("QUICKLIST_OFF_HOLD_OPEN").empty())
            GTEST_SKIP() << "QUICKLIST_OFF_HOLD_OPEN names no fixture";
        const Child run = runWhileHeldOpen(file, 4000, checking());
        expectEnded(run, 1, kSaidOn);
        EXPECT_EQ(readAll(file), kOn);
        return;
    }
    const int holder = open(file.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(flock(holder, LOCK_EX), 0);
    expectEnded(runTool({file}, checking()), 1, kSaidOn);
    close(holder);
}

// A look that is held inside its read makes quicklist-off wait for nothing.
TEST_F(PosixUnsanitizedCheck, LookHeldInItsReadMakesNoOneWait)
{
    NEEDS_STRACE();
    const std::string file = write("settings.ini", kOn);
    const int read = firstCallFromTheStat("read", file, path("trace.log"), checkProgram());
    ASSERT_GT(read, 0);
    Child switched;
    Options options = checking();
    options.meanwhile = [&] {
        waitUntilHeld(file);
        switched = runTool({file});
    };
    const Child look = runWithFaults({{"read", "delay_exit=3000000:when=" + std::to_string(read)}}, file, options);
    expectEnded(switched, 1, kWritten);
    expectExited(look, 1);  // it read the file before the switch
    EXPECT_EQ(readAll(file), kOff);
}

// Another process replaces or cuts the file after the look has read it: no
// answer about a file that the path no longer names as it was.
TEST_F(PosixUnsanitizedCheck, FileChangedDuringTheLookIsNoAnswer)
{
    NEEDS_STRACE();
    const std::string file = path("settings.ini");
    struct Change {
        const char* what;
        const char* bytes;
        void (*make)(const std::string& file, const std::string& spare);
    };
    const Change changes[] = {{"on, cut short", kOn,
                               [](const std::string& f, const std::string&) {
                                   ASSERT_EQ(truncate(f.c_str(), 5), 0);
                               }},
                              {"off, lengthened", kOff,
                               [](const std::string& f, const std::string&) {
                                   std::ofstream(f, std::ios::app) << "QuickList=1\n";
                               }},
                              {"on, replaced by rename", kOn,
                               [](const std::string& f, const std::string& spare) {
                                   ASSERT_EQ(rename(spare.c_str(), f.c_str()), 0);
                               }},
                              {"off, deleted", kOff, [](const std::string& f, const std::string&) {
                                   ASSERT_EQ(unlink(f.c_str()), 0);
                               }}};
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        write("settings.ini", c.bytes);
        const std::string spare = write("spare.ini", c.bytes);
        const int read = firstCallFromTheStat("read", file, path("trace.log"), checkProgram());
        ASSERT_GT(read, 0);
        Options options = checking();
        options.meanwhile = [&] {
            waitUntilHeld(file);
            c.make(file, spare);
        };
        expectEnded(runWithFaults({{"read", "delay_exit=1000000:when=" + std::to_string(read)}}, file, options), 0,
                    kCheckChanged);
    }
}

// Every errno that the system layer gives a reason for (EAGAIN is
// EWOULDBLOCK; and one it gives none: ENOMEM), refused at each of the look's calls before its read: the
// stat of the path, the open, and the fstat of what was opened. The look
// says the reason of that errno, but for a stat refused with EACCES, which
// only a folder on the path gives it. One exception: the look asks not to move
// the file's last access time, which only its owner and root may, and an
// open refused that (EPERM) is opened again without asking, and answered.
TEST_F(PosixUnsanitizedCheck, RefusalSaysTheReasonOfItsErrno)
{
    NEEDS_STRACE();
    const std::string file = write("settings.ini", kOn);
    const std::vector<Call> calls = callsFromTheStat(file, path("trace.log"), {}, checkProgram());
    const auto open = std::find_if(calls.begin(), calls.end(), [](const Call& c) { return c.name == "openat"; });
    const auto opened = std::find_if(open, calls.end(), [](const Call& c) { return c.name == "newfstatat"; });
    ASSERT_NE(opened, calls.end()) << "strace saw no open of the settings file and fstat after it";
    const std::pair<const char*, const std::string*> reasons[] = {
        {"ENOENT", &kCheckNoSuchFile},   {"ENOTDIR", &kCheckNoSuchFile},
        {"EACCES", &kCheckAccessDenied}, {"EPERM", &kCheckAccessDenied},
        {"EROFS", &kCheckAccessDenied},  {"EISDIR", &kCheckNotAFile},
        {"ENXIO", &kCheckNotAFile},      {"ENODEV", &kCheckNotAFile},
        {"ELOOP", &kCheckUnusablePath},  {"ENAMETOOLONG", &kCheckUnusablePath},
        {"EAGAIN", &kCheckHeld},         {"ETXTBSY", &kCheckHeld},
        {"ENOSPC", &kCheckReadError},    {"EDQUOT", &kCheckReadError},
        {"EFBIG", &kCheckReadError},     {"EIO", &kCheckReadError},
        {"ENOMEM", &kCheckNotOpened}};
    for (const Call& call : {calls.front(), *open, *opened}) {
        for (const auto& [error, reason] : reasons) {
            SCOPED_TRACE(testing::Message() << call << " fails with " << error);
            const bool accessTimeAlone = call.name == "openat" && std::string(error) == "EPERM";
            const bool folderRefused = call.name == calls.front().name && call.occurrence == calls.front().occurrence &&
                                       std::string(error) == "EACCES";
            const Child run =
                runWithFaults({{call.name, std::string("error=") + error + ":when=" + std::to_string(call.occurrence)}},
                              file, checking());
            expectEnded(run, accessTimeAlone ? 1 : 0,
                        accessTimeAlone ? kSaidOn
                        : folderRefused ? kCheckFolderDenied
                                        : *reason);
        }
    }
    EXPECT_EQ(readAll(file), kOn);
}

// A read that fails, or a file cut short under the look: each its line.
TEST_F(PosixUnsanitizedCheck, ReadThatFailsSaysWhy)
{
    NEEDS_STRACE();
    const std::string file = write("settings.ini", kOn);
    const int read = firstCallFromTheStat("read", file, path("trace.log"), checkProgram());
    ASSERT_GT(read, 0) << "strace saw no read of the settings file";
    const std::string when = ":when=" + std::to_string(read);
    expectEnded(runWithFaults({{"read", "error=EIO" + when}}, file, checking()), 0, kCheckReadError);
    expectEnded(runWithFaults({{"read", "retval=0" + when}}, file, checking()), 0, kCheckChanged);
    EXPECT_EQ(readAll(file), kOn);
}

// Every system call from the stat of the file on, refused in turn with each
// errno: the look never changes the file, never says On or AlreadyOff of a
// file that is not so, and otherwise says one of its reasons for status 0.
TEST_F(PosixUnsanitizedCheck, FaultSweepNeverWritesNorLies)
{
    NEEDS_STRACE();
    const std::string file = path("settings.ini");
    const std::string said[] = {"", kSaidOn, kAlreadyOff};
    for (const auto& [bytes, status] : {std::pair<std::string, int>{kOn, 1}, {kOff, 2}}) {
        write("settings.ini", bytes);
        const std::vector<Call> calls = callsFromTheStat(file, path("trace.log"), {}, checkProgram());
        ASSERT_GT(calls.size(), 3u) << "strace saw no stat of the settings file";
        for (const Call& call : calls) {
            for (const char* error : {"EIO", "EINTR", "EAGAIN", "EBADF", "EPERM", "EACCES"}) {
                SCOPED_TRACE(testing::Message() << bytes.substr(21, 11) << ", " << call << " fails with " << error);
                write("settings.ini", bytes);
                const struct stat before = statOf(file);
                Options options = checking();
                options.timeLimit = std::chrono::seconds(10);
                const Child run = runWithFaults(
                    {{call.name, std::string("error=") + error + ":when=" + std::to_string(call.occurrence)}}, file,
                    options);
                expectExited(run, run.status == 0 ? 0 : status);
                expectUntouched(before, bytes, file);
                if (call.writesTheLine)
                    continue;
                if (run.status == 0) {
                    const std::string* const reasons[] = {&kCheckNoSuchFile, &kCheckAccessDenied, &kCheckFolderDenied,
                                                          &kCheckNotAFile,   &kCheckUnusablePath, &kCheckHeld,
                                                          &kCheckNotOpened,  &kCheckReadError,    &kCheckChanged};
                    EXPECT_TRUE(std::any_of(std::begin(reasons), std::end(reasons), [&](const std::string* reason) {
                        return run.err == *reason;
                    })) << run;
                } else {
                    EXPECT_EQ(run.err, said[status]) << run;
                }
                // A read that fails loses the answer; an interrupted one is read again.
                if (call.name == "read") {
                    EXPECT_EQ(run.status, std::string(error) == "EINTR" ? status : 0) << run;
                }
            }
        }
    }
}

}  // namespace
