// The batch recipe (release/switch-off.bat), run by cmd.exe as callers would.
#include "harness.h"

#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

namespace {

using WindowsRecipes = OnWindows<Scratch>;

// The batch recipe, switch-off.bat, run by cmd.exe as an installer
// would: it compares each status exactly and says "changed", "already fine"
// or "failed", exiting 1 for a file without the setting, a missing exe
// (cmd's own status), a stand-in exe whose status it does not know, and a
// file behind a folder that refuses the account that runs it (with
// quicklist-check's reason); and exiting 0 where no file or no folder is,
// with nothing to switch. The batch file and the exes lie in a folder whose
// name has a space and parentheses, as Program Files (x86) has, which the
// batch file's own lines must take as they are.
TEST_F(WindowsRecipes, BatchRecipeComparesEveryStatusExactly)
{
    const std::string folder = path("Program Files (x86)");
    fs::create_directory(folder);
    fs::permissions(folder, fs::perms(0755));
    const std::string batch = folder + "/switch-off.bat";
    fs::copy_file(QUICKLIST_OFF_SOURCE_DIR "/release/switch-off.bat", batch);
    const std::string file = write("settings.ini", kOn);
    // Called by its name from its folder, as cmd /c with a quoted path that
    // holds parentheses would take the quotes away.
    const auto runBatch = [&](const std::string& settings, Options options = {}) {
        std::vector<std::string> command = options.asNobody ? nobodysRunner() : runner();
        for (const std::string& word :
             {std::string("cmd"), std::string("/c"), std::string("switch-off.bat"), argumentFor(settings)})
            command.push_back(word);
        options.workingDirectory = folder;
        const Child run = runCommand(command, options);
        keepPrinted("switch-off.bat", run.out);
        return run;
    };
    const auto failed = [](const std::string& settings, const std::string& status) {
        return "failed: QuickList is not switched off in " + argumentFor(settings) + ", quicklist-off status " +
               status + "\r\n";
    };
    const auto failedWithItsReason = [](const std::string& settings, const std::string& reason) {
        return "failed: QuickList is not switched off in " + argumentFor(settings) +
               ", quicklist-off status 0; quicklist-check: " + reason;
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
        fs::copy_file(unknownStatus, folder + "/quicklist-off.exe");
        const Child unknown = runBatch(file);
        EXPECT_EQ(unknown.status, 1) << unknown;
        EXPECT_EQ(unknown.out, failed(file, "3"));
        fs::remove(folder + "/quicklist-off.exe");
    }

    fs::copy_file(program(), folder + "/quicklist-off.exe");
    fs::copy_file(checkProgram(), folder + "/quicklist-check.exe");
    const Child first = runBatch(file);
    EXPECT_EQ(first.status, 0) << first;
    EXPECT_EQ(first.out, "changed\r\n");
    EXPECT_EQ(first.err, kWritten);
    EXPECT_EQ(readAll(file), kOff);

    const Child second = runBatch(file);
    EXPECT_EQ(second.status, 0) << second;
    EXPECT_EQ(second.out, "already fine\r\n");
    EXPECT_EQ(second.err, kAlreadyOff);

    // Where no file, or no folder on its way, is there is nothing to switch;
    // a file that quicklist-off has no answer for is a failure, and so is
    // one that the account may not look at.
    for (const std::string& missingPath : {path("missing.ini"), path("missing/settings.ini")}) {
        const Child missing = runBatch(missingPath);
        EXPECT_EQ(missing.status, 0) << missing;
        EXPECT_EQ(missing.out,
                  "QuickList: no settings file at " + argumentFor(missingPath) + ", nothing to switch\r\n");
        EXPECT_EQ(missing.err, "");
    }
    // Switching to uid 65534 needs root (as CI runs); elsewhere this one case is left out, and says so.
    if (geteuid() == 0) {
        fs::create_directory(path("refused"));
        fs::permissions(path("refused"), fs::perms(0700));
        const std::string refused = write("refused/settings.ini", kOn);
        Options asNobody;
        asNobody.asNobody = true;
        const Child denied = runBatch(refused, asNobody);
        EXPECT_EQ(denied.status, 1) << denied;
        EXPECT_EQ(denied.out, failedWithItsReason(refused, kCheckFolderDenied)) << denied;
        EXPECT_EQ(readAll(refused), kOn);
    } else {
        std::cout << "not run: a folder that refuses the account, as switching to uid 65534 needs root\n";
    }
    // The guide's example paths, left in, fail with a line that says so,
    // below any folder and in any case.
    for (const char* path :
         {"C:\\ProgramData\\Example\\settings.ini", "C:\\users\\alice\\AppData\\Roaming\\example\\Settings.ini"}) {
        const Child example = runBatch(path);
        EXPECT_EQ(example.status, 1) << example;
        EXPECT_EQ(example.out.rfind("failed: the path is still the example path", 0), 0u) << example;
    }
    const std::string noSetting = write("no-setting.ini", "}\r\nQuickList=1\r\n");
    const Child failing = runBatch(noSetting);
    EXPECT_EQ(failing.status, 1) << failing;
    EXPECT_EQ(failing.out, failedWithItsReason(noSetting, kCheckNoSettingLine));
    EXPECT_EQ(failing.err, kFailed);
}

}  // namespace
