// A stand-in for the system layer (src/system.h), for the driver's table:
// the settings file is a script of what each call answers, and each call
// the driver makes is logged in order. Linked instead of the real layer,
// never into a program.
#pragma once

#include <string>
#include <vector>

#include "system.h"

struct StandIn {
    FileError open = FileError::None;
    std::string bytes;                        // what the reads give
    FileError readFailure = FileError::None;  // the first read fails so, unless None
    std::vector<bool> stillAsOpened;          // the answers in turn; true once they run out
    bool store = true;                        // whether each succeeds
    bool flush = true;
    bool close = true;

    std::vector<std::string> calls;  // "open", "read", "still", "store 10 1 0", "flush", "close", "line TEXT"
};

// The script of the next run, and its log: reset by each test.
StandIn& standIn();
