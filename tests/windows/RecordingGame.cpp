// The game of the Windows end-to-end test: a small Windows program that writes its
// arguments and its working directory, one "arg=" or "dir=" line each in UTF-8, to
// game-record.txt in the folder above its own (the game root, outside the client the test
// compares), then exits.

#include <windows.h>

#include <cstdio>
#include <shellapi.h>
#include <string>

namespace {

std::string Utf8(const wchar_t* text) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string utf8(n > 0 ? size_t(n) : 1, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8.data(), n, nullptr, nullptr);
    utf8.resize(utf8.size() - 1);
    return utf8;
}

}  // namespace

int main() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argv == nullptr) return 100;
    std::wstring record(MAX_PATH * 4, L'\0');
    record.resize(GetModuleFileNameW(nullptr, record.data(), DWORD(record.size())));
    record.resize(record.find_last_of(L'\\'));   // the client folder
    record.resize(record.find_last_of(L'\\') + 1);  // the game root
    record += L"game-record.txt";
    FILE* out = _wfopen(record.c_str(), L"wb");
    if (out == nullptr) return 101;
    for (int i = 1; i < argc; ++i) std::fprintf(out, "arg=%s\n", Utf8(argv[i]).c_str());
    wchar_t dir[MAX_PATH * 4];
    GetCurrentDirectoryW(MAX_PATH * 4, dir);
    std::fprintf(out, "dir=%s\n", Utf8(dir).c_str());
    std::fclose(out);
    return 0;
}
