// The real registry of the current user and of the machine. An open key is kept as its full
// name ("HKEY_CURRENT_USER\SOFTWARE\..."), opened afresh for each operation, so a key is
// copyable and holds nothing to release. The machine's keys are read in the 32-bit view,
// where 32-bit programs (the runtime installers among them) register.

#include "platform/Registry.h"

#include "platform/win32/WinPath.h"

#include <algorithm>
#include <windows.h>

namespace platform {
namespace {

HKEY HiveKey(RegistryHive hive) { return hive == RegistryHive::LocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER; }

const char* HiveName(RegistryHive hive) {
    return hive == RegistryHive::LocalMachine ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER";
}

REGSAM View(HKEY hive) { return hive == HKEY_LOCAL_MACHINE ? KEY_WOW64_32KEY : 0; }

using win32::NarrowName;

bool IsValidComponent(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

// The key path without empty components, joined by "\"; false when a component is invalid.
bool NormalizeKeyPath(std::string_view path, std::string& normalized) {
    normalized.clear();
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('\\', start);
        if (end == std::string_view::npos) end = path.size();
        if (end > start) {
            const std::string_view part = path.substr(start, end - start);
            if (!IsValidComponent(part)) return false;
            if (!normalized.empty()) normalized += '\\';
            normalized += part;
        }
        start = end + 1;
    }
    return true;
}

// The hive and the path below it of a key's full name.
HKEY SplitName(const std::string& name, std::wstring& subkey) {
    const size_t slash = name.find('\\');
    subkey = slash == std::string::npos ? std::wstring() : win32::WideText(name.substr(slash + 1));
    return name.rfind("HKEY_LOCAL_MACHINE", 0) == 0 ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}

// An open handle to the key of that full name, closed on destruction.
class OpenedKey {
public:
    OpenedKey(const std::string& name, REGSAM access) {
        std::wstring subkey;
        const HKEY hive = SplitName(name, subkey);
        if (RegOpenKeyExW(hive, subkey.c_str(), 0, access | View(hive), &m_key) != ERROR_SUCCESS) m_key = nullptr;
    }
    ~OpenedKey() {
        if (m_key != nullptr) RegCloseKey(m_key);
    }
    OpenedKey(const OpenedKey&) = delete;
    OpenedKey& operator=(const OpenedKey&) = delete;
    HKEY get() const { return m_key; }

private:
    HKEY m_key = nullptr;
};

bool FoldedLess(const std::string& a, const std::string& b) {
    auto fold = [](unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; };
    const bool less = std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                                   [&](char x, char y) { return fold(x) < fold(y); });
    if (less) return true;
    const bool greater = std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end(),
                                                      [&](char x, char y) { return fold(x) < fold(y); });
    return !greater && a < b;
}

}  // namespace

// The real registry has no directory: its root is the registry itself.
std::string RegistryRoot() { return {}; }

bool RegistryKey::Open(RegistryHive hive, std::string_view path) { return Resolve(hive, path, false); }

bool RegistryKey::Create(RegistryHive hive, std::string_view path) { return Resolve(hive, path, true); }

bool RegistryKey::Resolve(RegistryHive hive, std::string_view path, bool create) {
    m_dir.clear();
    std::string normalized;
    if (!NormalizeKeyPath(path, normalized)) return false;
    const HKEY root = HiveKey(hive);
    const std::wstring subkey = win32::WideText(normalized);
    HKEY key = nullptr;
    const LSTATUS rc = create ? RegCreateKeyExW(root, subkey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                                KEY_READ | KEY_WRITE | View(root), nullptr, &key, nullptr)
                              : RegOpenKeyExW(root, subkey.c_str(), 0, KEY_READ | View(root), &key);
    if (rc != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    m_dir = std::string(HiveName(hive)) + (normalized.empty() ? "" : "\\" + normalized);
    return true;
}

bool RegistryKey::ReadValue(std::string_view name, RegistryValue& value, size_t maxBytes) const {
    if (!IsOpen()) return false;
    OpenedKey key(m_dir, KEY_QUERY_VALUE);
    if (key.get() == nullptr) return false;
    const std::wstring wideName = win32::WideText(name);
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExW(key.get(), wideName.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return false;
    if (size > maxBytes) return false;
    std::string data(size, '\0');
    if (RegQueryValueExW(key.get(), wideName.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size) !=
        ERROR_SUCCESS)
        return false;
    data.resize(size);
    if (type == REG_SZ || type == REG_EXPAND_SZ) {
        std::u16string text(data.size() / 2, u'\0');
        for (size_t i = 0; i < text.size(); ++i) {
            text[i] = static_cast<char16_t>(static_cast<unsigned char>(data[2 * i]) |
                                            (static_cast<unsigned char>(data[2 * i + 1]) << 8));
        }
        while (!text.empty() && text.back() == u'\0') text.pop_back();
        value.type = RegistryValueType::String;
        value.text = std::move(text);
        value.bytes.clear();
    } else {
        value.type = RegistryValueType::Binary;
        value.bytes = std::move(data);
        value.text.clear();
    }
    return true;
}

bool RegistryKey::WriteBinary(std::string_view name, std::string_view bytes) {
    return WriteValue(name, bytes, RegistryValueType::Binary);
}

bool RegistryKey::WriteString(std::string_view name, std::u16string_view text) {
    std::string data;
    for (char16_t c : text) {
        data += static_cast<char>(c & 0xFF);
        data += static_cast<char>(c >> 8);
    }
    data.append(2, '\0');  // the terminating null the system stores with a string
    return WriteValue(name, data, RegistryValueType::String);
}

// The system replaces a value in one step: a reader sees the old value or the new one.
bool RegistryKey::WriteValue(std::string_view name, std::string_view data, RegistryValueType type) {
    if (!IsOpen() || !IsValidComponent(name)) return false;
    OpenedKey key(m_dir, KEY_SET_VALUE);
    if (key.get() == nullptr) return false;
    const DWORD kind = type == RegistryValueType::String ? REG_SZ : REG_BINARY;
    return RegSetValueExW(key.get(), win32::WideText(name).c_str(), 0, kind, reinterpret_cast<const BYTE*>(data.data()),
                          static_cast<DWORD>(data.size())) == ERROR_SUCCESS;
}

bool RegistryKey::ListSubkeys(std::vector<std::string>& names) const {
    names.clear();
    if (!IsOpen()) return false;
    OpenedKey key(m_dir, KEY_ENUMERATE_SUB_KEYS);
    if (key.get() == nullptr) return false;
    wchar_t name[256];
    for (DWORD index = 0;; ++index) {
        DWORD length = static_cast<DWORD>(std::size(name));
        const LSTATUS rc = RegEnumKeyExW(key.get(), index, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (rc == ERROR_NO_MORE_ITEMS) break;
        if (rc != ERROR_SUCCESS) return false;
        names.push_back(NarrowName(std::wstring(name, length)));
    }
    std::sort(names.begin(), names.end(), FoldedLess);
    return true;
}

}  // namespace platform
