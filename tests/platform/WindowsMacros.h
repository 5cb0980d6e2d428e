#pragma once
// The macros the Windows headers define for functions that take text: each plain name
// stands for its wide-character form, as winbase.h and winuser.h write them when UNICODE
// is defined. Any file of ours that sees both these macros and a platform function of the
// same name would call a function that does not exist. The header-name test compiles every
// platform header under them.

#define DeleteFile DeleteFileW
#define MoveFile MoveFileW
#define CopyFile CopyFileW
#define CreateDirectory CreateDirectoryW
#define RemoveDirectory RemoveDirectoryW
#define CreateProcess CreateProcessW
#define CreateWindowW(lpClassName, lpWindowName, dwStyle, x, y, nWidth, nHeight, hWndParent, hMenu, hInstance, \
                      lpParam)                                                                                 \
    CreateWindowExW(0L, lpClassName, lpWindowName, dwStyle, x, y, nWidth, nHeight, hWndParent, hMenu, hInstance,  \
                    lpParam)
#define CreateWindow CreateWindowW
#define FindWindow FindWindowW
#define SendMessage SendMessageW
#define PostMessage PostMessageW
#define DrawText DrawTextW
#define GetCommandLine GetCommandLineW
#define GetProfileInt GetProfileIntW
#define GetProfileString GetProfileStringW
#define CreateFile CreateFileW
#define CreateEvent CreateEventW
#define CreateMutex CreateMutexW
#define GetTempPath GetTempPathW
#define GetCurrentDirectory GetCurrentDirectoryW
#define SetCurrentDirectory SetCurrentDirectoryW
#define GetFileAttributes GetFileAttributesW
#define SetFileAttributes SetFileAttributesW
#define GetModuleFileName GetModuleFileNameW
#define ShellExecute ShellExecuteW
#define MessageBox MessageBoxW
#define LoadImage LoadImageW
#define GetMessage GetMessageW
#define DispatchMessage DispatchMessageW
#define RegisterClass RegisterClassW
#define SetWindowText SetWindowTextW
#define GetWindowText GetWindowTextW

// Every name above, for code that checks each of them.
#define DAV_WINDOWS_MACRO_NAMES(X)                                                                               \
    X(DeleteFile) X(MoveFile) X(CopyFile) X(CreateDirectory) X(RemoveDirectory) X(CreateProcess) X(CreateWindow) \
    X(FindWindow) X(SendMessage) X(PostMessage) X(DrawText) X(GetCommandLine) X(GetProfileInt)                   \
    X(GetProfileString) X(CreateFile) X(CreateEvent) X(CreateMutex) X(GetTempPath) X(GetCurrentDirectory)        \
    X(SetCurrentDirectory) X(GetFileAttributes) X(SetFileAttributes) X(GetModuleFileName) X(ShellExecute)        \
    X(MessageBox) X(LoadImage) X(GetMessage) X(DispatchMessage) X(RegisterClass) X(SetWindowText)                \
    X(GetWindowText)
