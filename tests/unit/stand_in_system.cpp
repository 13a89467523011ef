// The stand-in for the system layer: see stand_in_system.h.
#include "stand_in_system.h"

#include <algorithm>
#include <cstring>
#include <string>

StandIn& standIn()
{
    static StandIn script;
    return script;
}

void prepareProcess() {}

void writeLineToStandardError(std::string_view line) { standIn().calls.push_back("line " + std::string(line)); }

SettingsFile::~SettingsFile() { (void)close(); }

FileError SettingsFile::open(const NativeChar* path, Access access)
{
    standIn().calls.emplace_back(access == Access::Update ? "open update" : "open look");
    if (standIn().open != FileError::None)
        return standIn().open;
    handle_ = 3;
    path_ = path;
    length_ = static_cast<std::int64_t>(standIn().bytes.size());
    return FileError::None;
}

std::ptrdiff_t SettingsFile::read(char* into, std::size_t size, FileError& failure)
{
    standIn().calls.emplace_back("read");
    if (standIn().readFailure != FileError::None) {
        failure = standIn().readFailure;
        return -1;
    }
    const std::string& bytes = standIn().bytes;
    const std::size_t count = std::min(size, bytes.size() - static_cast<std::size_t>(position_));
    std::memcpy(into, bytes.data() + position_, count);
    position_ += static_cast<std::int64_t>(count);
    return static_cast<std::ptrdiff_t>(count);
}

bool SettingsFile::replaceByte(std::int64_t offset, char expected, char value)
{
    standIn().calls.push_back("store " + std::to_string(offset) + " " + expected + " " + value);
    return standIn().store;
}

bool SettingsFile::flush()
{
    standIn().calls.emplace_back("flush");
    return standIn().flush;
}

bool SettingsFile::stillAsOpened() const
{
    standIn().calls.emplace_back("still");
    std::vector<bool>& answers = standIn().stillAsOpened;
    if (answers.empty())
        return true;
    const bool answer = answers.front();
    answers.erase(answers.begin());
    return answer;
}

bool SettingsFile::close()
{
    if (handle_ == kNoFile)
        return true;
    handle_ = kNoFile;
    standIn().calls.emplace_back("close");
    return standIn().close;
}
