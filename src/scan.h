// The settings scan: where the "QuickList" setting's on-value sits in a
// settings file.
//
// Contract. The source is read forward from where it stands, as bytes in
// lines that end at LF; a CR before the LF, a NUL or a Ctrl-Z are bytes of
// the line like any other. The first line holding "QuickList" (in that case)
// is the setting's line, unless a line holding "}" comes before it:
//   - a "1" anywhere on it:      Found, patchOffset = the file offset of the
//                                first "1" on that line (before or after the key);
//   - no "1" but a "0":          AlreadyOff;
//   - otherwise, or no such line, or a read failure: NotFound, with which
//     of the three it was.
// The scan stops as soon as the answer is known, never writes, and holds one
// block and a few counters, never a whole line. The block is static storage:
// one scan at a time.
#pragma once

#include <cstddef>
#include <cstdint>

enum class ScanOutcome { Found, AlreadyOff, NotFound };

// Why the scan found no answer.
enum class NoAnswer {
    NoSettingLine,  // no line holds the key before the first line that holds "}", or the file ends first
    NeitherDigit,   // the setting's line holds neither "1" nor "0"
    ReadFailed,     // a read failed: the source says why
};

struct ScanResult {
    ScanOutcome outcome = ScanOutcome::NotFound;
    std::int64_t patchOffset = 0;                 // byte offset of the "1"; meaningful only when Found
    NoAnswer noAnswer = NoAnswer::NoSettingLine;  // meaningful only when NotFound
};

// What the scan reads the settings file from.
class ByteSource {
public:
    // Reads up to `size` bytes: the count, 0 at the end, negative on a failure.
    virtual std::ptrdiff_t read(char* into, std::size_t size) = 0;

protected:
    ByteSource() = default;
    ByteSource(const ByteSource&) = default;
    ByteSource& operator=(const ByteSource&) = default;
    ~ByteSource() = default;
};

// The scan reads the source in blocks of this many bytes.
inline constexpr std::size_t kScanBlockSize = std::size_t{128} * 1024;

ScanResult scanQuickList(ByteSource& settings);

// The same scan in blocks of `blockSize` bytes (1 to kScanBlockSize), so
// that tests can put block edges anywhere; scanQuickList uses kScanBlockSize.
ScanResult scanQuickListInBlocks(ByteSource& settings, std::size_t blockSize);
