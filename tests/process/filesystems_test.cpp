// The run on the file systems that settings files really live on: the
// temporary folder's, tmpfs, loop-mounted ext4 and btrfs images, and FUSE
// (bindfs), with and without direct I/O. Mounting needs root and the
// kernel's consent; where either is missing, the case is skipped with the reason.
#include "harness.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// A folder on a file system of one kind, for one test, unmounted afterwards.
struct Mount {
    fs::path folder;                             // where the test's files go
    fs::path underneath;                         // for FUSE, the folder that it shows
    std::string whyNot;                          // why the kind can't be had here, or empty
    std::vector<std::vector<std::string>> undo;  // run in reverse order afterwards
    ~Mount()
    {
        for (auto step = undo.rbegin(); step != undo.rend(); ++step)
            runCommand(*step);
    }
};

// Runs a set-up command: "" or why it failed.
std::string setUp(const std::vector<std::string>& command)
{
    const Child run = runCommand(command);
    return run.status == 0 ? "" : command[0] + " failed: " + run.err;
}

std::unique_ptr<Mount> mountKind(const std::string& kind, const fs::path& scratch)
{
    auto mount = std::make_unique<Mount>();
    const fs::path at = scratch / ("mount-" + kind);
    fs::create_directories(at);
    mount->folder = at;
    if (kind == "temporary folder")
        return mount;
    if (kind == "tmpfs") {
        char folder[] = "/dev/shm/quicklist-off-test-XXXXXX";
        if (mkdtemp(folder) == nullptr) {
            mount->whyNot = "no tmpfs at /dev/shm";
            return mount;
        }
        fs::permissions(folder, fs::perms(0755));  // open to uid 65534, as the scratch folder is
        mount->folder = folder;
        mount->undo.push_back({"rm", "-rf", folder});
        return mount;
    }
    if (geteuid() != 0) {
        mount->whyNot = "mounting needs root";
        return mount;
    }
    if (kind == "ext4" || kind == "btrfs") {
        const std::string image = (scratch / (kind + ".img")).string();
        const std::string mkfs = onPath("mkfs." + kind).empty() ? "/sbin/mkfs." + kind : onPath("mkfs." + kind);
        // 128 MiB: above btrfs's smallest; a sparse file, so it costs no disk.
        mount->whyNot = setUp({"truncate", "-s", "128M", image});
        if (mount->whyNot.empty())
            mount->whyNot = setUp({mkfs, "-q", image});
        if (mount->whyNot.empty())
            mount->whyNot = setUp({"mount", "-o", "loop", image, at.string()});
        if (mount->whyNot.empty())
            mount->undo.push_back({"umount", at.string()});
        return mount;
    }
    // FUSE: bindfs shows a folder of the scratch folder.
    mount->underneath = scratch / "underneath";
    fs::create_directories(mount->underneath);
    std::vector<std::string> command = {"bindfs"};
    if (kind == "FUSE with direct I/O")
        command.insert(command.end(), {"-o", "direct_io"});
    command.insert(command.end(), {mount->underneath.string(), at.string()});
    mount->whyNot = onPath("bindfs").empty() ? "bindfs is not installed" : setUp(command);
    if (mount->whyNot.empty())
        mount->undo.push_back({"fusermount", "-u", at.string()});
    return mount;
}

struct Kind {
    const char* what;
};

std::ostream& operator<<(std::ostream& out, const Kind& k) { return out << k.what; }

// Each case on the parameter's kind of file system, mounted before it runs
// (and skipped, saying why, where that kind can't be had here) and
// unmounted before the scratch folder goes.
class FileSystems : public Scratch, public testing::WithParamInterface<Kind> {
protected:
    void SetUp() override
    {
        Scratch::SetUp();
        mount_ = mountKind(GetParam().what, dir_);
        if (!mount_->whyNot.empty())
            GTEST_SKIP() << GetParam().what << ": " << mount_->whyNot;
    }
    void TearDown() override
    {
        mount_.reset();
        Scratch::TearDown();
    }

    std::unique_ptr<Mount> mount_;
};
using PosixFileSystems = OnPosix<FileSystems>;
using PosixUnsanitizedFileSystems = OnPosixUnsanitized<FileSystems>;

// A save by rename, as most editors save, on a mounted folder: the settings
// file, the new file written beside it and renamed over it, and a second
// link that keeps the old file reachable once the path names the new one.
struct SaveByRename {
    explicit SaveByRename(const fs::path& folder)
        : file(folder / "settings.ini"), saved(folder / "settings.ini.new"), old(folder / "settings.ini.old")
    {
    }
    // The file written on, and linked as the old one.
    void writeLinked() const
    {
        fs::remove(old);
        {
            std::ofstream(file, std::ios::binary) << kOn;
        }
        fs::create_hard_link(file, old);
    }
    // A new file, on too, renamed over the path.
    void save() const
    {
        {
            std::ofstream(saved, std::ios::binary) << kOn;
        }
        fs::rename(saved, file);
    }
    fs::path file, saved, old;
};

// Whether the run that strace traces on `file` was stopped, within a minute.
bool stoppedByStrace(const fs::path& file)
{
    return waitFor(
        [&] { return readAll(heldTrace(file.string())).find("--- stopped by SIGSTOP ---") != std::string::npos; },
        std::chrono::steady_clock::now() + std::chrono::seconds(60));
}

// The inotify events that arrived for a watch since the last call.
std::uint32_t eventsOf(int inotify)
{
    std::uint32_t events = 0;
    alignas(inotify_event) char buffer[4096];
    for (ssize_t got; (got = read(inotify, buffer, sizeof buffer)) > 0;)
        for (char* at = buffer; at < buffer + got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            events |= event->mask;
            at += sizeof(inotify_event) + event->len;
        }
    return events;
}

// A switch is seen as a write by whoever watches the file: its modification
// and change times move, and inotify reports a modification, from the
// allocation that announces it or, on a file system that refuses that, from
// the move of the modification time; a run that finds the setting off
// changes no time.
TEST_P(PosixFileSystems, SwitchIsSeenAsAWriteAndALookIsNot)
{
    const std::string file = (mount_->folder / "settings.ini").string();
    {
        std::ofstream(file, std::ios::binary) << kOn;
    }
    const timespec longAgo[2] = {{915148800, 0}, {946684800, 0}};  // accessed 1999-01-01, modified 2000-01-01
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), longAgo, 0), 0);
    const struct stat before = statOf(file);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // past the clock's granularity
    const int inotify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(inotify, 0);
    ASSERT_GE(inotify_add_watch(inotify, file.c_str(), IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_CLOSE_NOWRITE), 0);

    // quicklist-check first: it reads and closes, and that is all a watcher
    // sees; no time moves, not even the last access (its time is older than
    // the modification's, which a relatime mount would otherwise update).
    expectEnded(runTool({file}, checking()), 1, kSaidOn);
    const struct stat checked = statOf(file);
    EXPECT_TRUE(checked.st_mtim == before.st_mtim) << "modification time moved";
    EXPECT_TRUE(checked.st_ctim == before.st_ctim) << "change time moved";
    EXPECT_TRUE(checked.st_atim == before.st_atim) << "access time moved";
    const std::uint32_t seen = eventsOf(inotify);
    EXPECT_EQ(seen & (IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE), 0u) << "events " << std::hex << seen;
    EXPECT_TRUE(seen & IN_CLOSE_NOWRITE) << "the watch saw no look at all";

    expectEnded(runTool({file}), 1, kWritten);
    EXPECT_EQ(readAll(file), kOff);
    if (!mount_->underneath.empty()) {
        EXPECT_EQ(readAll((mount_->underneath / "settings.ini").string()), kOff) << "not in the file underneath";
    }
    const struct stat switched = statOf(file);
    EXPECT_EQ(switched.st_size, before.st_size);
    EXPECT_GT(switched.st_mtim.tv_sec, before.st_mtim.tv_sec) << "modification time not moved";
    EXPECT_FALSE(switched.st_ctim == before.st_ctim) << "change time not moved";
    const std::uint32_t events = eventsOf(inotify);
    EXPECT_TRUE(events & IN_MODIFY) << "no IN_MODIFY; events " << std::hex << events;

    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    expectEnded(runTool({file}), 2, kAlreadyOff);
    const struct stat looked = statOf(file);
    EXPECT_TRUE(looked.st_mtim == switched.st_mtim) << "modification time moved";
    EXPECT_TRUE(looked.st_ctim == switched.st_ctim) << "change time moved";
    EXPECT_EQ(eventsOf(inotify) & (IN_MODIFY | IN_ATTRIB), 0u);
    close(inotify);
}

// The "1" at either edge of the file: its first byte, and the last byte of
// a file that fills its blocks. The switch is announced as a write of that
// one byte: an event for a watcher, no block allocated past the file's end,
// the last access's time left as it was (set ahead, so that the run's own
// read doesn't move it on a relatime mount).
TEST_P(PosixFileSystems, SwitchAtTheFileEdgesIsAWriteOfThatByteAlone)
{
    const std::string file = (mount_->folder / "settings.ini").string();
    for (const std::string& bytes : {std::string("1;QuickList=0\r\n"), std::string(4096 - 12, 'x') + "\nQuickList=1"}) {
        SCOPED_TRACE(bytes.substr(0, 14));
        {
            std::ofstream(file, std::ios::binary) << bytes;
        }
        const int written = open(file.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(written, 0);
        EXPECT_EQ(fsync(written), 0);  // its blocks allocated, as an older settings file's are
        close(written);
        const timespec times[2] = {{1893456000, 0}, {946684800, 0}};  // accessed 2030-01-01, modified 2000-01-01
        ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
        const struct stat before = statOf(file);
        const int inotify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE(inotify, 0);
        ASSERT_GE(inotify_add_watch(inotify, file.c_str(), IN_MODIFY | IN_ATTRIB), 0);
        expectEnded(runTool({file}), 1, kWritten);
        std::string after = bytes;
        after[after.find('1')] = '0';
        EXPECT_EQ(readAll(file), after);
        const struct stat switched = statOf(file);
        EXPECT_EQ(switched.st_blocks, before.st_blocks) << "blocks allocated past the byte";
        EXPECT_TRUE(switched.st_atim == before.st_atim) << "the last access's time moved";
        EXPECT_GT(switched.st_mtim.tv_sec, before.st_mtim.tv_sec) << "modification time not moved";
        const std::uint32_t events = eventsOf(inotify);
        EXPECT_TRUE(events & IN_MODIFY) << "no IN_MODIFY; events " << std::hex << events;
        close(inotify);
    }
}

// Whoever holds the lock saves the file as most editors do, while the run
// waits for it: a new file written beside it and renamed over it. The old
// file stays reachable through a second link. The run switches the file
// that the path names once the lock is let go, as a run started then would,
// and never writes the old one, which the path no longer names. The run is
// held at its second try for the lock (strace stops it there, the old file
// open) while the file is saved and the lock let go, so that all of it
// happens within its wait however busy the machine.
TEST_P(PosixUnsanitizedFileSystems, FileSavedByRenameDuringTheWaitIsTheOneSwitched)
{
    NEEDS_STRACE();
    const SaveByRename rename(mount_->folder);
    const fs::path& file = rename.file;
    rename.writeLinked();
    const int holder = lockHeldElsewhere(file.string());
    Options options;
    options.meanwhile = [&] {
        EXPECT_TRUE(stoppedByStrace(file)) << "the run never tried the lock twice";
        const std::vector<pid_t> run = programsHolding(file);
        EXPECT_EQ(run.size(), 1u) << "the run does not hold the old file";
        rename.save();
        close(holder);
        for (const pid_t process : run)
            kill(process, SIGCONT);
    };
    const Child run = runWithFaults({{"flock", "signal=SIGSTOP:when=2"}}, file.string(), options);
    expectEnded(run, 1, kWritten);
    EXPECT_EQ(readAll(file.string()), kOff);
    EXPECT_EQ(readAll(rename.old.string()), kOn) << "the file that the path no longer names was written";
}

// An editor saves the file by rename while the run scans it (editors take
// no lock): the run holds the old file, which a second link keeps. Held
// right after its first read (strace stops it there with SIGSTOP) while a
// new file is renamed over the path, the run must write nothing to the old
// one, which the path no longer names: it ends Failed, both files as they
// were. 200 runs in a row, each held and let go on demand.
TEST_P(PosixUnsanitizedFileSystems, FileSavedByRenameDuringTheScanIsNeverWritten)
{
    NEEDS_STRACE();
    const SaveByRename rename(mount_->folder);
    const fs::path& file = rename.file;
    rename.writeLinked();
    const int read = firstCallFromTheStat("read", file.string(), path("trace.log"));
    ASSERT_GT(read, 0) << "strace saw no read of the settings file";
    for (int i = 0; i < 200; ++i) {
        SCOPED_TRACE(testing::Message() << "run " << i + 1);
        rename.writeLinked();
        Options options;
        options.timeLimit = std::chrono::seconds(20);
        bool held = false;
        options.meanwhile = [&] {
            const bool stopped = stoppedByStrace(file);
            const std::vector<pid_t> run = programsHolding(file);
            rename.save();
            held = stopped && run.size() == 1;
            for (const pid_t process : run)
                kill(process, SIGCONT);
        };
        const Child ran =
            runWithFaults({{"read", "signal=SIGSTOP:when=" + std::to_string(read)}}, file.string(), options);
        ASSERT_TRUE(held) << "the run was not held after its read";
        expectEnded(ran, 0, kFailed);
        ASSERT_EQ(readAll(rename.old.string()), kOn) << "the file that the path no longer names was written";
        ASSERT_EQ(readAll(file.string()), kOn);
    }
}

const Kind kKinds[] = {Kind{"temporary folder"}, Kind{"tmpfs"}, Kind{"ext4"}, Kind{"btrfs"},
                       // bindfs takes no allocation: the modification time is moved
                       Kind{"FUSE"},
                       // no shared mapping: the byte is written
                       Kind{"FUSE with direct I/O"}};
INSTANTIATE_TEST_SUITE_P(Table, PosixFileSystems, testing::ValuesIn(kKinds), byWhat<Kind>);
INSTANTIATE_TEST_SUITE_P(Table, PosixUnsanitizedFileSystems, testing::ValuesIn(kKinds), byWhat<Kind>);

using PosixFileSystem = OnPosix<Scratch>;
using PosixUnsanitizedFileSystem = OnPosixUnsanitized<Scratch>;
using WindowsFileSystem = OnWindows<Scratch>;

// A root-owned file with set-ID bits, writable by all, switched by another
// user: as a write by that user would, the switch clears the bits.
// Between a program's look at the path and its open, the file is deleted
// and a FIFO made in its place, which ext4 gives the inode just freed: the
// same device and inode number as the file that was looked at. What was
// opened is no regular file all the same, and either program ends without
// reading it, quicklist-off silently, quicklist-check saying the file changed.
TEST_F(PosixUnsanitizedFileSystem, FifoInTheFilesInodeIsRefused)
{
    NEEDS_STRACE();
    const auto mount = mountKind("ext4", dir_);
    if (!mount->whyNot.empty())
        GTEST_SKIP() << "ext4: " << mount->whyNot;
    const std::string file = (mount->folder / "settings.ini").string();
    for (const Options& tool : {Options{}, checking()}) {
        SCOPED_TRACE(tool.programPath);
        std::ofstream(file, std::ios::binary) << kOn;
        const int open = firstCallFromTheStat("openat", file, path("trace.log"), tool.programPath);
        ASSERT_GT(open, 0) << "strace saw no open of the settings file";
        fs::remove(file);
        std::ofstream(file, std::ios::binary) << kOn;
        const ino_t inode = statOf(file).st_ino;
        bool reused = false;
        Options options = tool;
        options.timeLimit = std::chrono::seconds(10);
        options.meanwhile = [&] {
            waitUntilEntered(file, open);
            ASSERT_EQ(unlink(file.c_str()), 0);
            ASSERT_EQ(mkfifo(file.c_str(), 0666), 0);
            reused = statOf(file).st_ino == inode;
        };
        const Child run =
            runWithFaults({{"openat", "delay_enter=2000000:when=" + std::to_string(open)}}, file, options);
        if (!reused)
            GTEST_SKIP() << "ext4 gave the FIFO another inode than the file's";
        expectEnded(run, 0, tool.programPath == checkProgram() ? kCheckChanged : "");
        fs::remove(file);
    }
}

TEST_F(PosixFileSystem, SwitchByAnotherUserClearsSetIdBits)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to run the program as uid 65534";
    const std::string copy = path("quicklist-off");
    fs::copy_file(program(), copy);
    fs::permissions(copy, fs::perms(0755));
    for (const char* kind : {"temporary folder", "tmpfs"}) {
        SCOPED_TRACE(kind);
        const auto mount = mountKind(kind, dir_);
        if (!mount->whyNot.empty())
            GTEST_SKIP() << kind << ": " << mount->whyNot;
        const std::string file = (mount->folder / "settings.ini").string();
        // The "1" inside the file, and at its first byte.
        for (const auto& [bytes, after] :
             {std::pair<std::string, std::string>{kOn, kOff}, {"1;QuickList=0\r\n", "0;QuickList=0\r\n"}}) {
            std::ofstream(file, std::ios::binary) << bytes;
            ASSERT_EQ(chmod(file.c_str(), 06777), 0);
            Options options;
            options.asNobody = true;
            options.programPath = copy;
            expectEnded(runTool({file}, options), 1, kWritten);
            EXPECT_EQ(readAll(file), after);
            EXPECT_EQ(statOf(file).st_mode & 07777, 0777u);
        }
    }
}

// On a full file system, with SIGBUS blocked by the parent: ext4 stores the
// byte over the old one in its block, so the run is Written; btrfs has no
// room even for that (its copy on write needs a new block), so the store
// itself raises SIGBUS and the run ends Failed, the file untouched, never
// killed, and never Written over a "1" that is still there.
TEST_F(PosixFileSystem, StoreOnAFullFileSystemIsWrittenOnlyWhereItFitsIn)
{
    const struct {
        const char* kind;
        bool fits;
    } rows[] = {{"ext4", true}, {"btrfs", false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.kind);
        const auto mount = mountKind(row.kind, dir_);
        if (!mount->whyNot.empty())
            GTEST_SKIP() << mount->whyNot;
        const std::string file = (mount->folder / "settings.ini").string();
        std::ofstream(file, std::ios::binary) << kOn;
        const std::string fill = (mount->folder / "fill").string();
        // dd ends with "No space left on device"; the syncs make btrfs count what it holds back.
        runCommand(
            {"sh", "-c",
             "sync; dd if=/dev/zero of=" + fill + " bs=1M; sync; dd if=/dev/zero of=" + fill + "-small bs=4k; sync"});
        Options options;
        options.blockedSignal = SIGBUS;
        const Child run = runTool({file}, options);
        if (!row.fits && run.status == 1 && readAll(file) == kOff)
            GTEST_SKIP() << "btrfs found room for the byte after all";
        expectEnded(run, row.fits ? 1 : 0, row.fits ? kWritten : kFailed);
        EXPECT_EQ(readAll(file), row.fits ? kOff : kOn);
    }
}

// The path re-pointed, through a link to a folder, from a file on one
// file system to a file with the same inode number on another, in both
// directions: between the run's look at the path and its open (refused,
// silently), or while the byte's sync is held (Failed). Either way the file
// that the path names afterwards is untouched.
TEST_F(PosixUnsanitizedFileSystem, SameInodeOnAnotherFileSystemIsAnotherFile)
{
    NEEDS_STRACE();
    const auto first = mountKind("ext4", dir_ / "first");
    const auto second = mountKind("ext4", dir_ / "second");
    for (const auto* mount : {first.get(), second.get()})
        if (!mount->whyNot.empty())
            GTEST_SKIP() << mount->whyNot;
    const fs::path folders[2] = {first->folder, second->folder};
    const std::string link = path("current");
    const std::string file = link + "/settings.ini";
    for (const fs::path& folder : folders)
        std::ofstream((folder / "settings.ini").string(), std::ios::binary) << kOn;
    if (statOf((folders[0] / "settings.ini").string()).st_ino != statOf((folders[1] / "settings.ini").string()).st_ino)
        GTEST_SKIP() << "the two file systems gave their files different inode numbers";
    for (const std::string held : {"newfstatat", "fsync"}) {
        for (int from = 0; from < 2; ++from) {
            SCOPED_TRACE(testing::Message() << held << " held, from file system " << from);
            for (const fs::path& folder : folders)
                std::ofstream((folder / "settings.ini").string(), std::ios::binary) << kOn;
            repoint(link, folders[from]);
            const int occurrence = firstCallFromTheStat(held, file, path("trace.log"));
            ASSERT_GT(occurrence, 0) << "strace saw no " << held;
            std::ofstream((folders[from] / "settings.ini").string(), std::ios::binary) << kOn;
            Options options;
            options.meanwhile = [&] {
                waitUntilHeld(file);
                repoint(link, folders[1 - from]);
            };
            const Child run =
                runWithFaults({{held, "delay_exit=500000:when=" + std::to_string(occurrence)}}, file, options);
            expectEnded(run, 0, held == "fsync" ? kFailed : "");
            EXPECT_EQ(readAll((folders[1 - from] / "settings.ini").string()), kOn);
        }
    }
}

// Under Wine each Unix file system mounted below a drive has volume serial
// 0, and its files' ids are their inode numbers: the first files of two ext4
// images have one identity. The path runs through a link to a folder, which
// another user re-points from one image to the other while the run scans the
// first file (a line of 1 GiB, which takes Wine about 2 s). The run is not
// Written, and the file that the path names afterwards is untouched.
TEST_F(WindowsFileSystem, SameIdOnAnotherWineVolumeIsAnotherFile)
{
    const auto first = mountKind("ext4", dir_ / "first");
    const auto second = mountKind("ext4", dir_ / "second");
    for (const auto* mount : {first.get(), second.get()})
        if (!mount->whyNot.empty())
            GTEST_SKIP() << mount->whyNot;
    const fs::path scanned = first->folder / "settings.ini";
    const fs::path other = second->folder / "settings.ini";
    writeSparse(scanned.string(), "", off_t{1} << 30, "\nQuickList=1\r\n");
    std::ofstream(other.string(), std::ios::binary) << kOn;
    if (statOf(scanned.string()).st_ino != statOf(other.string()).st_ino)
        GTEST_SKIP() << "the two file systems gave their files different inode numbers";
    const fs::path link = dir_ / "current";
    fs::create_directory_symlink(first->folder, link);
    Options options;
    options.timeLimit = std::chrono::seconds(120);
    bool repointed = false;
    options.meanwhile = [&] {
        waitFor([&] { return !processesHolding(scanned).empty(); },
                std::chrono::steady_clock::now() + std::chrono::seconds(60));
        repoint(link, second->folder);
        repointed = true;
    };
    const Child run = runTool({(link / "settings.ini").string()}, options);
    EXPECT_TRUE(repointed);
    expectEnded(run, 0, kFailed);
    EXPECT_EQ(readAll(other.string()), kOn);
}

}  // namespace
