// The process tests run the program as a child process, as a script would,
// in a temporary folder, and check everything it can be seen to do: its exit
// status, both output streams, and the settings file's bytes, identity and
// mode. This is what they share: running a program, the lines it writes,
// scratch folders, and strace for faults and races.
//
// QUICKLIST_OFF_PROGRAM names the program (by default the native build) and
// QUICKLIST_CHECK_PROGRAM its look-only companion quicklist-check;
// QUICKLIST_OFF_RUNNER, if set, is a command put before either, such as wine.
// A program whose name ends in .exe is tested as a Windows program: it is
// handed Windows paths (Z: is the root under Wine), it ends its lines with
// CR LF, and the cases that only make sense on one system are registered
// only there (OnWindows, OnPosix below).
#pragma once

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

inline constexpr uid_t kNobody = 65534;

// An environment variable; where it is unset or empty, the value that this
// build of the tests has built in for it (the programs of its build, and for
// the Windows exe its fixtures and Wine), or else `fallback`.
std::string setting(const char* name, const char* fallback = "");

const std::string& program();
const std::string& checkProgram();
std::vector<std::string> runner();
std::vector<std::string> nobodysRunner();  // the same for a run as uid 65534 (QUICKLIST_OFF_NOBODY_RUNNER)
bool windowsExe();

// A test's name from its row's description: "read-only" -> read_only.
template <class Row>
std::string byWhat(const testing::TestParamInfo<Row>& row)
{
    std::string name = row.param.what;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

// Whether the programs under test were built with the sanitizers, which keep
// memory and make system calls of their own: a peak is measured and faults
// are injected only without them. (The tests themselves are built without.)
#ifdef QUICKLIST_OFF_SANITIZED_PROGRAMS
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif

// Where a case can run is in its suite's name, and each build registers
// only the cases that can run there (quicklist_off_process_tests in
// tests/CMakeLists.txt): a suite named Windows... holds cases of the Windows
// exe alone; Posix..., of the native programs alone; PosixUnsanitized..., of
// native programs built without the sanitizers, which make system calls of
// their own (LeakSanitizer refuses to run under ptrace) and reserve
// terabytes of address space. Such a suite's fixture is OnWindows<Base>,
// OnPosix<Base> or OnPosixUnsanitized<Base>: run elsewhere all the same (by
// hand), its case fails at once, saying why.
template <class Base>
class OnWindows : public Base {
protected:
    void SetUp() override
    {
        if (!windowsExe())
            GTEST_FAIL() << "a case of the Windows exe alone, registered only under Wine";
        Base::SetUp();
    }
};

template <class Base>
class OnPosix : public Base {
protected:
    void SetUp() override
    {
        if (windowsExe())
            GTEST_FAIL() << "a case of the native programs alone, never registered under Wine";
        Base::SetUp();
    }
};

template <class Base>
class OnPosixUnsanitized : public Base {
protected:
    void SetUp() override
    {
        if (windowsExe() || kSanitized)
            GTEST_FAIL() << "a case of the native programs built without the sanitizers, registered only there";
        Base::SetUp();
    }
};

// A line on standard error as the program writes it.
std::string line(const char* text);

extern const std::string kUsage;
extern const std::string kWritten;
extern const std::string kAlreadyOff;
extern const std::string kFailed;
extern const std::string kCheckUsage;  // quicklist-check's lines, where its own
extern const std::string kSaidOn;
// quicklist-check's lines for its status 0, one for each reason.
extern const std::string kCheckNoSuchFile;
extern const std::string kCheckAccessDenied;
extern const std::string kCheckFolderDenied;
extern const std::string kCheckNotAFile;
extern const std::string kCheckUnusablePath;
extern const std::string kCheckHeld;
extern const std::string kCheckNotOpened;
extern const std::string kCheckNoSettingLine;
extern const std::string kCheckNeitherDigit;
extern const std::string kCheckReadError;
extern const std::string kCheckChanged;

// A settings file with the setting on, and the same file switched off.
inline constexpr const char* kOn = "[Settings]\r\nName=x1\r\nQuickList=1\r\n}\r\nQuickList=1\r\n";
inline constexpr const char* kOff = "[Settings]\r\nName=x1\r\nQuickList=0\r\n}\r\nQuickList=1\r\n";

// How the program is handed a path: as it stands, or for Windows with the
// file system's root as drive Z:.
std::string argumentFor(const std::string& path);

struct Child {
    int status = -1;  // the exit status, or -1 when it did not exit
    std::string out;
    std::string err;
    bool timedOut = false;
    long peakKiB = 0;
};

std::ostream& operator<<(std::ostream& out, const Child& run);

struct Options {
    bool asNobody = false;                 // as uid 65534, an account without rights (under Wine, in its own prefix)
    int closedDescriptor = -1;             // a standard descriptor closed before the exec
    int blockedSignal = 0;                 // a signal blocked before the exec, as a parent may pass it on
    bool blockedSignalPending = false;     // and raised then, so that it is pending at the exec
    bool stderrReaderGone = false;         // standard error a pipe whose reader has closed
    std::string stderrAppendsTo;           // standard error opened on this file for appending
    rlim_t fileSizeLimit = RLIM_INFINITY;  // writes past it fail with EFBIG, or raise SIGXFSZ
    rlim_t addressSpaceLimit = RLIM_INFINITY;  // in bytes
    std::vector<std::string> environment;      // NAME=value, added to the child's
    std::string startGate;                     // a path that the child waits to see made before the exec
    std::string workingDirectory;              // the child's, where not the tests' own
    std::function<void()> meanwhile;           // runs in the parent while the child runs
    std::chrono::seconds timeLimit{30};        // past it the child is killed, as hung
    std::string programPath = program();
};

// The same options, for a run of quicklist-check instead of quicklist-off.
Options checking(Options options = {});

// Runs `command` with its standard input a pipe that stays open and silent,
// so that any read from it would wait until the time limit.
Child runCommand(std::vector<std::string> command, const Options& options = {});

// Keeps what a run printed for the check of the lines that the guide's
// pages quote: where the setting QUICKLIST_OFF_PRINTED_FOLDER names a
// folder, each line of the text, without CRs, as "SOURCE<tab>LINE" in the
// file there named after the test (SOURCE: the recipe or program that
// printed it). runTool keeps each program's line so, as "status N: LINE".
void keepPrinted(const std::string& source, const std::string& text);

// Runs the program under test (behind the runner) with these arguments, paths made the system's own.
Child runTool(const std::vector<std::string>& args, const Options& options = {});

// How a run ended: its status, its one line on standard error, and nothing on standard output.
void expectEnded(const Child& run, int status, const std::string& err);

// The same for a run whose standard error goes elsewhere (a file, a pipe nobody reads).
void expectExited(const Child& run, int status);

// The run of the program (runTool) on `file` while the Windows fixture that
// QUICKLIST_OFF_HOLD_OPEN names holds the file open for writing, shared with
// every other opener (or, exclusive, with none), from before the run starts
// and for `milliseconds`.
Child runWhileHeldOpen(const std::string& file, int milliseconds, const Options& options = {}, bool exclusive = false);

// A folder of its own for each test, open to uid 65534, removed afterwards.
class Scratch : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    // Writes the file afresh, truncating whatever was there: the path of it.
    std::string write(const std::string& name, const std::string& bytes) const;

    fs::path dir_;
};

std::string readAll(const std::string& path);

// Writes `file` anew as a sparse file: `head` at its start, a hole, and `tail`
// at offset `at`: a line of that many NULs, which takes a run a while to scan
// and costs no disk.
void writeSparse(const std::string& file, const std::string& head, off_t at, const std::string& tail);

// Makes `file` hold `bytes` by truncating and writing it in place, as its
// application does: the same file, even while a run holds it. Whether all of
// that succeeded.
bool rewriteInPlace(const std::string& file, const std::string& bytes);

// Points the link `link` at `target` in one step, as another user re-points
// a folder link: a new link renamed over it.
void repoint(const fs::path& link, const fs::path& target);

// The file opened, not shared with the run, and the lock that every run
// takes taken, as by another process that holds it: the descriptor.
int lockHeldElsewhere(const std::string& file);

// Checks `condition` every few milliseconds until it holds or `deadline`
// passes: whether it held.
bool waitFor(const std::function<bool()>& condition, std::chrono::steady_clock::time_point deadline);
struct stat statOf(const std::string& path);

inline bool operator==(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// The same file in place: same inode, length and mode.
void expectSameFile(const struct stat& before, const std::string& path);

// A program on PATH, or "" where it is missing.
std::string onPath(const std::string& name);

const std::string& strace();

// Whether strace can trace here at all: a machine may forbid ptrace.
bool straceTraces();

// The tests that inject faults into the native program's system calls, or
// hold it in one, with Debian's strace (in PosixUnsanitized suites).
#define NEEDS_STRACE()                             \
    if (strace().empty())                          \
        GTEST_SKIP() << "strace is not installed"; \
    if (!straceTraces())                           \
    GTEST_SKIP() << "strace can't trace on this machine (ptrace refused)"

// A fault for strace to inject into every call named `call`, as `how`
// says: {"read", "error=EIO:when=2"}.
struct Fault {
    std::string call;
    std::string how;
};

// Runs the program on `file` under strace with these faults injected; the
// trace of the calls they name goes to heldTrace(file).
Child runWithFaults(const std::vector<Fault>& faults, const std::string& file, const Options& options = {});

std::string heldTrace(const std::string& file);

// Waits, from Options::meanwhile, until the run on `file` under
// runWithFaults is held in a call whose return is delayed (delay_exit).
void waitUntilHeld(const std::string& file);

// Waits, from Options::meanwhile, until the run on `file` under
// runWithFaults is held before its call number `call` of those traced, a
// call on `file` itself whose entry is delayed (delay_enter): the call has
// not been made yet.
void waitUntilEntered(const std::string& file, int call);

// The processes that have `file` open (under Wine, the exe's and the
// wineserver): for a run that another process must change something under
// while it holds the file.
std::vector<pid_t> processesHolding(const fs::path& file);

// Those of them that run the program under test itself: not this process,
// nor a child of it before its exec, which shares a descriptor for a moment.
std::vector<pid_t> programsHolding(const fs::path& file);

// How many bytes a process has read so far (its /proc/PID/io rchar), or -1.
long long bytesReadBy(pid_t process);

// One system call of a run, by name and by its ordinal among the calls of
// that name (strace's when=).
struct Call {
    std::string name;
    int occurrence;
    bool afterTheOpen;   // at or after the first read of the settings file: the file was opened
    bool afterTheByte;   // after the "0" was stored through the mapping: it may be in the file
    bool writesTheLine;  // to standard error
};

std::ostream& operator<<(std::ostream& out, const Call& call);

// The system calls that a run of `programPath` on `file` makes from the stat
// of the file to its end, as strace saw them, with `faults` injected.
std::vector<Call> callsFromTheStat(const std::string& file, const std::string& log,
                                   const std::vector<Fault>& faults = {}, const std::string& programPath = program());

// The ordinal of the first call named `name` from the stat of `file` on, or 0 when there is none.
int firstCallFromTheStat(const std::string& name, const std::string& file, const std::string& log,
                         const std::string& programPath = program());
