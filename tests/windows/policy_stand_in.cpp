// A test fixture, never installed: linked into quicklist-off, it answers
// the run's look-up of SetProcessMitigationPolicy (GetProcAddress, through
// the import slot that the fixture defines in place of KERNEL32's; every
// other name is looked up as GetProcAddress would, through ntdll) with a
// stand-in that writes what it was asked on standard output, one line per
// call, and answers as QUICKLIST_OFF_POLICY_ANSWER says: "refused" fails
// the call, "missing" finds no such function, as on Windows 7; anything
// else grants it. Wine's own SetProcessMitigationPolicy takes any policy
// and keeps none, so only a stand-in shows what the run sets.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <winternl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" NTSTATUS NTAPI LdrGetProcedureAddress(HMODULE, const ANSI_STRING*, ULONG, void**);

namespace {

bool answerIs(const char* answer)
{
    const char* const told = std::getenv("QUICKLIST_OFF_POLICY_ANSWER");
    return told != nullptr && std::strcmp(told, answer) == 0;
}

BOOL WINAPI setPolicy(PROCESS_MITIGATION_POLICY policy, PVOID buffer, SIZE_T size)
{
    DWORD flags = 0;
    std::memcpy(&flags, buffer, size < sizeof flags ? size : sizeof flags);
    std::printf("SetProcessMitigationPolicy %d flags %08lx size %u\n", static_cast<int>(policy), flags,
                static_cast<unsigned>(size));
    std::fflush(stdout);
    if (answerIs("refused")) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return TRUE;
}

FARPROC WINAPI lookUp(HMODULE module, LPCSTR name)
{
    const bool byName = reinterpret_cast<ULONG_PTR>(name) > 0xffff;
    if (!byName || std::strcmp(name, "SetProcessMitigationPolicy") != 0) {
        ANSI_STRING asked{};
        RtlInitAnsiString(&asked, byName ? name : nullptr);
        void* found = nullptr;
        const ULONG ordinal = byName ? 0 : static_cast<ULONG>(reinterpret_cast<ULONG_PTR>(name));
        return LdrGetProcedureAddress(module, byName ? &asked : nullptr, ordinal, &found) >= 0
                   ? reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(found))
                   : nullptr;
    }
    if (!answerIs("missing"))
        return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(setPolicy));
    std::printf("GetProcAddress %s: not found\n", name);
    std::fflush(stdout);
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
}

}  // namespace

// The slot that the exe's calls of GetProcAddress go through.
extern "C" {
FARPROC(WINAPI* __imp_GetProcAddress)(HMODULE, LPCSTR) = lookUp;  // NOLINT: the import's own name
}
