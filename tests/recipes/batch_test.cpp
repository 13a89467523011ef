// The batch recipe (release/switch-off.bat), run by cmd.exe as callers would.
#include "harness.h"

#include <string>
#include <vector>

namespace {

using WindowsRecipes = OnWindows<Scratch>;

// The batch recipe, switch-off.bat, run by cmd.exe as an installer
// would: it compares each status exactly and says "changed", "already fine"
// or "failed", exiting 1 for a file without the setting, a missing exe
// (cmd's own status) and a stand-in exe whose status it does not know; and
// exiting 0 where no file is, with nothing to switch.
TEST_F(WindowsRecipes, BatchRecipeComparesEveryStatusExactly)
{
    fs::copy_file(QUICKLIST_OFF_SOURCE_DIR "/release/switch-off.bat", path("switch-off.bat"));
    const std::string file = write("settings.ini", kOn);
    const auto runBatch = [&](const std::string& settings) {
        std::vector<std::string> command = runner();
        for (const std::string& word :
             {std::string("cmd"), std::string("/c"), argumentFor(path("switch-off.bat")), argumentFor(settings)})
            command.push_back(word);
        const Child run = runCommand(command);
        keepPrinted("switch-off.bat", run.out);
        return run;
    };
    const auto failed = [](const std::string& settings, const std::string& status) {
        return "failed: QuickList is not switched off in " + argumentFor(settings) + ", quicklist-off status " +
               status + "\r\n";
    };

    // No exe beside the batch file: cmd's "not recognized" status is no success.
    const Child noExe = runBatch(file);
    EXPECT_EQ(noExe.status, 1) << noExe;
    EXPECT_EQ(
        noExe.out.rfind("failed: QuickList is not switched off in " + argumentFor(file) + ", quicklist-off status ", 0),
        0u)
        << noExe;
    EXPECT_EQ(readAll(file), kOn);

    const std::string unknownStatus = setting("QUICKLIST_OFF_UNKNOWN_STATUS");
    if (unknownStatus.empty()) {
        ADD_FAILURE() << "QUICKLIST_OFF_UNKNOWN_STATUS names no fixture";
    } else {
        fs::copy_file(unknownStatus, path("quicklist-off.exe"));
        const Child unknown = runBatch(file);
        EXPECT_EQ(unknown.status, 1) << unknown;
        EXPECT_EQ(unknown.out, failed(file, "3"));
        fs::remove(path("quicklist-off.exe"));
    }

    fs::copy_file(program(), path("quicklist-off.exe"));
    const Child first = runBatch(file);
    EXPECT_EQ(first.status, 0) << first;
    EXPECT_EQ(first.out, "changed\r\n");
    EXPECT_EQ(first.err, kWritten);
    EXPECT_EQ(readAll(file), kOff);

    const Child second = runBatch(file);
    EXPECT_EQ(second.status, 0) << second;
    EXPECT_EQ(second.out, "already fine\r\n");
    EXPECT_EQ(second.err, kAlreadyOff);

    // Where no file is there is nothing to switch; a file that quicklist-off
    // has no answer for is a failure.
    const Child missing = runBatch(path("missing.ini"));
    EXPECT_EQ(missing.status, 0) << missing;
    EXPECT_EQ(missing.out,
              "QuickList: no settings file at " + argumentFor(path("missing.ini")) + ", nothing to switch\r\n");
    EXPECT_EQ(missing.err, "");
    // The guide's example path, left in, fails with a line that says so.
    const Child example = runBatch("C:\\ProgramData\\Example\\settings.ini");
    EXPECT_EQ(example.status, 1) << example;
    EXPECT_EQ(example.out.rfind("failed: the path is still the example path", 0), 0u) << example;
    const std::string noSetting = write("no-setting.ini", "}\r\nQuickList=1\r\n");
    const Child failing = runBatch(noSetting);
    EXPECT_EQ(failing.status, 1) << failing;
    EXPECT_EQ(failing.out, failed(noSetting, "0"));
    EXPECT_EQ(failing.err, kFailed);
}

}  // namespace
