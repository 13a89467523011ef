// Every ending of both programs and its line, with the system layer's
// stand-in (stand_in_system.h): each scan outcome against each failure of
// the calls that follow the scan, and each reason an open can fail for, in
// milliseconds and on every system.
#include "driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "stand_in_system.h"

namespace {

const std::string kWritten = "[ZEV]Written";
const std::string kSaidOn = "[ZEV]On";
const std::string kAlreadyOff = "[ZEV]AlreadyOff";
const std::string kFailed = "[ZEV]Failed";
const std::string kChanged = "[ZEV]Failed: another process changed the file during the look";
const std::string kNoSettingLine = "[ZEV]Failed: no QuickList line before the first line holding }";
const std::string kNeitherDigit = "[ZEV]Failed: the QuickList line holds neither 1 nor 0";
const std::string kReadError = "[ZEV]Failed: the file could not be read: a disk or network error";

struct Ran {
    int status;
    std::vector<std::string> calls;
};

Ran run(int (*program)(int, const NativeChar* const[]), const StandIn& script)
{
    standIn() = script;
    const NativeChar* argv[] = {"program", "settings.ini", nullptr};
    const int status = program(2, argv);
    return {status, standIn().calls};
}

// The lines a run wrote, in order.
std::vector<std::string> linesOf(const Ran& ran)
{
    std::vector<std::string> lines;
    for (const std::string& call : ran.calls)
        if (call.rfind("line ", 0) == 0)
            lines.push_back(call.substr(5));
    return lines;
}

std::size_t indexOf(const Ran& ran, const std::string& call)
{
    return static_cast<std::size_t>(std::find(ran.calls.begin(), ran.calls.end(), call) - ran.calls.begin());
}

// The scan's outcomes, as the file's bytes or its read's failure give them.
struct Scanned {
    const char* what;
    std::string bytes;
    FileError readFailure;
};
const Scanned kScans[] = {
    {"on", "a=1\r\nQuickList=1\r\n", FileError::None},
    {"off", "QuickList=0\r\n", FileError::None},
    {"no setting's line", "a=1\r\n}\r\nQuickList=1\r\n", FileError::None},
    {"neither digit", "QuickList=2\r\n", FileError::None},
    {"a read that fails", "QuickList=1\r\n", FileError::Io},
    {"a file cut short", "QuickList=1\r\n", FileError::Changed},
};

// The calls after the scan, one failing at a time: the check that the path
// still names the file, before the store and after the flush; the store;
// the flush; the close.
struct Failing {
    const char* what;
    void (*make)(StandIn&);
};
const Failing kFailures[] = {
    {"nothing",
     [](StandIn&) {
     }},
    {"the path names another file",
     [](StandIn& s) {
         s.stillAsOpened = {false};
     }},
    {"the store",
     [](StandIn& s) {
         s.store = false;
     }},
    {"the flush",
     [](StandIn& s) {
         s.flush = false;
     }},
    {"the path names another file after the flush",
     [](StandIn& s) {
         s.stillAsOpened = {true, false};
     }},
    {"the close",
     [](StandIn& s) {
         s.close = false;
     }},
};

// Each program's ending: the row's scan, the column's failure.
const std::string kOffEndings[][6] = {
    {kWritten, kFailed, kFailed, kFailed, kFailed, kFailed},
    {kAlreadyOff, kFailed, kAlreadyOff, kAlreadyOff, kAlreadyOff, kAlreadyOff},
    {kFailed, kFailed, kFailed, kFailed, kFailed, kFailed},
    {kFailed, kFailed, kFailed, kFailed, kFailed, kFailed},
    {kFailed, kFailed, kFailed, kFailed, kFailed, kFailed},
    {kFailed, kFailed, kFailed, kFailed, kFailed, kFailed},
};
const std::string kCheckEndings[][6] = {
    {kSaidOn, kChanged, kSaidOn, kSaidOn, kSaidOn, kSaidOn},
    {kAlreadyOff, kChanged, kAlreadyOff, kAlreadyOff, kAlreadyOff, kAlreadyOff},
    {kNoSettingLine, kNoSettingLine, kNoSettingLine, kNoSettingLine, kNoSettingLine, kNoSettingLine},
    {kNeitherDigit, kNeitherDigit, kNeitherDigit, kNeitherDigit, kNeitherDigit, kNeitherDigit},
    {kReadError, kReadError, kReadError, kReadError, kReadError, kReadError},
    {kChanged, kChanged, kChanged, kChanged, kChanged, kChanged},
};

int statusOf(const std::string& line) { return line == kWritten || line == kSaidOn ? 1 : line == kAlreadyOff ? 2 : 0; }

TEST(Driver, EveryScanAgainstEveryFailureAfterIt)
{
    for (std::size_t row = 0; row < std::size(kScans); ++row) {
        for (std::size_t column = 0; column < std::size(kFailures); ++column) {
            SCOPED_TRACE(std::string(kScans[row].what) + ", failing: " + kFailures[column].what);
            StandIn script;
            script.bytes = kScans[row].bytes;
            script.readFailure = kScans[row].readFailure;
            kFailures[column].make(script);

            const Ran off = run(quicklistOff, script);
            const std::string& offLine = kOffEndings[row][column];
            EXPECT_EQ(off.status, statusOf(offLine));
            EXPECT_EQ(linesOf(off), std::vector<std::string>{offLine});
            // Closed once, before the line, so that nothing the run writes can reach the file.
            EXPECT_EQ(std::count(off.calls.begin(), off.calls.end(), "close"), 1);
            EXPECT_LT(indexOf(off, "close"), indexOf(off, "line " + offLine));
            // The byte is stored only over a "1" that the scan found, in a
            // file that the path still names.
            const bool stores = row == 0 && column != 1;
            EXPECT_EQ(std::count(off.calls.begin(), off.calls.end(), "store 15 1 0"), stores ? 1 : 0);
            const std::size_t store = indexOf(off, "store 15 1 0");
            if (stores) {
                EXPECT_LT(indexOf(off, "still"), store) << "stored before asking what the path names";
            } else {
                EXPECT_EQ(store, off.calls.size());
            }

            const Ran check = run(quicklistCheck, script);
            const std::string& checkLine = kCheckEndings[row][column];
            EXPECT_EQ(check.status, statusOf(checkLine));
            EXPECT_EQ(linesOf(check), std::vector<std::string>{checkLine});
            EXPECT_EQ(check.calls.front(), "open look");
            for (const std::string& call : check.calls)
                EXPECT_NE(call.rfind("store", 0), 0u) << "the look wrote";
        }
    }
}

// An open that fails: quicklist-off ends silently with 0, as its callers
// expect; quicklist-check says why, behind the tag of Failed.
TEST(Driver, EveryReasonAnOpenFailsFor)
{
    struct Row {
        FileError error;
        std::string checkLine;
    };
    const Row rows[] = {
        {FileError::NoSuchFile, "[ZEV]Failed: no such file"},
        {FileError::AccessDenied, "[ZEV]Failed: access denied: this account may not read the file"},
        {FileError::FolderRefused, "[ZEV]Failed: access denied: this account may not look into a folder on the way"},
        {FileError::NotRegularFile, "[ZEV]Failed: not a file: a folder, a device or a pipe"},
        {FileError::UnusablePath, "[ZEV]Failed: the path names no file: malformed, too long, or a loop of links"},
        {FileError::HeldByAnother, "[ZEV]Failed: another program holds the file and lets no one read it"},
        {FileError::Io, kReadError},
        {FileError::Changed, kChanged},
        {FileError::Other, "[ZEV]Failed: the file could not be opened"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.checkLine);
        StandIn script;
        script.open = row.error;
        script.bytes = "QuickList=1\r\n";

        const Ran off = run(quicklistOff, script);
        EXPECT_EQ(off.status, 0);
        EXPECT_EQ(off.calls, std::vector<std::string>{"open update"});

        const Ran check = run(quicklistCheck, script);
        EXPECT_EQ(check.status, 0);
        EXPECT_EQ(check.calls, (std::vector<std::string>{"open look", "line " + row.checkLine}));
        EXPECT_EQ(row.checkLine.rfind(kFailed, 0), 0u) << "a caller that compares the tag no longer can";
        EXPECT_LE(row.checkLine.size(), kLongestWholeLine) << "longer than a line that is written whole";
    }
}

TEST(Driver, NoArgumentGivesEachProgramsUsageLine)
{
    const NativeChar* argv[] = {"program", nullptr};
    standIn() = StandIn{};
    EXPECT_EQ(quicklistOff(1, argv), 0);
    EXPECT_EQ(standIn().calls, std::vector<std::string>{"line BOY, you be givin me a file path ya hear?"});
    standIn() = StandIn{};
    EXPECT_EQ(quicklistCheck(1, argv), 0);
    EXPECT_EQ(standIn().calls, std::vector<std::string>{"line usage: quicklist-check SETTINGS-FILE"});
}

}  // namespace
