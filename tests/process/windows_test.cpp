// The Windows exe under Wine: devices, path forms and code pages.
#include "harness.h"

#include <sstream>
#include <string>
#include <vector>

namespace {

using WindowsPaths = Scratch;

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
TEST_F(WindowsPaths, DeviceNamesInAFolderAreNotOpened)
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
TEST_F(WindowsPaths, VerbatimPathIsOpened)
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
TEST_F(WindowsPaths, LongPathIsOpenedThroughItsVerbatimForm)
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

}  // namespace
