// The POSIX layer's store of the byte into a shared mapping of its page
// (system.cpp), declared apart so that the unit tests can fault it on
// purpose.
#pragma once

#include <cstddef>

// Stores `value` at `at`, on the mapped page of `pageSize` bytes at `page`,
// if it still holds `expected`: whether it did. A fault at the page (the
// file cut short under the mapping, no room on the disk for the page) is a
// store not made, never the end of the process, even where the caller
// started it with SIGBUS blocked. Either way SIGBUS's handling and the
// signal mask are left as they were.
bool storeIfStill(char* page, std::size_t pageSize, volatile char* at, char expected, char value);
