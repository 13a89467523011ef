// hold-open.exe PATH MILLISECONDS MARKER: opens PATH for writing, sharing it
// with every other opener for reading, writing and deleting, as an
// application that keeps its settings file open does; makes the file MARKER
// once it holds it, holds it that long, and closes it. Exit status 0, or 1
// when it could not open PATH or make MARKER.
#include <windows.h>

#include <cwchar>

int wmain(int argc, wchar_t* argv[])
{
    if (argc != 4)
        return 2;
    const HANDLE file =
        CreateFileW(argv[1], GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 1;
    const HANDLE marker = CreateFileW(argv[3], GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (marker == INVALID_HANDLE_VALUE)
        return 1;
    CloseHandle(marker);
    Sleep(static_cast<DWORD>(std::wcstoul(argv[2], nullptr, 10)));
    CloseHandle(file);
    return 0;
}
