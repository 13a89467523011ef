// Runs the program as a child process, as a script would, in a temporary
// folder, and checks everything it can be seen to do: its exit status, both
// output streams, and the settings file's bytes, identity and mode.
//
// QUICKLIST_OFF_PROGRAM names the program (by default the native build);
// QUICKLIST_OFF_RUNNER, if set, is a command put before it, such as wine.
// A program whose name ends in .exe is tested as a Windows program: it is
// handed Windows paths (Z: is the root under Wine), it ends its lines with
// CR LF, and the cases that only make sense on one system are skipped on the
// other, by name and with the reason.
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr uid_t kNobody = 65534;

std::string setting(const char* name, const char* fallback = "")
{
    const char* value = std::getenv(name);
    return value && *value ? value : fallback;
}

const std::string& program()
{
    static const std::string path = setting("QUICKLIST_OFF_PROGRAM", QUICKLIST_OFF_DEFAULT_PROGRAM);
    return path;
}

std::vector<std::string> runner()
{
    std::istringstream words(setting("QUICKLIST_OFF_RUNNER"));
    return {std::istream_iterator<std::string>(words), std::istream_iterator<std::string>()};
}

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

bool windowsExe()
{
    const std::string& path = program();
    return path.size() > 4 && path.compare(path.size() - 4, 4, ".exe") == 0;
}

// Sanitizers keep memory and make system calls of their own, so a peak is
// measured and faults are injected only without them.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
constexpr bool kSanitized = __has_feature(address_sanitizer);
#else
constexpr bool kSanitized = false;
#endif

#define LINUX_ONLY(why) \
    if (windowsExe())   \
    GTEST_SKIP() << "Linux only: " << why
#define WINDOWS_ONLY(why) \
    if (!windowsExe())    \
    GTEST_SKIP() << "Windows only: " << why

// A line on standard error as the program writes it.
std::string line(const char* text) { return std::string(text) + (windowsExe() ? "\r\n" : "\n"); }

const std::string kUsage = line("BOY, you be givin me a file path ya hear?");
const std::string kWritten = line("[ZEV]Written");
const std::string kAlreadyOff = line("[ZEV]AlreadyOff");
const std::string kFailed = line("[ZEV]Failed");

// How the program is handed a path: as it stands, or for Windows with the
// file system's root as drive Z:.
std::string argumentFor(const std::string& path)
{
    if (!windowsExe() || path.empty() || path[0] != '/')
        return path;
    std::string windows = "Z:" + path;
    for (char& c : windows)
        if (c == '/')
            c = '\\';
    return windows;
}

struct Child {
    int status = -1;  // the exit status, or -1 when it did not exit
    std::string out;
    std::string err;
    bool timedOut = false;
    long peakKiB = 0;
};

struct Options {
    bool asNobody = false;
    bool closeStderr = false;
    bool stderrReaderGone = false;             // standard error a pipe whose reader has closed
    rlim_t fileSizeLimit = RLIM_INFINITY;      // writes past it fail with EFBIG, or raise SIGXFSZ
    rlim_t addressSpaceLimit = RLIM_INFINITY;  // in bytes
    std::vector<std::string> environment;      // NAME=value, added to the child's
    std::function<void()> meanwhile;           // runs in the parent while the child runs
    std::chrono::seconds timeLimit{30};        // past it the child is killed, as hung
    std::string programPath = program();
};

std::ostream& operator<<(std::ostream& out, const Child& run)
{
    return out << "status " << run.status << (run.timedOut ? " (killed after the time limit)" : "") << ", stdout "
               << testing::PrintToString(run.out) << ", stderr " << testing::PrintToString(run.err);
}

// Reads both pipes until they close or the time limit passes.
void drain(int outFd, int errFd, Child& run, std::chrono::steady_clock::time_point deadline)
{
    pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    std::string* sinks[2] = {&run.out, &run.err};
    int open = 2;
    while (open > 0) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            run.timedOut = true;
            return;
        }
        if (poll(fds, 2, static_cast<int>(left.count())) < 0)
            return;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            char chunk[4096];
            const ssize_t got = read(fds[i].fd, chunk, sizeof chunk);
            if (got > 0) {
                sinks[i]->append(chunk, static_cast<std::size_t>(got));
            } else {
                fds[i].fd = -1;
                --open;
            }
        }
    }
}

// Runs `command` with its standard input a pipe that stays open and silent,
// so that any read from it would wait until the time limit.
Child runCommand(std::vector<std::string> command, const Options& options = {})
{
    std::vector<char*> argv;
    for (std::string& word : command)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    int inPipe[2], outPipe[2], errPipe[2];
    if (pipe(inPipe) != 0 || pipe(outPipe) != 0 || pipe(errPipe) != 0)
        return {};
    const pid_t child = fork();
    if (child == 0) {
        dup2(inPipe[0], 0);
        dup2(outPipe[1], 1);
        dup2(errPipe[1], 2);
        for (int fd : {inPipe[0], inPipe[1], outPipe[0], outPipe[1], errPipe[0], errPipe[1]})
            close(fd);
        if (options.asNobody && (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)) {
            perror("dropping to uid 65534");
            _exit(126);
        }
        if (options.closeStderr)
            close(2);
        if (options.stderrReaderGone) {
            int gone[2];
            if (pipe(gone) != 0 || dup2(gone[1], 2) != 2)
                _exit(126);
            close(gone[0]);
            close(gone[1]);
        }
        // SIGXFSZ and SIGPIPE take their default actions: ignoring them is the program's own work.
        signal(SIGPIPE, SIG_DFL);
        signal(SIGXFSZ, SIG_DFL);
        for (const auto& [resource, bytes] :
             {std::pair{RLIMIT_FSIZE, options.fileSizeLimit}, std::pair{RLIMIT_AS, options.addressSpaceLimit}}) {
            const rlimit limit{bytes, bytes};
            if (bytes != RLIM_INFINITY && setrlimit(resource, &limit) != 0)
                _exit(126);
        }
        for (const std::string& variable : options.environment)
            putenv(const_cast<char*>(variable.c_str()));
        execvp(argv[0], argv.data());
        perror(argv[0]);
        _exit(127);
    }
    close(inPipe[0]);
    close(outPipe[1]);
    close(errPipe[1]);
    if (options.meanwhile)
        options.meanwhile();
    Child run;
    drain(outPipe[0], errPipe[0], run, std::chrono::steady_clock::now() + options.timeLimit);
    close(outPipe[0]);
    close(errPipe[0]);
    if (run.timedOut)
        kill(child, SIGKILL);
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    close(inPipe[1]);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.peakKiB = usage.ru_maxrss;
    return run;
}

Child runTool(const std::vector<std::string>& args, const Options& options = {})
{
    std::vector<std::string> command = runner();
    command.push_back(options.programPath);
    for (const std::string& arg : args)
        command.push_back(argumentFor(arg));
    return runCommand(command, options);
}

// How a run ended: its status, its one line on standard error, and nothing on standard output.
void expectEnded(const Child& run, int status, const std::string& err)
{
    EXPECT_FALSE(run.timedOut) << run;
    EXPECT_EQ(run.status, status) << run;
    EXPECT_EQ(run.err, err) << run;
    EXPECT_EQ(run.out, "") << run;
}

// A folder of its own for each test, open to uid 65534, removed afterwards.
class Scratch : public testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "quicklist-off-test-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        fs::permissions(dir_, fs::perms(0755));
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    std::string write(const std::string& name, const std::string& bytes) const
    {
        std::ofstream(path(name), std::ios::binary) << bytes;
        return path(name);
    }

    fs::path dir_;
};

std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct stat statOf(const std::string& path)
{
    struct stat info {};
    EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
    return info;
}

// The same file in place: same inode, length and mode.
void expectSameFile(const struct stat& before, const std::string& path)
{
    const struct stat after = statOf(path);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_dev, before.st_dev);
    EXPECT_EQ(after.st_size, before.st_size);
    EXPECT_EQ(after.st_mode, before.st_mode);
}

constexpr const char* kOn = "[Settings]\r\nName=x1\r\nQuickList=1\r\n}\r\nQuickList=1\r\n";
constexpr const char* kOff = "[Settings]\r\nName=x1\r\nQuickList=0\r\n}\r\nQuickList=1\r\n";

using Process = Scratch;

TEST_F(Process, NoArgumentPrintsTheUsageLine)
{
    const Child run = runTool({});
    expectEnded(run, 0, kUsage);
}

TEST_F(Process, WritesOnceThenReportsAlreadyOff)
{
    const std::string file = write("settings.ini", kOn);
    const struct stat before = statOf(file);

    const Child first = runTool({file});
    expectEnded(first, 1, kWritten);
    EXPECT_EQ(readAll(file), kOff);
    expectSameFile(before, file);

    const Child second = runTool({file});
    expectEnded(second, 2, kAlreadyOff);
    EXPECT_EQ(readAll(file), kOff);
    expectSameFile(before, file);
}

struct Outcome {
    const char* what;
    const char* before;
    int status;
    std::string err;
    const char* after;
};

std::ostream& operator<<(std::ostream& out, const Outcome& o) { return out << o.what; }

class ProcessOutcomes : public Scratch, public testing::WithParamInterface<Outcome> {};

TEST_P(ProcessOutcomes, StatusMessageAndBytes)
{
    const Outcome& o = GetParam();
    const std::string file = write("settings.ini", o.before);
    const struct stat before = statOf(file);
    const Child run = runTool({file});
    expectEnded(run, o.status, o.err);
    EXPECT_EQ(readAll(file), o.after);
    expectSameFile(before, file);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ProcessOutcomes,
    testing::Values(
        Outcome{"last line without a line end", "a\r\nQuickList=1", 1, kWritten, "a\r\nQuickList=0"},
        Outcome{"LF-only lines, patched at the real byte", "a\nb\nQuickList=1\nc=1\n", 1, kWritten,
                "a\nb\nQuickList=0\nc=1\n"},
        Outcome{"a Ctrl-Z before the setting", "\x1a\r\nQuickList=1\r\n", 1, kWritten, "\x1a\r\nQuickList=0\r\n"},
        Outcome{"brace before the setting", "{\r\n}\r\nQuickList=1\r\n", 0, kFailed, "{\r\n}\r\nQuickList=1\r\n"},
        Outcome{"no key", "a=1\r\n", 0, kFailed, "a=1\r\n"}, Outcome{"empty file", "", 0, kFailed, ""}),
    byWhat<Outcome>);

TEST_F(Process, OnlyTheFirstArgumentIsUsed)
{
    const std::string first = write("first.ini", kOn);
    const std::string second = write("second.ini", kOn);
    const Child run = runTool({first, second, "--help"});
    expectEnded(run, 1, kWritten);
    EXPECT_EQ(readAll(first), kOff);
    EXPECT_EQ(readAll(second), kOn);
}

TEST_F(Process, LinkToAFileIsFollowedAndStaysALink)
{
    const std::string target = write("settings.ini", kOn);
    const std::string link = path("link.ini");
    fs::create_symlink(target, link);
    const Child run = runTool({link});
    expectEnded(run, 1, kWritten);
    EXPECT_EQ(readAll(target), kOff);
    EXPECT_TRUE(fs::is_symlink(link));
}

// Each way a path can fail to name a settings file: status 0, not a word, at once.
struct Refusal {
    const char* what;
    std::string (*make)(const std::string& dir);
    bool linuxOnly;
};

std::ostream& operator<<(std::ostream& out, const Refusal& r) { return out << r.what; }

class ProcessRefusals : public Scratch, public testing::WithParamInterface<Refusal> {};

TEST_P(ProcessRefusals, EndSilentlyWithStatusZero)
{
    const Refusal& r = GetParam();
    if (r.linuxOnly)
        LINUX_ONLY("a Linux file type");
    const std::string target = r.make(dir_.string());
    const auto entriesBefore = std::distance(fs::directory_iterator(dir_), fs::directory_iterator());
    const Child run = runTool({target});
    expectEnded(run, 0, "");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), entriesBefore)
        << "something was created";
}

INSTANTIATE_TEST_SUITE_P(
    Table, ProcessRefusals,
    testing::Values(Refusal{"missing file", [](const std::string& dir) { return dir + "/missing.ini"; }, false},
                    Refusal{"empty path", [](const std::string&) { return std::string(); }, false},
                    Refusal{"directory", [](const std::string& dir) { return dir; }, false},
                    Refusal{"missing folder", [](const std::string& dir) { return dir + "/no/such.ini"; }, false},
                    Refusal{"FIFO",
                            [](const std::string& dir) {
                                const std::string fifo = dir + "/fifo";
                                EXPECT_EQ(mkfifo(fifo.c_str(), 0666), 0);
                                return fifo;
                            },
                            true},
                    Refusal{"/dev/zero", [](const std::string&) { return std::string("/dev/zero"); }, true},
                    Refusal{"/dev/null", [](const std::string&) { return std::string("/dev/null"); }, true},
                    Refusal{"dangling link",
                            [](const std::string& dir) {
                                fs::create_symlink(dir + "/gone.ini", dir + "/dangling");
                                return dir + "/dangling";
                            },
                            false},
                    Refusal{"loop of links",
                            [](const std::string& dir) {
                                fs::create_symlink(dir + "/b", dir + "/a");
                                fs::create_symlink(dir + "/a", dir + "/b");
                                return dir + "/a";
                            },
                            false}),
    byWhat<Refusal>);

// Root opens any file, so these run as uid 65534, and the program is copied
// where that user can reach it.
struct Permission {
    const char* what;
    fs::perms mode;
    bool writable;
};

std::ostream& operator<<(std::ostream& out, const Permission& p) { return out << p.what; }

class ProcessPermissions : public Scratch, public testing::WithParamInterface<Permission> {};

TEST_P(ProcessPermissions, FileThatCannotBeOpenedForUpdateIsUntouched)
{
    LINUX_ONLY("runs the program as uid 65534");
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to run the program as uid 65534";
    const Permission& p = GetParam();
    const std::string copy = path("quicklist-off");
    fs::copy_file(program(), copy);
    fs::permissions(copy, fs::perms(0755));
    const std::string file = write("settings.ini", kOn);
    fs::permissions(file, p.mode);
    const struct stat before = statOf(file);

    Options options;
    options.asNobody = true;
    options.programPath = copy;
    const Child run = runTool({file}, options);
    expectEnded(run, p.writable ? 1 : 0, p.writable ? kWritten : "");
    EXPECT_EQ(readAll(file), p.writable ? kOff : kOn);
    expectSameFile(before, file);
}

INSTANTIATE_TEST_SUITE_P(Table, ProcessPermissions,
                         testing::Values(Permission{"read-only", fs::perms(0444), false},
                                         Permission{"write-only", fs::perms(0222), false},
                                         Permission{"unreadable", fs::perms(0000), false},
                                         // shows that the unprivileged run works at all
                                         Permission{"writable by all", fs::perms(0666), true}),
                         byWhat<Permission>);

TEST_F(Process, ClosedStandardErrorNeverReachesTheFile)
{
    LINUX_ONLY("closes a POSIX descriptor");
    for (const char* bytes : {kOn, kOff, "}\r\n"}) {
        const std::string file = write("settings.ini", bytes);
        const bool on = bytes == kOn;
        Options options;
        options.closeStderr = true;
        const Child run = runTool({file}, options);
        EXPECT_EQ(run.status, on ? 1 : bytes == kOff ? 2 : 0) << run;
        EXPECT_EQ(readAll(file), on ? kOff : bytes);
    }
}

// A program on PATH, or "" where it is missing.
std::string onPath(const std::string& name)
{
    std::istringstream folders(setting("PATH", "/usr/bin:/bin"));
    for (std::string folder; std::getline(folders, folder, ':');) {
        const std::string candidate = folder + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return "";
}

const std::string& strace()
{
    static const std::string path = onPath("strace");
    return path;
}

// Whether strace can trace here at all: a machine may forbid ptrace.
bool straceTraces()
{
    static const bool traces = runCommand({strace(), "-qq", "-o", "/dev/null", "true"}).status == 0;
    return traces;
}

// The tests that inject faults into the program's system calls, with
// Debian's strace, run on the native program without sanitizers.
#define NEEDS_STRACE()                                                                              \
    LINUX_ONLY("injects faults into the native program's system calls");                            \
    if (strace().empty())                                                                           \
        GTEST_SKIP() << "strace is not installed";                                                  \
    if (kSanitized)                                                                                 \
        GTEST_SKIP() << "the sanitizers make system calls of their own, and LeakSanitizer refuses " \
                        "to run under ptrace";                                                      \
    if (!straceTraces())                                                                            \
    GTEST_SKIP() << "strace can't trace on this machine (ptrace refused)"

// Runs the program on `file` under strace, with `fault` injected into
// `call`: runWithFaults("read", "error=EIO:when=2", file).
Child runWithFaults(const std::string& call, const std::string& fault, const std::string& file,
                    const Options& options = {})
{
    return runCommand({strace(), "-qq", "-o", "/dev/null", "-e", "trace=" + call, "-e", "inject=" + call + ":" + fault,
                       program(), file},
                      options);
}

// One system call of a run, by name and by its ordinal among the calls of
// that name (strace's when=).
struct Call {
    std::string name;
    int occurrence;
    bool writesTheByte;  // the "0" into the settings file
    bool writesTheLine;  // to standard error
};

std::ostream& operator<<(std::ostream& out, const Call& call) { return out << call.name << " #" << call.occurrence; }

// The system calls that a run on `file` makes from the stat of the file to its end, as strace saw them.
std::vector<Call> callsFromTheStat(const std::string& file, const std::string& log)
{
    const Child run = runCommand({strace(), "-qq", "-o", log, program(), file});
    EXPECT_FALSE(run.timedOut) << run;
    std::ifstream lines(log);
    std::map<std::string, int> seen;
    std::vector<Call> calls;
    for (std::string line; std::getline(lines, line);) {
        const std::size_t paren = line.find('(');
        const std::string name = line.substr(0, paren);
        if (paren == std::string::npos || name.empty() ||
            name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_") != std::string::npos ||
            name == "exit_group")
            continue;
        ++seen[name];
        if (calls.empty() && line.find('"' + file + '"') == std::string::npos)
            continue;
        const bool writes = name.find("write") != std::string::npos;
        const bool toStandardError = line.compare(paren, 3, "(2,") == 0;
        calls.push_back({name, seen[name], writes && !toStandardError && line.find("\"0\", 1") != std::string::npos,
                         writes && toStandardError});
    }
    return calls;
}

// Every system call from the stat of the settings file to the end of the
// run, refused in turn with each errno: whatever fails, the run ends in
// time, changes no byte but the target, and its status and line tell the
// truth about the file.
TEST_F(Process, FaultSweepNeverLiesAboutTheFile)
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
                if (call.name == "futex") {
                    // The C library aborts on a futex error that no kernel gives for a
                    // wake-up (the stream's one-time set-up, before the first read).
                    EXPECT_TRUE(after == f.before) << "changed";
                    continue;
                }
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
TEST_F(Process, PathSwappedBeforeTheOpenIsRefused)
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
        int open = 0;
        for (const Call& call : callsFromTheStat(file, path("trace.log")))
            if (call.name == "openat" && open == 0)
                open = call.occurrence;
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
TEST_F(Process, SettingsFileNeverBecomesStandardError)
{
    NEEDS_STRACE();
    const std::string file = write("settings.ini", kOn);
    Options options;
    options.closeStderr = true;
    const Child run = runWithFaults("openat", "error=ENOENT:when=1", file, options);
    EXPECT_EQ(run.status, 0) << run;
    EXPECT_EQ(readAll(file), kOn);
}

// The system refuses the write of the "0", past a file-size limit that would
// raise SIGXFSZ: reported as a failure, not a success, and not killed.
TEST_F(Process, RefusedWriteIsAFailure)
{
    LINUX_ONLY("limits the file size with setrlimit");
    const std::string bytes = std::string(64 * 1024, 'x') + "\r\nQuickList=1\r\n";
    for (const rlim_t limit : {rlim_t{4096}, rlim_t{0}}) {
        const std::string file = write("settings.ini", bytes);
        Options options;
        options.fileSizeLimit = limit;
        const Child run = runTool({file}, options);
        expectEnded(run, 0, kFailed);
        EXPECT_EQ(readAll(file), bytes) << "limit " << limit;
    }
}

// A caller that stopped reading standard error (`| head -0`, a closed
// log pipe) gets the status of what was done, not a death by SIGPIPE.
TEST_F(Process, StandardErrorWithoutAReaderStillGivesTheStatus)
{
    LINUX_ONLY("a POSIX pipe and signal");
    const std::string file = write("settings.ini", kOn);
    Options options;
    options.stderrReaderGone = true;
    const Child run = runTool({file}, options);
    expectEnded(run, 1, "");
    EXPECT_EQ(readAll(file), kOff);
}

// However little memory the run has, with standard error closed, nothing
// but the "0" ever reaches the settings file: not a runtime's last words.
TEST_F(Process, TightMemoryNeverWritesIntoTheFile)
{
    LINUX_ONLY("limits the address space with setrlimit");
    if (kSanitized)
        GTEST_SKIP() << "the sanitizers reserve terabytes of address space";
    bool switchedAtSome = false;
    for (rlim_t kib = 256; kib <= 4096; kib += 64) {
        const std::string file = write("settings.ini", kOn);
        Options options;
        options.closeStderr = true;
        options.addressSpaceLimit = kib * 1024;
        const Child run = runTool({file}, options);
        const std::string after = readAll(file);
        EXPECT_TRUE(after == kOn || after == kOff) << kib << " KiB: " << testing::PrintToString(after);
        if (run.status == 1 || run.status == 0) {
            EXPECT_EQ(after, run.status == 1 ? kOff : kOn) << kib << " KiB: " << run;
        }
        switchedAtSome = switchedAtSome || (run.status == 1 && after == kOff);
    }
    EXPECT_TRUE(switchedAtSome) << "no limit let the program run at all";
}

// The setting just past 4 GiB, behind one line of NUL bytes that long: a
// sparse file, so it costs no disk. An offset kept in 32 bits would wrap, and
// a scan that held its line would need 4 GiB.
TEST_F(Process, PatchesPastFourGiBBehindOneHugeLine)
{
    // tmpfs reads a hole at memory speed, a disk file system several times slower.
    const fs::path folder = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : dir_;
    const std::string file = (folder / ("quicklist-off-huge-" + std::to_string(getpid()) + ".ini")).string();
    struct Remove {
        std::string path;
        ~Remove() { std::remove(path.c_str()); }
    } removeAfterwards{file};
    const std::int64_t lineLength = (std::int64_t(4) << 30) + 7;
    const std::string tail = "QuickList=1\r\n";
    {
        const int fd = open(file.c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(pwrite(fd, tail.data(), tail.size(), lineLength), static_cast<ssize_t>(tail.size()));
        close(fd);
    }
    Options options;
    options.timeLimit = std::chrono::seconds(600);  // Wine's memchr goes byte by byte through the 4 GiB
    const Child run = runTool({file}, options);
    expectEnded(run, 1, kWritten);
    if (!windowsExe() && !kSanitized) {
        EXPECT_LT(run.peakKiB, 8 * 1024) << "peak resident memory in KiB";
    }

    std::ifstream in(file, std::ios::binary);
    in.seekg(lineLength + 8);
    std::string around(3, '\0');
    in.read(around.data(), 3);
    EXPECT_EQ(around, "t=0");
    EXPECT_EQ(fs::file_size(file), static_cast<std::uintmax_t>(lineLength) + tail.size());
}

// Windows device names and a folder: nothing to read, so nothing waits.
struct Device {
    const char* what;
    const char* path;  // empty: the test's own folder
};

std::ostream& operator<<(std::ostream& out, const Device& d) { return out << d.what; }

class WindowsRefusals : public Scratch, public testing::WithParamInterface<Device> {};

TEST_P(WindowsRefusals, EndSilentlyWithoutWaitingForInput)
{
    WINDOWS_ONLY("a Windows device name");
    const Device& d = GetParam();
    const Child run = runTool({*d.path ? d.path : dir_.string()});
    expectEnded(run, 0, "");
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

// Names that Windows reads as a device in any folder, with any extension:
// even where such a file exists, it is not taken for the settings file.
TEST_F(Process, DeviceNamesInAFolderAreNotOpened)
{
    WINDOWS_ONLY("Windows device names");
    for (const char* name : {"con.ini", "AUX", "lpt1.log", "NUL .txt", "CONIN$.ini"}) {
        const std::string file = write(name, kOn);
        const Child run = runTool({file});
        expectEnded(run, 0, "");
        EXPECT_EQ(readAll(file), kOn) << name;
    }
}

// The \\?\ form, which names a path exactly as it stands and is the way past
// 260 characters on a Windows without the long-path setting.
TEST_F(Process, VerbatimPathIsOpened)
{
    WINDOWS_ONLY("a Windows path form");
    const std::string file = write("settings.ini", kOn);
    const Child run = runTool({"\\\\?\\" + argumentFor(file)});
    expectEnded(run, 1, kWritten);
    EXPECT_EQ(readAll(file), kOff);
}

// Wine has no 260-character limit, so what shows that a long path would open
// on a Windows without the long-path setting is the path the exe hands to
// CreateFileW, which Wine's file trace prints: the \\?\ form from 260
// characters on, the path as given below that.
TEST_F(Process, LongPathIsOpenedThroughItsVerbatimForm)
{
    WINDOWS_ONLY("reads Wine's trace of CreateFileW");
    const std::string longFolder = std::string(150, 'a') + "/" + std::string(150, 'b');
    fs::create_directories(dir_ / longFolder);
    for (const std::string& name : {std::string("settings.ini"), longFolder + "/settings.ini"}) {
        const std::string file = write(name, kOn);
        const bool isLong = argumentFor(file).size() >= 260;
        // wine-env quiets Wine; env, after it, turns the file trace back on.
        std::vector<std::string> command = runner();
        command.insert(command.begin() + 1, {"env", "WINEDEBUG=trace+file"});
        command.push_back(program());
        command.push_back(argumentFor(file));
        const Child run = runCommand(command);
        EXPECT_EQ(run.status, 1) << name;
        EXPECT_EQ(readAll(file), kOff) << name;
        std::string opened;  // the path of the CreateFileW call that opened the settings file, as traced
        std::istringstream trace(run.err);
        for (std::string line; std::getline(trace, line);)
            if (line.find("CreateFileW L\"") != std::string::npos &&
                line.find(dir_.filename().string()) != std::string::npos)  // Wine cuts long paths short
                opened = line.substr(line.find("L\"") + 2);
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

class WindowsCodePages : public Scratch, public testing::WithParamInterface<CodePage> {};

TEST_P(WindowsCodePages, PathReachesTheFileWhateverTheCodePage)
{
    WINDOWS_ONLY("runs the exe in an ANSI code page");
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

// Folders that users and installers really have.
struct Place {
    const char* what;
    const char* folder;
};

std::ostream& operator<<(std::ostream& out, const Place& p) { return out << p.what; }

class WindowsPlaces : public Scratch, public testing::WithParamInterface<Place> {};

TEST_P(WindowsPlaces, FindsAndSwitchesTheFile)
{
    const Place& p = GetParam();
    fs::create_directories(dir_ / p.folder);
    const std::string file = write(std::string(p.folder) + "/settings.ini", kOn);
    const Child run = runTool({file});
    expectEnded(run, 1, kWritten);
    EXPECT_EQ(readAll(file), kOff);
}

INSTANTIATE_TEST_SUITE_P(
    Table, WindowsPlaces,
    testing::Values(Place{"spaces", "Program Data/My Settings"},
                    Place{"Cyrillic", "\xd0\x9d\xd0\xb0\xd1\x81\xd1\x82\xd1\x80\xd0\xbe\xd0\xb9\xd0\xba\xd0\xb8"},
                    Place{"CJK", "\xe8\xa8\xad\xe5\xae\x9a/\xe3\x83\xa6\xe3\x83\xbc\xe3\x82\xb6\xe3\x83\xbc"},
                    // six folders of 50 characters: past the 260 of MAX_PATH
                    Place{"longer than 260 characters", "a_folder_name_that_is_fifty_characters_long_000001/"
                                                        "a_folder_name_that_is_fifty_characters_long_000002/"
                                                        "a_folder_name_that_is_fifty_characters_long_000003/"
                                                        "a_folder_name_that_is_fifty_characters_long_000004/"
                                                        "a_folder_name_that_is_fifty_characters_long_000005/"
                                                        "a_folder_name_that_is_fifty_characters_long_000006"}),
    byWhat<Place>);

// The batch recipe of the integration guide, run by cmd.exe as an installer
// would: it branches on ERRORLEVEL and says "changed", "already fine" or "failed".
TEST_F(Process, BatchRecipeBranchesOnErrorlevel)
{
    WINDOWS_ONLY("runs cmd.exe");
    fs::copy_file(program(), path("quicklist-off.exe"));
    fs::copy_file(QUICKLIST_OFF_SOURCE_DIR "/examples/integration/switch-off.bat", path("switch-off.bat"));
    const std::string file = write("settings.ini", kOn);
    const auto runBatch = [&](const std::string& settings) {
        std::vector<std::string> command = runner();
        for (const std::string& word :
             {std::string("cmd"), std::string("/c"), argumentFor(path("switch-off.bat")), argumentFor(settings)})
            command.push_back(word);
        return runCommand(command);
    };

    const Child first = runBatch(file);
    EXPECT_EQ(first.status, 0) << first;
    EXPECT_EQ(first.out, "changed\r\n");
    EXPECT_EQ(first.err, kWritten);
    EXPECT_EQ(readAll(file), kOff);

    const Child second = runBatch(file);
    EXPECT_EQ(second.status, 0) << second;
    EXPECT_EQ(second.out, "already fine\r\n");
    EXPECT_EQ(second.err, kAlreadyOff);

    const Child missing = runBatch(path("missing.ini"));
    EXPECT_EQ(missing.status, 1) << missing;
    EXPECT_EQ(missing.out, "failed: QuickList is not switched off in " + argumentFor(path("missing.ini")) + "\r\n");
    EXPECT_EQ(missing.err, "");
}

}  // namespace
