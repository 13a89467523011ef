/*
 * Starts programs as child processes and gathers their exit status, output and peak memory for
 * tests to judge. runCommand does this work: it forks, arranges the child's surroundings from
 * Options, calls the test's meanwhile callback and drains both pipes until they close or time runs
 * out; runTool, runWithFaults and runWhileHeldOpen build command lines for it. A callback learns
 * how far a traced run has come from the trace file beside the settings file, which runWithFaults
 * names and the waiting functions poll. callsFromTheStat makes an earlier run to number the system
 * calls, so that a later one can be held at a chosen call. The remaining helpers make, rewrite,
 * lock, re-point and compare the files that the runs work on.
 */
#include "harness.h"

#include "built_in_settings.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <thread>
#include <utility>

// The environment wins over the built-in table, and the table over the fallback. An empty value
// counts as unset in both, so exporting a variable as empty doesn't hide its built-in value.
std::string setting(const char* name, const char* fallback)
{
    if (const char* value = std::getenv(name); value && *value)
        return value;
    for (const auto& [builtIn, value] : kBuiltInSettings)
        if (std::strcmp(builtIn, name) == 0 && *value)
            return value;
    return fallback;
}

const std::string& program()
{
    // Looked up at the first call and kept, so a change of the environment after that has no
    // effect.
    static const std::string path = setting("QUICKLIST_OFF_PROGRAM");
    return path;
}

const std::string& checkProgram()
{
    static const std::string path = setting("QUICKLIST_CHECK_PROGRAM");
    return path;
}

namespace {

// Splits at white space alone, with no quoting: a path with a space in it becomes two words. Empty
// text gives no words, and runTool then starts the program directly.
std::vector<std::string> wordsOf(const std::string& text)
{
    std::istringstream words(text);
    return {std::istream_iterator<std::string>(words), std::istream_iterator<std::string>()};
}

}  // namespace

std::vector<std::string> runner() { return wordsOf(setting("QUICKLIST_OFF_RUNNER")); }

std::vector<std::string> nobodysRunner() { return wordsOf(setting("QUICKLIST_OFF_NOBODY_RUNNER")); }

bool windowsExe()
{
    const std::string& path = program();
    return path.size() > 4 && path.compare(path.size() - 4, 4, ".exe") == 0;
}

std::string line(const char* text) { return std::string(text) + (windowsExe() ? "\r\n" : "\n"); }

// These strings are built during static initialization, and line() asks windowsExe() for the line
// end, so the program's path is settled by then. Another source file's static initializers must
// not use them, as the order between files is not fixed.
const std::string kUsage = line("BOY, you be givin me a file path ya hear?");
const std::string kWritten = line("[ZEV]Written");
const std::string kAlreadyOff = line("[ZEV]AlreadyOff");
const std::string kFailed = line("[ZEV]Failed");
const std::string kCheckUsage = line("usage: quicklist-check SETTINGS-FILE");
const std::string kSaidOn = line("[ZEV]On");
const std::string kCheckNoSuchFile = line("[ZEV]Failed: no such file");
const std::string kCheckAccessDenied = line("[ZEV]Failed: access denied: this account may not read the file");
const std::string kCheckFolderDenied =
    line("[ZEV]Failed: access denied: this account may not look into a folder on the way");
const std::string kCheckNotAFile = line("[ZEV]Failed: not a file: a folder, a device or a pipe");
const std::string kCheckUnusablePath =
    line("[ZEV]Failed: the path names no file: malformed, too long, or a loop of links");
const std::string kCheckHeld = line("[ZEV]Failed: another program holds the file and lets no one read it");
const std::string kCheckNotOpened = line("[ZEV]Failed: the file could not be opened");
const std::string kCheckNoSettingLine = line("[ZEV]Failed: no QuickList line before the first line holding }");
const std::string kCheckNeitherDigit = line("[ZEV]Failed: the QuickList line holds neither 1 nor 0");
const std::string kCheckReadError = line("[ZEV]Failed: the file could not be read: a disk or network error");
const std::string kCheckChanged = line("[ZEV]Failed: another process changed the file during the look");

// Wine shows the Unix root as drive Z:, so "/tmp/a/settings.ini" becomes "Z:\tmp\a\settings.ini".
// Relative and empty paths pass unchanged, as does every path when the program is no .exe.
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

// PrintToString escapes control characters, so a failure that is only "\r\n" against "\n" shows in
// the message.
std::ostream& operator<<(std::ostream& out, const Child& run)
{
    return out << "status " << run.status << (run.timedOut ? " (killed after the time limit)" : "") << ", stdout "
               << testing::PrintToString(run.out) << ", stderr " << testing::PrintToString(run.err);
}

namespace {

// Reads both pipes until they close or the time limit passes.
void drain(int outFd, int errFd, Child& run, std::chrono::steady_clock::time_point deadline)
{
    pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    std::string* sinks[2] = {&run.out, &run.err};
    int open = 2;
    while (open > 0) {
        // Worked out anew on each round, so that a child that keeps printing can't stretch the
        // limit. The cast cuts off fractions: less than a millisecond left counts as none.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            run.timedOut = true;
            return;
        }
        if (poll(fds, 2, static_cast<int>(left.count())) < 0)
            return;
        // Any event leads to a read, a hang-up too: what is still in the pipe comes out first, and
        // then read returns 0.
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            char chunk[4096];
            const ssize_t got = read(fds[i].fd, chunk, sizeof chunk);
            if (got > 0) {
                sinks[i]->append(chunk, static_cast<std::size_t>(got));
            } else {
                // poll skips a negative descriptor and reports no events for it, so the closed
                // pipe doesn't wake the loop again while the other is still open.
                fds[i].fd = -1;
                --open;
            }
        }
    }
}

}  // namespace

Child runCommand(std::vector<std::string> command, const Options& options)
{
    std::vector<char*> argv;
    // execvp wants writable pointers, hence the command taken by value. They point into its
    // strings, which must not change from here on.
    for (std::string& word : command)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    int inPipe[2], outPipe[2], errPipe[2];
    // Close-on-exec, so that runs started at once from several threads never
    // hold each other's pipes open.
    if (pipe2(inPipe, O_CLOEXEC) != 0 || pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0)
        return {};
    const pid_t child = fork();
    if (child == 0) {
        // dup2's copies don't carry the close-on-exec flag, so these three outlive the exec while
        // the pipes' own descriptors go.
        dup2(inPipe[0], 0);
        dup2(outPipe[1], 1);
        dup2(errPipe[1], 2);
        for (int fd : {inPipe[0], inPipe[1], outPipe[0], outPipe[1], errPipe[0], errPipe[1]})
            close(fd);
        // The user id goes last: once it is given up, the process may no longer change its groups.
        // Exit status 126 marks a failed preparation, here and below.
        if (options.asNobody && (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)) {
            perror("dropping to uid 65534");
            _exit(126);
        }
        // After the dup2 calls, which would fill a closed standard descriptor again.
        if (options.closedDescriptor >= 0)
            close(options.closedDescriptor);
        // Both the signal mask and a pending signal survive exec. Raised while blocked, the signal
        // stays pending, and the program starts with it waiting.
        if (options.blockedSignal != 0) {
            sigset_t blocked;
            sigemptyset(&blocked);
            sigaddset(&blocked, options.blockedSignal);
            if (sigprocmask(SIG_BLOCK, &blocked, nullptr) != 0 ||
                (options.blockedSignalPending && raise(options.blockedSignal) != 0))
                _exit(126);
        }
        if (!options.stderrAppendsTo.empty()) {
            // The file must exist already, as there is no O_CREAT, and is opened with the rights
            // of the user switched to above. From here on nothing reaches run.err, since
            // descriptor 2 no longer leads to the pipe.
            const int log = open(options.stderrAppendsTo.c_str(), O_WRONLY | O_APPEND);
            if (log < 0 || dup2(log, 2) != 2)
                _exit(126);
            close(log);
        }
        if (options.stderrReaderGone) {
            int gone[2];
            if (pipe(gone) != 0 || dup2(gone[1], 2) != 2)
                _exit(126);
            // With both of these closed, descriptor 2 is the write end of a pipe without a reader,
            // and a write to it fails with EPIPE or raises SIGPIPE.
            close(gone[0]);
            close(gone[1]);
        }
        // SIGXFSZ and SIGPIPE take their default actions: ignoring them is the program's own work.
        signal(SIGPIPE, SIG_DFL);
        signal(SIGXFSZ, SIG_DFL);
        for (const auto& [resource, bytes] :
             {std::pair{RLIMIT_FSIZE, options.fileSizeLimit}, std::pair{RLIMIT_AS, options.addressSpaceLimit}}) {
            // Sets the soft and the hard limit alike. RLIM_INFINITY means that the inherited limit
            // is left alone.
            const rlimit limit{bytes, bytes};
            if (bytes != RLIM_INFINITY && setrlimit(resource, &limit) != 0)
                _exit(126);
        }
        // Comes after the log is opened and before the gate is looked for: a relative log path
        // counts from the old folder, a relative gate or program path from the new one.
        if (!options.workingDirectory.empty() && chdir(options.workingDirectory.c_str()) != 0)
            _exit(126);
        // Lets children that were forked one after another start almost together, once the gate
        // file appears. The loop has no limit of its own; if the file never comes, the parent's
        // time limit ends the child.
        while (!options.startGate.empty() && access(options.startGate.c_str(), F_OK) != 0)
            usleep(200);
        // putenv keeps the pointer, not a copy; the strings live in the child's memory until the
        // exec. Set after the fork, they leave the parent's environment alone, and a PATH among
        // them already guides execvp's search.
        for (const std::string& variable : options.environment)
            putenv(const_cast<char*>(variable.c_str()));
        // Returns only on failure, which is reported as status 127, as a shell does.
        execvp(argv[0], argv.data());
        perror(argv[0]);
        _exit(127);
    }
    // The parent must give up its write ends, or drain would never see the pipes end.
    close(inPipe[0]);
    close(outPipe[1]);
    close(errPipe[1]);
    // Runs before any output is drained and before the time limit starts to count. A callback must
    // therefore end by itself, and a child that fills a pipe meanwhile blocks until it does.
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
    // Unlike getrusage for all children, this gives the peak of this child and the descendants it
    // waited for, so earlier runs don't blur the figure.
    wait4(child, &status, 0, &usage);
    // Kept open until the child has ended, so that a program reading standard input would wait
    // instead of meeting its end.
    close(inPipe[1]);
    // A child ended by a signal has status -1, which no exit status can equal.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.peakKiB = usage.ru_maxrss;
    return run;
}

Options checking(Options options)
{
    options.programPath = checkProgram();
    return options;
}

void keepPrinted(const std::string& source, const std::string& text)
{
    // The set remembers which tests have a file from this process: the first text of a test
    // truncates its file, later ones append. It has no lock, so calls must come from one thread at
    // a time.
    static const std::string folder = setting("QUICKLIST_OFF_PRINTED_FOLDER");
    static std::set<std::string> begun;
    if (folder.empty())
        return;
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = test ? std::string(test->test_suite_name()) + "." + test->name() : "outside a test";
    // Names of parameterized tests contain slashes, as in "Table/PosixFileSystems", which would
    // otherwise be taken for folders.
    std::replace(name.begin(), name.end(), '/', '_');
    std::ofstream kept(folder + "/" + name + ".txt", begun.insert(name).second ? std::ios::trunc : std::ios::app);
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        line.erase(std::remove(line.begin(), line.end(), '\r'), line.end());
        kept << source << '\t' << line << '\n';
    }
}

Child runTool(const std::vector<std::string>& args, const Options& options)
{
    // Wine runs an account only in a prefix of that account's own.
    std::vector<std::string> command = options.asNobody && windowsExe() ? nobodysRunner() : runner();
    command.push_back(options.programPath);
    for (const std::string& arg : args)
        command.push_back(argumentFor(arg));
    const Child run = runCommand(command, options);
    // A program's one line, with the status it came with.
    const std::size_t end = run.err.find('\n');
    // Kept only if the first newline is also the last character: "[ZEV]Written\n" has it at index
    // 12 of 13 characters. The test for empty text is needed, since both sides would then be npos
    // and compare equal.
    if (run.status >= 0 && !run.err.empty() && end == run.err.size() - 1)
        keepPrinted(fs::path(options.programPath).stem().string(),
                    "status " + std::to_string(run.status) + ": " + run.err);
    return run;
}

Child runWhileHeldOpen(const std::string& file, int milliseconds, const Options& options, bool exclusive)
{
    const std::string marker = file + ".held";
    std::vector<std::string> command = runner();
    for (const std::string& word :
         {setting("QUICKLIST_OFF_HOLD_OPEN"), argumentFor(file), std::to_string(milliseconds), argumentFor(marker)})
        command.push_back(word);
    if (exclusive)
        command.emplace_back("exclusive");
    Child holder;
    // The holder runs on a thread of its own because runCommand returns only when its child ends.
    // Nothing may read `holder` before the join.
    std::thread holding([&] { holder = runCommand(command); });
    // Waits at most 200 times 50 ms, 10 seconds, for the marker file.
    for (int waited = 0; waited < 200 && !fs::exists(marker); ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // A failure here must not leave the function: destroying a thread that has not been joined
    // ends the whole test process.
    EXPECT_TRUE(fs::exists(marker)) << "the fixture never held the file";
    const Child run = runTool({file}, options);
    holding.join();
    EXPECT_EQ(holder.status, 0) << holder;
    fs::remove(marker);
    return run;
}

void expectEnded(const Child& run, int status, const std::string& err)
{
    expectExited(run, status);
    EXPECT_EQ(run.err, err) << run;
}

void expectExited(const Child& run, int status)
{
    EXPECT_FALSE(run.timedOut) << run;
    EXPECT_EQ(run.status, status) << run;
    EXPECT_EQ(run.out, "") << run;
}

std::string onPath(const std::string& name)
{
    // An unset or empty PATH falls back to the two usual folders. The first match in order wins,
    // and "" means that there is none.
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

bool straceTraces()
{
    // Tries a real trace, because strace may be installed where the kernel forbids tracing. With
    // no strace at all the command's name is empty, the exec fails with 127, and the answer is
    // false too.
    static const bool traces = runCommand({strace(), "-qq", "-o", "/dev/null", "true"}).status == 0;
    return traces;
}

namespace {

// strace running the program on `file`, with these options and the faults
// injected, its trace going to `log`.
std::vector<std::string> underStrace(const std::string& log, std::vector<std::string> options,
                                     const std::vector<Fault>& faults, const std::string& file,
                                     const std::string& programPath)
{
    // The trace goes to a file so that run.err holds the program's own words alone. strace's
    // options must come before the program, since whatever follows that is passed on to it. A
    // fault of "flock" and "signal=SIGSTOP:when=2" becomes "inject=flock:signal=SIGSTOP:when=2".
    std::vector<std::string> command = {strace(), "-qq", "-o", log};
    for (const Fault& fault : faults)
        options.insert(options.end(), {"-e", "inject=" + fault.call + ":" + fault.how});
    command.insert(command.end(), options.begin(), options.end());
    command.insert(command.end(), {programPath, file});
    return command;
}

}  // namespace

std::string heldTrace(const std::string& file) { return file + ".trace"; }

Child runWithFaults(const std::vector<Fault>& faults, const std::string& file, const Options& options)
{
    std::remove(heldTrace(file).c_str());  // so that a waiter never reads an earlier run's
    // Only the calls with faults are traced, joined with commas, as "trace=openat" for a single
    // one. waitUntilEntered relies on this when it takes the number of lines for the number of
    // calls.
    std::string traced = "trace=";
    for (const Fault& fault : faults)
        traced += (&fault == faults.data() ? "" : ",") + fault.call;
    return runCommand(underStrace(heldTrace(file), {"-e", traced}, faults, file, options.programPath), options);
}

void waitUntilHeld(const std::string& file)
{
    // strace writes a delayed call's line, marked so, as the delay begins.
    if (!waitFor([&] { return readAll(heldTrace(file)).find("(DELAYED)") != std::string::npos; },
                 std::chrono::steady_clock::now() + std::chrono::seconds(20)))
        ADD_FAILURE() << "the run never reached the held call";
}

void waitUntilEntered(const std::string& file, int call)
{
    // strace writes a call's name and arguments as it enters it, and its
    // result and line end only once the call returns: the earlier calls'
    // lines are then whole, and the last one names the file (a path, which
    // strace shows in full).
    const std::string shown = '"' + file + '"';
    const auto entered = [&] {
        const std::string trace = readAll(heldTrace(file));
        const std::size_t end = trace.rfind('\n');
        const std::string last = trace.substr(end == std::string::npos ? 0 : end + 1);
        // For call 3 the trace must hold two line ends and, after them, an unfinished line with
        // the path in quotes.
        return std::count(trace.begin(), trace.end(), '\n') == call - 1 && last.find(shown) != std::string::npos;
    };
    if (!waitFor(entered, std::chrono::steady_clock::now() + std::chrono::seconds(20)))
        ADD_FAILURE() << "the run never reached the delayed call on " << file;
}

// Compares the text of each descriptor's link in /proc with the path, so the path must be absolute
// and lead through no links. Ask before the file is deleted or renamed over, as the link's text
// changes then.
std::vector<pid_t> processesHolding(const fs::path& file)
{
    std::vector<pid_t> holders;
    std::error_code ignored;
    for (const fs::directory_entry& process : fs::directory_iterator("/proc", ignored)) {
        for (const fs::directory_entry& fd : fs::directory_iterator(process.path() / "fd", ignored))
            if (fs::read_symlink(fd.path(), ignored) == file) {
                holders.push_back(static_cast<pid_t>(std::atoi(process.path().filename().c_str())));
                // One entry is enough for a process that has the file open several times.
                break;
            }
    }
    return holders;
}

std::vector<pid_t> programsHolding(const fs::path& file)
{
    std::vector<pid_t> programs;
    for (const pid_t process : processesHolding(file)) {
        std::error_code ignored;
        // Leaves out strace and the test process itself, which may hold the file for its lock, so
        // that a SIGCONT goes to the program alone. The exe link is a resolved path, and program()
        // must be given in that form to match.
        if (fs::read_symlink("/proc/" + std::to_string(process) + "/exe", ignored) == fs::path(program()))
            programs.push_back(process);
    }
    return programs;
}

long long bytesReadBy(pid_t process)
{
    std::ifstream io("/proc/" + std::to_string(process) + "/io");
    // The file is made of pairs such as "rchar: 4096". That count covers what read calls returned,
    // from the cache too, but not bytes reached through a mapping. A process that is gone gives
    // -1.
    for (std::string name; io >> name;) {
        long long value = 0;
        io >> value;
        if (name == "rchar:")
            return value;
    }
    return -1;
}

std::ostream& operator<<(std::ostream& out, const Call& call) { return out << call.name << " #" << call.occurrence; }

std::vector<Call> callsFromTheStat(const std::string& file, const std::string& log, const std::vector<Fault>& faults,
                                   const std::string& programPath)
{
    // A complete run, which may switch the file: callers that need it on must write it again
    // before the next run.
    const Child run = runCommand(underStrace(log, {}, faults, file, programPath));
    EXPECT_FALSE(run.timedOut) << run;
    std::ifstream lines(log);
    std::map<std::string, int> seen;
    std::vector<Call> calls;
    bool opened = false;
    bool stored = false;
    for (std::string line; std::getline(lines, line);) {
        const std::size_t paren = line.find('(');
        const std::string name = line.substr(0, paren);
        // Passes over lines that are no calls, such as "--- SIGSTOP ... ---", whose text before a
        // parenthesis is no plain lower-case name.
        if (paren == std::string::npos || name.empty() ||
            name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_") != std::string::npos ||
            name == "exit_group")
            continue;
        // Counted from the start of the process, before the skip below, because strace's "when="
        // counts that way too. If three openat calls came before the file is first named, the next
        // one is number 4.
        ++seen[name];
        if (calls.empty() && line.find('"' + file + '"') == std::string::npos)
            continue;
        const bool writes = name.find("write") != std::string::npos;
        const bool toStandardError = line.compare(paren, 3, "(2,") == 0;
        // Reads made before the file is first named don't count, as the loop has skipped them by
        // now.
        opened = opened || name == "read";
        // The signal mask that the store's guard unblocks is put back right
        // after the store; where there is no mapping, the byte is written.
        stored = stored || line.rfind("rt_sigprocmask(SIG_SETMASK", 0) == 0;
        calls.push_back({name, seen[name], opened, stored, writes && toStandardError});
        // Set after the call is recorded: pwrite64 itself still counts as before the store, while
        // the rt_sigprocmask above, which follows a store, counts as after it.
        stored = stored || name == "pwrite64";
    }
    return calls;
}

void Scratch::SetUp()
{
    std::string pattern = (fs::temp_directory_path() / "quicklist-off-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    // mkdtemp makes the folder for its owner alone; runs as another user must be able to enter it.
    fs::permissions(dir_, fs::perms(0755));
}

// Whatever is mounted inside must be unmounted first, as FileSystems::TearDown does by dropping
// its mount before it calls this.
void Scratch::TearDown()
{
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
}

std::string Scratch::write(const std::string& name, const std::string& bytes) const
{
    std::ofstream(path(name), std::ios::binary) << bytes;
    return path(name);
}

// The stretch between head and tail is a hole that reads as zero bytes and takes up no blocks.
// With an empty head, `at` 1 GiB and a tail of 14 bytes, the file's size is 1073741838.
void writeSparse(const std::string& file, const std::string& head, off_t at, const std::string& tail)
{
    const int fd = open(file.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
    ASSERT_GE(fd, 0) << file;
    EXPECT_EQ(pwrite(fd, head.data(), head.size(), 0), static_cast<ssize_t>(head.size()));
    EXPECT_EQ(pwrite(fd, tail.data(), tail.size(), at), static_cast<ssize_t>(tail.size()));
    close(fd);
}

bool rewriteInPlace(const std::string& file, const std::string& bytes)
{
    const int fd = open(file.c_str(), O_WRONLY);
    if (fd < 0)
        return false;
    // The file keeps its inode, so a program that has it open meets the new bytes, and may find it
    // empty between the two calls.
    const bool rewritten =
        ftruncate(fd, 0) == 0 && pwrite(fd, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size());
    return close(fd) == 0 && rewritten;
}

void repoint(const fs::path& link, const fs::path& target)
{
    fs::path fresh = link;
    fresh += ".new";
    // The new link is made under another name and renamed into place, so the path leads to the old
    // or the new target at every moment and is never missing. It also works where no link exists
    // yet.
    fs::create_symlink(target, fresh);
    fs::rename(fresh, link);
}

int lockHeldElsewhere(const std::string& file)
{
    // flock's lock belongs to this opening of the file, so it shuts out another opening, and
    // closing the descriptor lets it go. Without O_CLOEXEC a child started meanwhile would inherit
    // the descriptor and keep the lock after that close.
    const int holder = open(file.c_str(), O_RDWR | O_CLOEXEC);
    EXPECT_GE(holder, 0);
    EXPECT_EQ(flock(holder, LOCK_EX), 0);
    return holder;
}

bool waitFor(const std::function<bool()>& condition, std::chrono::steady_clock::time_point deadline)
{
    for (;;) {
        // Tested before the clock, so the condition gets at least one look even when the deadline
        // has passed.
        if (condition())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

std::string readAll(const std::string& path)
{
    // A file that is missing or can't be opened reads as empty, which lets waiters poll a trace
    // before strace has made it.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct stat statOf(const std::string& path)
{
    struct stat info {};
    // lstat looks at a link itself, not at its target. On failure the test is marked failed and
    // the caller gets a zeroed struct.
    EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
    return info;
}

void expectSameFile(const struct stat& before, const std::string& path)
{
    const struct stat after = statOf(path);
    // Inode and device together show that the file was not replaced by another; its times are not
    // compared.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_dev, before.st_dev);
    EXPECT_EQ(after.st_size, before.st_size);
    EXPECT_EQ(after.st_mode, before.st_mode);
}

int firstCallFromTheStat(const std::string& name, const std::string& file, const std::string& log,
                         const std::string& programPath)
{
    for (const Call& call : callsFromTheStat(file, log, {}, programPath))
        if (call.name == name)
            return call.occurrence;
    // strace counts occurrences from 1, so 0 can stand for a call that was never made; callers
    // must check for it before building a "when=".
    return 0;
}
