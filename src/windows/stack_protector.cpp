// The stack protector's guard and its failure, for the exes that MinGW-w64's
// GCC builds with -fstack-protector-strong: GCC's code calls these two
// names, and with them defined here, MinGW-w64's libssp, which reports
// through the C runtime before it aborts, is never linked. The guard is
// seeded at start-up from KERNEL32 alone, as Microsoft's compiler seeds its
// /GS cookie.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdint>

// What the guard's layout assumes: a 64-bit target, whose user addresses
// and thread ids leave the guard's top two bytes free to be 0.
static_assert(sizeof(std::uintptr_t) == 8, "the stack guard is laid out for a 64-bit target");

// The guard before the seeding, for whatever runs before it: never 0, and
// with its top two bytes 0, as /GS keeps its cookie, so that a string
// overrun that copies up to a NUL can't also copy the guard.
// (Reserved names, as they must be: GCC's code calls them.)
extern "C" {

// NOLINTNEXTLINE(bugprone-reserved-identifier)
std::uintptr_t __stack_chk_guard = 0x00002b992ddfa232u;

// A check failed: the stack is not to be trusted, so nothing is unwound,
// flushed or reported, and the process ends at once with /GS's status,
// STATUS_STACK_BUFFER_OVERRUN (0xC0000409), which is what its caller sees.
// That is all it leaves behind: where /GS fails fast (__fastfail), Windows
// Error Reporting records a crash, with its dump and an Application Error
// event; here no crash is recorded, and the status alone tells.
// NOLINTNEXTLINE(bugprone-reserved-identifier)
[[noreturn]] void __stack_chk_fail()
{
    (void)TerminateProcess(GetCurrentProcess(), STATUS_STACK_BUFFER_OVERRUN);
    __builtin_trap();
}
}

namespace {

// Seeds the guard before the program's own code runs, from what varies
// between runs: the time, the performance counter, the process and thread
// ids, and where the stack lies (which address-space randomisation moves).
// Unprotected itself, as its own check would fail once the guard changed
// under it.
__attribute__((constructor(101), no_stack_protector)) void seedStackGuard()
{
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    LARGE_INTEGER counter{};
    (void)QueryPerformanceCounter(&counter);
    std::uintptr_t guard = (std::uintptr_t{now.dwHighDateTime} << 32 | now.dwLowDateTime) ^
                           static_cast<std::uintptr_t>(counter.QuadPart) ^ GetCurrentProcessId() ^
                           (std::uintptr_t{GetCurrentThreadId()} << 32) ^ reinterpret_cast<std::uintptr_t>(&now);
    guard &= 0x0000ffffffffffffu;
    if (guard != 0)
        __stack_chk_guard = guard;
}

}  // namespace
