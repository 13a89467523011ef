// The scan's rules as a table of small files and their answers: the unit
// tests hold the scan and the reference to it, the process tests both
// programs, which must agree on every row.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "scan.h"

// One row: input bytes and the whole answer expected for them. Rows are filled by position, so a
// field added or moved here shifts the meaning of every row in the table; a new one belongs at the
// end, with a default.
struct ScanCase {
    const char* what;
    // A std::string rather than a char pointer, because some rows hold NUL bytes and need the
    // length kept with them.
    std::string bytes;
    ScanOutcome outcome;
    // Counted in bytes from 0 at the start of the file, with CR and LF included: in
    // "a\r\nQuickList=1" the last line starts at 3 and its 1 is 10 further on, so 13. The other
    // outcomes carry 0.
    std::int64_t offset;                          // of the "1", for Found
    // The default fits rows where no key line is reached. A row whose key line holds neither 1 nor
    // 0 must name NeitherDigit itself.
    NoAnswer noAnswer = NoAnswer::NoSettingLine;  // for NotFound
};

// Lets a failed test name the row by its description.
inline std::ostream& operator<<(std::ostream& out, const ScanCase& row) { return out << row.what; }

// The table is built on the first call and lives until the program ends, so references to its rows
// stay valid.
inline const std::vector<ScanCase>& scanCases()
{
    using namespace std::string_literals;
    // Literals with a NUL need the s suffix, or the string would end at the NUL. The 1 after a NUL
    // is spelled \x31 because "\01" would be read as one octal escape. In the last row the x's and
    // the LF fill kScanBlockSize - 11 bytes, so the key's 0 is the last byte of the first block
    // and the 1 sits at offset kScanBlockSize: a scan that settled on the 0 at the block's end
    // would wrongly answer AlreadyOff.
    static const std::vector<ScanCase> cases = {
        {"empty file", "", ScanOutcome::NotFound, 0},
        {"setting on the first line", "QuickList=1\r\n", ScanOutcome::Found, 10},
        {"last line without a line end", "a\r\nQuickList=1", ScanOutcome::Found, 13},
        {"each blank line adds its CR LF", "\r\n\r\n\r\nQuickList=1\r\n", ScanOutcome::Found, 16},
        {"LF-only lines count one byte each", "a\nb\nQuickList=1\n", ScanOutcome::Found, 14},
        {"mixed line ends", "a\r\nb\n\nQuickList=1\r\n", ScanOutcome::Found, 16},
        {"value 10: its 1", "QuickList=10\r\n", ScanOutcome::Found, 10},
        {"value 11: the first 1", "QuickList=11\r\n", ScanOutcome::Found, 10},
        {"a 1 before the key is the first", "1;QuickList=0\r\n", ScanOutcome::Found, 0},
        {"a 1 wins over a 0 before it", "QuickList=0 1\r\n", ScanOutcome::Found, 12},
        {"already off", "[x]\r\nQuickList=0\r\n", ScanOutcome::AlreadyOff, 0},
        {"off on a last line without a line end", "[S]\r\nQuickList=0", ScanOutcome::AlreadyOff, 0},
        {"a 1 on another line is not the setting's", "x=1\r\nQuickList=0\r\n", ScanOutcome::AlreadyOff, 0},
        {"neither digit", "QuickList=2\r\n", ScanOutcome::NotFound, 0, NoAnswer::NeitherDigit},
        {"the key alone", "QuickList", ScanOutcome::NotFound, 0, NoAnswer::NeitherDigit},
        {"only the first key line decides", "QuickList=0\r\nQuickList=1\r\n", ScanOutcome::AlreadyOff, 0},
        {"other case is an ordinary line", "quicklist=1\r\nQUICKLIST=1\r\nQuickList=1", ScanOutcome::Found, 36},
        {"near misses", "QuickLis=1\r\nuickList=1\r\nQuick List=1\r\n", ScanOutcome::NotFound, 0},
        {"a partial key before the key", "QQuickLisQuickList=1", ScanOutcome::Found, 19},
        // The first line that holds the key is the setting's, whatever else it holds.
        {"the key inside a longer name", "QuickListSize=10\r\nQuickList=1\r\n", ScanOutcome::Found, 14},
        {"the key inside another name", "NoQuickList=1\r\nQuickList=0\r\n", ScanOutcome::Found, 12},
        {"a comment that names the key", "; set QuickList=1 to enable\r\nQuickList=0\r\n", ScanOutcome::Found, 16},
        {"a brace first hides the setting", "}\r\nQuickList=1\r\n", ScanOutcome::NotFound, 0},
        {"a brace anywhere on an earlier line", "a = {b}\r\nQuickList=1\r\n", ScanOutcome::NotFound, 0},
        {"an opening brace means nothing", "{\r\nQuickList=1\r\n}\r\n", ScanOutcome::Found, 13},
        {"brace after the key on its line", "QuickList=1 }\r\n", ScanOutcome::Found, 10},
        {"brace before the key on its line", "} QuickList=1\r\n", ScanOutcome::Found, 12},
        {"brace and a 1 before the key", "1 } QuickList=0", ScanOutcome::Found, 0},
        {"brace line without key, setting further on", "x\r\n{}\r\nQuickList=1", ScanOutcome::NotFound, 0},
        {"the key split over two lines", "Quick\r\nList=1\r\n", ScanOutcome::NotFound, 0},
        {"the value on the next line", "QuickList=\r\n1\r\n", ScanOutcome::NotFound, 0, NoAnswer::NeitherDigit},
        {"NUL counts as a byte of its line", "a\0b\r\nQuickList=1"s, ScanOutcome::Found, 15},
        {"key after a NUL is found", "\0QuickList=1\r\n"s, ScanOutcome::Found, 11},
        {"1 after a NUL is found", "QuickList=\0\x31\r\n"s, ScanOutcome::Found, 11},
        {"NUL inside the key breaks it", "Quick\0List=1\r\n"s, ScanOutcome::NotFound, 0},
        {"a lone CR is an ordinary byte", "a\rQuickList=1\r\n", ScanOutcome::Found, 12},
        {"CR CR LF", "a\r\r\nQuickList=1\r\n", ScanOutcome::Found, 14},
        {"Ctrl-Z is an ordinary byte", "\x1a\r\nQuickList=1", ScanOutcome::Found, 13},
        {"a line of CRs", "\r\r\r", ScanOutcome::NotFound, 0},
        // The setting's 1 the one byte past the first block: the last read is of one byte.
        {"the 1 alone in the last read", std::string(kScanBlockSize - 12, 'x') + "\nQuickList=01", ScanOutcome::Found,
         static_cast<std::int64_t>(kScanBlockSize)}};
    return cases;
}
