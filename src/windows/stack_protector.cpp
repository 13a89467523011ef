// The stack protector's guard and its failure, as Windows tools built by
// Microsoft's compiler have them (/GS): the guard seeded at start-up from
// KERNEL32 alone, and a failed check ending the process at once with
// STATUS_STACK_BUFFER_OVERRUN. GCC's code calls these two names; with them
// defined here, MinGW-w64's libssp, which seeds its guard through ADVAPI32
// and reports through the C runtime, is never linked.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdint>

// The guard before the seeding, for whatever runs before it: never 0, and
// with its top two bytes 0, as /GS keeps its cookie.
extern "C" {

std::uintptr_t __stack_chk_guard = 0x00002b992ddfa232u;

// A check failed: the stack is not to be trusted, so nothing is unwound,
// flushed or reported; the process ends as /GS ends it (0xC0000409).
[[noreturn]] void __stack_chk_fail()
{
    (void)TerminateProcess(GetCurrentProcess(), STATUS_STACK_BUFFER_OVERRUN);
    __builtin_trap();
}
}

namespace {

// Seeds the guard before the program's own code runs, from what varies
// between runs: the time, the performance counter, the process and thread
// ids. Unprotected itself, as its own check would fail once the guard
// changed under it.
__attribute__((constructor(101), no_stack_protector)) void seedStackGuard()
{
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    LARGE_INTEGER counter{};
    (void)QueryPerformanceCounter(&counter);
    std::uintptr_t guard = (std::uintptr_t{now.dwHighDateTime} << 32 | now.dwLowDateTime) ^
                           static_cast<std::uintptr_t>(counter.QuadPart) ^ GetCurrentProcessId() ^
                           (std::uintptr_t{GetCurrentThreadId()} << 32);
    guard &= 0x0000ffffffffffffu;
    if (guard != 0)
        __stack_chk_guard = guard;
}

}  // namespace
