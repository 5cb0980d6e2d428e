// A small Windows program the process tests start: it writes its arguments and its working
// directory, one "arg=" or "dir=" line each in UTF-8, to the file named by its first
// argument, then exits with the code its second argument gives; "wait" as the second
// argument makes it sleep until it is terminated.

#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <shellapi.h>
#include <string>

namespace {

void WriteLine(FILE* out, const char* label, const wchar_t* text) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string utf8(n > 0 ? size_t(n) : 1, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8.data(), n, nullptr, nullptr);
    std::fprintf(out, "%s=%s\n", label, utf8.c_str());
}

}  // namespace

int main() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argv == nullptr || argc < 3) return 100;
    FILE* out = _wfopen(argv[1], L"wb");
    if (out == nullptr) return 101;
    for (int i = 0; i < argc; ++i) WriteLine(out, "arg", argv[i]);
    wchar_t dir[MAX_PATH * 4];
    GetCurrentDirectoryW(MAX_PATH * 4, dir);
    WriteLine(out, "dir", dir);
    std::fclose(out);
    if (std::wcscmp(argv[2], L"wait") == 0) Sleep(INFINITE);
    return _wtoi(argv[2]);
}
