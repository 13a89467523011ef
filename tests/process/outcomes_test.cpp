// What a run does to a settings file and says about it, and what it refuses.
#include "harness.h"

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace {

using Process = Scratch;
using PosixProcess = OnPosix<Scratch>;
using PosixUnsanitizedProcess = OnPosixUnsanitized<Scratch>;
using WindowsProcess = OnWindows<Scratch>;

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
        Outcome{"the 1 at the file's first byte", "1 QuickList\r\n", 1, kWritten, "0 QuickList\r\n"},
        Outcome{"no key", "a=1\r\n", 0, kFailed, "a=1\r\n"},
        Outcome{"no key, a 1 at the file's first byte", "10,20", 0, kFailed, "10,20"},
        Outcome{"a brace line, a 1 at the file's first byte", "1\n}\n", 0, kFailed, "1\n}\n"},
        Outcome{"empty file", "", 0, kFailed, ""}),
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

// There are no options: an argument that looks like one is a path like any
// other. Where no file of that name exists, each program ends as for any
// missing file, quicklist-off silently ("-" is no standard input, which
// would never end here); a file of that name is looked at and switched.
TEST_F(Process, ArgumentThatLooksLikeAnOptionIsAPath)
{
    for (const char* argument : {"--help", "-h", "--version", "-"}) {
        SCOPED_TRACE(argument);
        Options off;
        off.workingDirectory = dir_.string();
        off.timeLimit = std::chrono::seconds(10);
        const Options check = checking(off);
        expectEnded(runTool({argument}, check), 0, kCheckNoSuchFile);
        expectEnded(runTool({argument}, off), 0, "");
        const std::string file = write(argument, kOn);
        expectEnded(runTool({argument}, check), 1, kSaidOn);
        expectEnded(runTool({argument}, off), 1, kWritten);
        EXPECT_EQ(readAll(file), kOff);
    }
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

// Each way a path can fail to name a settings file: status 0, not a word, at
// once, from either program.
// What can't be opened: quicklist-off ends silently with status 0, as its
// callers expect; quicklist-check says why, with the same status. Where
// the two systems name the reason differently, each row says both.
struct Refusal {
    const char* what;
    std::string (*make)(const std::string& dir);
    const std::string* said;         // by quicklist-check
    const std::string* saidWindows;  // by quicklist-check.exe, where it differs
};

std::ostream& operator<<(std::ostream& out, const Refusal& r) { return out << r.what; }

class ProcessRefusals : public Scratch, public testing::WithParamInterface<Refusal> {
protected:
    void endSilentlyOrSayWhy();
};
using PosixProcessRefusals = OnPosix<ProcessRefusals>;  // Linux file types

TEST_P(ProcessRefusals, EndSilentlyOrSayWhyWithStatusZero) { endSilentlyOrSayWhy(); }
TEST_P(PosixProcessRefusals, EndSilentlyOrSayWhyWithStatusZero) { endSilentlyOrSayWhy(); }

void ProcessRefusals::endSilentlyOrSayWhy()
{
    const Refusal& r = GetParam();
    const std::string target = r.make(dir_.string());
    const auto entriesBefore = std::distance(fs::directory_iterator(dir_), fs::directory_iterator());
    expectEnded(runTool({target}), 0, "");
    expectEnded(runTool({target}, checking()), 0, windowsExe() && r.saidWindows ? *r.saidWindows : *r.said);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), entriesBefore)
        << "something was created";
}

INSTANTIATE_TEST_SUITE_P(
    Table, ProcessRefusals,
    testing::Values(Refusal{"missing file", [](const std::string& dir) { return dir + "/missing.ini"; },
                            &kCheckNoSuchFile, nullptr},
                    Refusal{"empty path", [](const std::string&) { return std::string(); }, &kCheckNoSuchFile,
                            &kCheckUnusablePath},
                    Refusal{"directory", [](const std::string& dir) { return dir; }, &kCheckNotAFile, nullptr},
                    Refusal{"missing folder", [](const std::string& dir) { return dir + "/no/such.ini"; },
                            &kCheckNoSuchFile, nullptr},
                    Refusal{"a file where a folder should be",
                            [](const std::string& dir) {
                                std::ofstream(dir + "/plain", std::ios::binary) << kOn;
                                return dir + "/plain/settings.ini";
                            },
                            &kCheckNoSuchFile, nullptr},
                    Refusal{"dangling link",
                            [](const std::string& dir) {
                                fs::create_symlink(dir + "/gone.ini", dir + "/dangling");
                                return dir + "/dangling";
                            },
                            &kCheckNoSuchFile, nullptr},
                    Refusal{"loop of links",
                            [](const std::string& dir) {
                                fs::create_symlink(dir + "/b", dir + "/a");
                                fs::create_symlink(dir + "/a", dir + "/b");
                                return dir + "/a";
                            },
                            &kCheckUnusablePath, nullptr},
                    // Longer than a file system's names may be; Wine takes it for a
                    // name that is not there (Windows: ERROR_INVALID_NAME, the path's).
                    Refusal{"a name too long for the file system",
                            [](const std::string& dir) { return dir + "/" + std::string(300, 'n') + ".ini"; },
                            &kCheckUnusablePath, &kCheckNoSuchFile}),
    byWhat<Refusal>);

INSTANTIATE_TEST_SUITE_P(
    Table, PosixProcessRefusals,
    testing::Values(
        Refusal{"FIFO",
                [](const std::string& dir) {
                    const std::string fifo = dir + "/fifo";
                    EXPECT_EQ(mkfifo(fifo.c_str(), 0666), 0);
                    return fifo;
                },
                &kCheckNotAFile, nullptr},
        Refusal{"/dev/zero", [](const std::string&) { return std::string("/dev/zero"); }, &kCheckNotAFile, nullptr},
        Refusal{"/dev/null", [](const std::string&) { return std::string("/dev/null"); }, &kCheckNotAFile, nullptr}),
    byWhat<Refusal>);

// Root opens any file, so these run as uid 65534, and the programs are
// copied where that user can reach them, and run there. The look needs to read the file
// only: it says On where the switch can't write, so that a detection tells
// that the switch is needed, and the switch's failure then shows.
//
// Under Wine too, in a prefix of uid 65534's own (Wine runs only as the
// owner of its prefix): the mode bits refuse that account as Windows'
// access control would, and the exe's access denied is Windows' own error.
// (Windows refuses a read-only file's open for writing to every caller,
// SYSTEM included, FILE_ATTRIBUTE_READONLY; Wine as root does not, and the
// exe leaves that refusal to Windows.)
struct Permission {
    const char* what;
    fs::perms mode;
    bool writable;
    bool readable;
};

std::ostream& operator<<(std::ostream& out, const Permission& p) { return out << p.what; }

class ProcessPermissions : public Scratch, public testing::WithParamInterface<Permission> {};

TEST_P(ProcessPermissions, FileThatCannotBeOpenedForUpdateIsUntouched)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to run the program as uid 65534";
    const Permission& p = GetParam();
    const std::string copy = path(fs::path(program()).filename());
    const std::string checkCopy = path(fs::path(checkProgram()).filename());
    fs::copy_file(program(), copy);
    fs::copy_file(checkProgram(), checkCopy);
    fs::permissions(copy, fs::perms(0755));
    fs::permissions(checkCopy, fs::perms(0755));
    const std::string file = write("settings.ini", kOn);
    fs::permissions(file, p.mode);
    const struct stat before = statOf(file);

    Options options;
    options.asNobody = true;
    options.workingDirectory = dir_.string();  // which Wine must reach too
    options.programPath = checkCopy;
    expectEnded(runTool({file}, options), p.readable ? 1 : 0, p.readable ? kSaidOn : kCheckAccessDenied);
    EXPECT_EQ(readAll(file), kOn);
    options.programPath = copy;
    const Child run = runTool({file}, options);
    expectEnded(run, p.writable ? 1 : 0, p.writable ? kWritten : "");
    EXPECT_EQ(readAll(file), p.writable ? kOff : kOn);
    expectSameFile(before, file);
}

INSTANTIATE_TEST_SUITE_P(Table, ProcessPermissions,
                         testing::Values(Permission{"read-only", fs::perms(0444), false, true},
                                         Permission{"write-only", fs::perms(0222), false, false},
                                         Permission{"unreadable", fs::perms(0000), false, false},
                                         // shows that the unprivileged run works at all
                                         Permission{"writable by all", fs::perms(0666), true, true}),
                         byWhat<Permission>);

// A standard descriptor that the caller closed: the look says what it found
// and the switch switches, and neither line reaches the file.
TEST_F(PosixProcess, ClosedStandardDescriptorNeverReachesTheFile)
{
    for (const int closed : {0, 1, 2}) {
        for (const char* bytes : {kOn, kOff, "}\r\n"}) {
            SCOPED_TRACE(testing::Message() << "descriptor " << closed << " closed, " << testing::PrintToString(bytes));
            const std::string file = write("settings.ini", bytes);
            const int status = bytes == kOn ? 1 : bytes == kOff ? 2 : 0;
            Options options;
            options.closedDescriptor = closed;
            const Child look = runTool({file}, checking(options));
            EXPECT_EQ(look.status, status) << look;
            EXPECT_EQ(readAll(file), bytes);
            const Child run = runTool({file}, options);
            EXPECT_EQ(run.status, status) << run;
            EXPECT_EQ(readAll(file), status == 1 ? kOff : bytes);
        }
    }
}

// A file-size limit below the byte's offset: the "0" goes into the file all
// the same, which it never makes longer. Standard error is a log file past
// the limit, whose write the system refuses, raising SIGXFSZ: neither the
// look nor the run is killed, and the status still tells.
TEST_F(PosixProcess, FileSizeLimitNeitherStopsTheSwitchNorKillsTheRun)
{
    const std::string bytes = std::string(64 * 1024, 'x') + "\r\nQuickList=1\r\n";
    const std::string log = write("log.txt", std::string(8192, '-'));
    for (const rlim_t limit : {rlim_t{4096}, rlim_t{0}}) {
        const std::string file = write("settings.ini", bytes);
        Options options;
        options.fileSizeLimit = limit;
        options.stderrAppendsTo = log;
        expectExited(runTool({file}, checking(options)), 1);
        expectExited(runTool({file}, options), 1);
        std::string after = bytes;
        after[after.size() - 3] = '0';
        EXPECT_EQ(readAll(file), after) << "limit " << limit;
        EXPECT_EQ(readAll(log), std::string(8192, '-')) << "limit " << limit;
    }
}

// Runs `tool file 2>>log` through the Windows cmd, whose own redirection
// makes standard error a Windows handle on the log, as on Windows. (Wine
// hands an exe a standard error that it opened on the Linux side as a handle
// that can't be asked which file it is.)
Child runInCmd(const std::string& tool, const std::string& file, const std::string& log)
{
    std::vector<std::string> command = runner();
    for (const std::string& word : {std::string("cmd"), std::string("/c"),
                                    argumentFor(tool) + " " + argumentFor(file) + " 2>>" + argumentFor(log)})
        command.push_back(word);
    return runCommand(command);
}

// A caller's script that sends standard error into the settings file
// (2>>settings.ini): the status line would make it longer, so neither
// program writes it, and the status still tells.
TEST_F(Process, StandardErrorIntoTheSettingsFileLeavesItsLength)
{
    const std::string file = write("settings.ini", kOn);
    const struct stat before = statOf(file);
    if (windowsExe()) {
        // Through cmd, whose redirection holds the file open for writing, so
        // that quicklist-off refuses it.
        expectExited(runInCmd(checkProgram(), file, file), 1);
        expectExited(runInCmd(program(), file, file), 0);
        EXPECT_EQ(readAll(file), kOn);
        expectSameFile(before, file);
        return;
    }
    Options options;
    options.stderrAppendsTo = file;
    const Options look = checking(options);
    expectExited(runTool({file}, look), 1);
    EXPECT_EQ(readAll(file), kOn);
    expectExited(runTool({file}, options), 1);
    EXPECT_EQ(readAll(file), kOff);
    expectExited(runTool({file}, options), 2);
    expectExited(runTool({file}, look), 2);
    EXPECT_EQ(readAll(file), kOff);
    expectSameFile(before, file);
}

// Standard error redirected by cmd into another disk file (2>>log.txt): the
// check that keeps the line out of the settings file tells the two files
// apart, and the log gets each program's line.
TEST_F(WindowsProcess, StandardErrorIntoAnotherFileGetsTheLine)
{
    const std::string file = write("settings.ini", kOn);
    const std::string log = write("log.txt", "");
    for (const std::string& tool : {checkProgram(), program()})
        expectExited(runInCmd(tool, file, log), 1);
    EXPECT_EQ(readAll(log), kSaidOn + kWritten);
    EXPECT_EQ(readAll(file), kOff);
}

// A caller that stopped reading standard error (`| head -0`, a closed
// log pipe) gets the status of what was done, not a death by SIGPIPE.
TEST_F(PosixProcess, StandardErrorWithoutAReaderStillGivesTheStatus)
{
    const std::string file = write("settings.ini", kOn);
    Options options;
    options.stderrReaderGone = true;
    expectExited(runTool({file}, checking(options)), 1);
    EXPECT_EQ(readAll(file), kOn);
    expectExited(runTool({file}, options), 1);
    EXPECT_EQ(readAll(file), kOff);
}

// Standard error is a full pipe that nobody reads for now (a FIFO, filled
// beforehand), so the status line blocks: by then either program has let
// the settings file go, and another process may open it for writing. An
// inotify watch tells when the run has opened the file, however briefly it
// then holds it.
TEST_F(Process, SettingsFileIsLetGoBeforeABlockedStatusLine)
{
    const std::string fifo = path("stderr.fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    const std::string file = path("settings.ini");
    for (const Options& tool : {checking(), Options{}}) {
        SCOPED_TRACE(tool.programPath);
        const int filler = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        ASSERT_GE(filler, 0);
        const std::string chunk(4096, 'x');
        std::size_t filled = 0;
        for (ssize_t put; (put = ::write(filler, chunk.data(), chunk.size())) > 0;)
            filled += static_cast<std::size_t>(put);
        close(filler);
        write("settings.ini", kOn);
        const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        ASSERT_GE(inotify_add_watch(watch, file.c_str(), IN_OPEN), 0);
        Options options = tool;
        options.stderrAppendsTo = fifo;
        options.timeLimit = std::chrono::seconds(120);
        bool held = false;
        bool letGo = false;
        options.meanwhile = [&] {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            held = waitFor(
                [&] {
                    alignas(inotify_event) char events[4096];
                    return read(watch, events, sizeof events) > 0;
                },
                deadline);
            letGo = waitFor([&] { return processesHolding(file).empty(); }, deadline);
            // Now the line may go: the pipe is read until the run's end.
            std::string drained;
            waitFor(
                [&] {
                    char buffer[4096];
                    if (const ssize_t got = read(reader, buffer, sizeof buffer); got > 0)
                        drained.append(buffer, static_cast<std::size_t>(got));
                    return drained.size() > filled && drained.back() == '\n';
                },
                std::chrono::steady_clock::now() + std::chrono::seconds(60));
            EXPECT_EQ(drained.substr(filled), tool.programPath == program() ? kWritten : kSaidOn);
        };
        const Child run = runTool({file}, options);
        close(watch);
        EXPECT_TRUE(held) << "the run was never seen opening the file";
        EXPECT_TRUE(letGo) << "the file was still held while the line waited";
        expectExited(run, 1);
    }
    close(reader);
}

// However little memory the run has, with standard error closed, nothing
// but the "0" ever reaches the settings file: not a runtime's last words.
TEST_F(PosixUnsanitizedProcess, TightMemoryNeverWritesIntoTheFile)
{
    bool switchedAtSome = false;
    for (rlim_t kib = 256; kib <= 4096; kib += 64) {
        const std::string file = write("settings.ini", kOn);
        Options options;
        options.closedDescriptor = 2;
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

// The setting 6 GiB in, behind one line of NUL bytes that long: a sparse
// file, so it costs no disk. The "1"'s offset has 1 in its high 32 bits and
// the top bit of its low 32 set, so an offset kept in 32 bits would wrap, and
// one split into Windows' two halves wrongly would miss; a scan that held its
// line would need 6 GiB.
TEST_F(Process, PatchesPastFourGiBBehindOneHugeLine)
{
    // tmpfs reads a hole at memory speed, a disk file system several times slower.
    const fs::path folder = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : dir_;
    const std::string file = (folder / ("quicklist-off-huge-" + std::to_string(getpid()) + ".ini")).string();
    struct Remove {
        std::string path;
        ~Remove() { std::remove(path.c_str()); }
    } removeAfterwards{file};
    const std::int64_t lineLength = (std::int64_t(6) << 30) + 7;
    const std::string tail = "QuickList=1\r\n";
    writeSparse(file, "", lineLength, tail);
    Options options;
    options.timeLimit = std::chrono::seconds(600);  // Wine's memchr goes byte by byte through the 6 GiB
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

// Folders that users and installers really have.
struct Place {
    const char* what;
    const char* folder;
};

std::ostream& operator<<(std::ostream& out, const Place& p) { return out << p.what; }

class Places : public Scratch, public testing::WithParamInterface<Place> {};

TEST_P(Places, FindsAndSwitchesTheFile)
{
    const Place& p = GetParam();
    fs::create_directories(dir_ / p.folder);
    const std::string file = write(std::string(p.folder) + "/settings.ini", kOn);
    const Child run = runTool({file});
    expectEnded(run, 1, kWritten);
    EXPECT_EQ(readAll(file), kOff);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Places,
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

}  // namespace
