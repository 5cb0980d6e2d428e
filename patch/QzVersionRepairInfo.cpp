#include "patch/QzVersionRepairInfo.h"

#include "common/TextHelpers.h"
#include "patch/DescriptionFields.h"
#include "patch/IniDocument.h"
#include "patch/Envelope.h"
#include "patch/UnCyptWorkCopy.h"
#include "platform/Profile.h"

#include <algorithm>
#include <climits>
#include <utility>

namespace {

constexpr const char* SECTION_VERSION = "Version";
constexpr const char* KEY_VERSION = "Version";
constexpr const char* SECTION_FILE_LIST = "FileList";
constexpr const char* KEY_FILE_COUNT = "FileCount";
constexpr const char* KEY_FILE_PREFIX = "File";
constexpr size_t ENTRY_FIELD_COUNT = 5;
// The version-only reader's value buffer: at most 259 characters.
constexpr size_t VERSION_BUFFER_SIZE = 260;

// Makes the working copy and unwraps it; false when it cannot be unwrapped.
bool UnwrapWorkCopy(const UnCyptWorkCopy& copy) {
    if (!copy.Made()) return false;
    SpecialFileKey key;
    MakeCryptKey(key);
    return DecryptSpecialFile(key, copy.Path());
}

// The number i of a key spelled exactly "File" + i (decimal, no leading zeros), capped at
// INT_MAX, or -1.
int EntryNumber(const std::string& key) {
    const std::string prefix = KEY_FILE_PREFIX;
    if (key.size() <= prefix.size() || key.compare(0, prefix.size(), prefix) != 0) return -1;
    const std::string digits = key.substr(prefix.size());
    if (digits.size() > 1 && digits[0] == '0') return -1;
    long long value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return -1;
        value = std::min<long long>(value * 10 + (c - '0'), INT_MAX);
    }
    return static_cast<int>(value);
}

// The values of the keys File0 .. File<count-1> of the file list that are present, in index
// order, each the first entry with its key. The same as looking every index up in turn, but
// bounded by the entries the file holds rather than by the count it states. beyond: the
// entry keys at or beyond count (a count damaged to read too low leaves some).
std::vector<const std::string*> EntryValues(const IniDocument& doc, int count, int& beyond) {
    std::vector<std::pair<int, const std::string*>> found;
    beyond = 0;
    for (const IniSectionRec& section : doc.GetSections()) {
        if (section.name != SECTION_FILE_LIST) continue;
        for (const IniEntry& entry : section.entries) {
            const int number = EntryNumber(entry.key);
            if (number < 0) continue;
            if (number < count) {
                found.emplace_back(number, &entry.value);
            } else {
                ++beyond;
            }
        }
        break;
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<const std::string*> values;
    values.reserve(found.size());
    for (size_t i = 0; i < found.size(); ++i) {
        if (i > 0 && found[i].first == found[i - 1].first) continue;  // first entry wins
        values.push_back(found[i].second);
    }
    return values;
}

}  // namespace

bool QzVersionRepairInfo::InputVerRepairInfoFile(const std::string& path) {
    UnCyptWorkCopy copy(path);
    if (!UnwrapWorkCopy(copy)) return false;

    // A line that fails to parse ends the load; what stood before it is still read.
    IniDocument doc;
    doc.LoadFile(copy.Path());

    std::string value;
    std::string comment;
    m_strVersion.clear();
    if (doc.ReadString(SECTION_VERSION, KEY_VERSION, value, comment) == INI_SUCCESS) {
        m_strVersion = value;
    }
    std::string countText;
    doc.ReadString(SECTION_FILE_LIST, KEY_FILE_COUNT, countText, comment);
    const int count = AtoiField(countText);
    m_nDeclaredFileCount = count;

    const std::vector<const std::string*> values = EntryValues(doc, count, m_nEntriesBeyondCount);
    m_vecRepairFileInfo.reserve(m_vecRepairFileInfo.size() + values.size() + 1);
    for (const std::string* entryValue : values) {
        const std::vector<std::string> fields = SplitAtCommas(*entryValue);
        if (fields.size() != ENTRY_FIELD_COUNT) continue;
        RepairFileInfo info;
        info.m_strFilePath = fields[0];
        info.m_strMd5 = fields[1];
        info.m_strCrc = fields[2];
        info.m_nFileSize = Atoi64Field(fields[3]);
        info.m_nCheckFlag = AtoiField(fields[4]);
        m_vecRepairFileInfo.push_back(std::move(info));
    }
    return true;
}

bool QzVersionRepairInfo::InputVerRepairInfoVersion(const std::string& path) {
    UnCyptWorkCopy copy(path);
    if (!UnwrapWorkCopy(copy)) return false;
    m_strVersion =
        platform::ReadProfileString(SECTION_VERSION, KEY_VERSION, "", VERSION_BUFFER_SIZE, copy.Path());
    return true;
}
