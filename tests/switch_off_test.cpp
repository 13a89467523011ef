/*
 * Runs switchOff on an in-memory stream and checks both the ending it reports and the bytes left
 * behind. The buffer keeps written bytes apart until a flush commits them, so a missing flush
 * shows up as unchanged content. Each table row can also make one step fail: the seek, the write
 * or the flush.
 */
#include "switch_off.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <streambuf>
#include <string>

namespace {

// A settings file in memory that can refuse each step of the write.
class SettingsBuffer : public std::streambuf {
public:
    enum class Refuse { Nothing, Seek, Write, Flush };

    SettingsBuffer(std::string bytes, Refuse refuse) : bytes_(std::move(bytes)), refuse_(refuse)
    {
        // Set from the member, not the moved-from parameter. With no put area set, each byte
        // written goes through overflow.
        setg(bytes_.data(), bytes_.data(), bytes_.data() + bytes_.size());
    }

    const std::string& bytes() const { return bytes_; }

protected:
    // Moves only the write position; reading goes on from where it was.
    pos_type seekpos(pos_type position, std::ios_base::openmode) override
    {
        const auto at = static_cast<std::streamoff>(position);
        if (refuse_ == Refuse::Seek || at < 0 || at > static_cast<std::streamoff>(bytes_.size()))
            return pos_type(off_type(-1));
        put_ = static_cast<std::size_t>(at);
        return position;
    }

    // Held back until the flush, as a file stream holds its buffer.
    int_type overflow(int_type c) override
    {
        if (refuse_ == Refuse::Write || traits_type::eq_int_type(c, traits_type::eof()))
            return traits_type::eof();
        pending_ += traits_type::to_char_type(c);
        return c;
    }

    int sync() override
    {
        if (refuse_ == Refuse::Flush)
            return -1;
        // Overwrites in place: while the write fits, the length stays the same and the read
        // pointers into bytes_ stay valid.
        bytes_.replace(put_, pending_.size(), pending_);
        put_ += pending_.size();
        // Without this a second flush would write the same bytes again, further on.
        pending_.clear();
        return 0;
    }

private:
    std::string bytes_;
    Refuse refuse_;
    std::size_t put_ = 0;
    std::string pending_;
};

struct Case {
    const char* what;
    const char* before;
    SettingsBuffer::Refuse refuse;
    Ending ending;
    // Equal to `before` in every row that does not end in Written.
    const char* after;
};

std::ostream& operator<<(std::ostream& out, const Case& c) { return out << c.what; }

class SwitchOff : public testing::TestWithParam<Case> {};

TEST_P(SwitchOff, WritesOnlyTheZeroAndReportsTheTruth)
{
    const Case& c = GetParam();
    SettingsBuffer buffer(c.before, c.refuse);
    std::iostream settings(&buffer);
    // Must run before the bytes are compared, since it does the writing.
    EXPECT_EQ(switchOff(settings), c.ending);
    EXPECT_EQ(buffer.bytes(), c.after);
}

using Refuse = SettingsBuffer::Refuse;

INSTANTIATE_TEST_SUITE_P(
    Table, SwitchOff,
    testing::Values(
        Case{"written", "[a]\r\nQuickList=1\r\n}\r\n", Refuse::Nothing, Ending::Written, "[a]\r\nQuickList=0\r\n}\r\n"},
        // the scan reads to the end of the file here, and the write must still happen
        Case{"last line without a line end", "a\r\nQuickList=1", Refuse::Nothing, Ending::Written, "a\r\nQuickList=0"},
        Case{"only the first 1 of 11", "QuickList=11\n", Refuse::Nothing, Ending::Written, "QuickList=01\n"},
        Case{"already off", "QuickList=0\r\n", Refuse::Nothing, Ending::AlreadyOff, "QuickList=0\r\n"},
        Case{"not found", "}\r\nQuickList=1\r\n", Refuse::Nothing, Ending::Failed, "}\r\nQuickList=1\r\n"},
        Case{"positioning fails", "QuickList=1", Refuse::Seek, Ending::Failed, "QuickList=1"},
        Case{"writing fails", "QuickList=1", Refuse::Write, Ending::Failed, "QuickList=1"},
        Case{"flushing fails", "QuickList=1", Refuse::Flush, Ending::Failed, "QuickList=1"}));

}  // namespace
