/*
 * Loads an INI file into an ordered list of sections with their entries and comments, then looks
 * values up in it. LoadFile reads raw blocks, splits them at LF and passes each line to
 * handleLine. The first error stops the load, keeps the sections read so far and leaves its
 * message in m_strLastError. Comment lines and blank lines build up pendingComment, which is
 * attached to the next section or entry; entries that come before any header go into a nameless
 * first section.
 */
#include "patch/IniDocument.h"

#include "platform/Files.h"

#include <cctype>
#include <cstdlib>
#include <unordered_set>

namespace {

// std::isspace also strips '\r', so a file with CRLF line ends parses like one with LF.
std::string Trim(const std::string& text) {
    size_t first = 0;
    while (first < text.size() && std::isspace(static_cast<unsigned char>(text[first]))) ++first;
    size_t last = text.size();
    while (last > first && std::isspace(static_cast<unsigned char>(text[last - 1]))) --last;
    return text.substr(first, last - first);
}

}  // namespace

void IniDocument::Clear() {
    m_strPath.clear();
    m_sections.clear();
}

int IniDocument::LoadFile(const std::string& path) {
    Clear();
    m_strPath = path;
    platform::File file;
    if (!file.Open(path, platform::File::Mode::Read)) {
        m_strLastError = "open" + path + " file failed";
        return INI_OPEN_FAILED;
    }
    // The nameless section's name "" is already in names, so a header that trims to empty, such as
    // "[ ]", fails as a duplicate, not as an empty name.
    m_sections.push_back(IniSectionRec{});
    IniSectionRec* current = &m_sections.back();
    std::string pendingComment;
    // The names taken so far, so that a file of many sections loads in linear time.
    std::unordered_set<std::string> names = {std::string()};

    // Handles one line; returns the result code (0 to go on).
    auto handleLine = [&](const std::string& raw) -> int {
        std::string line = Trim(raw);
        if (line.empty()) {
            pendingComment += '\n';
            return INI_SUCCESS;
        }
        // A line that starts with the marker is a whole-line comment and is kept with the marker
        // included.
        if (line.compare(0, m_strCommentMarker.size(), m_strCommentMarker) == 0) {
            pendingComment += line;
            pendingComment += '\n';
            return INI_SUCCESS;
        }
        std::string content = line;
        std::string rightComment;
        // The first marker anywhere splits the line, so a value can never contain the marker; "k =
        // v<marker> note" gives value "v" and right comment "note".
        size_t marker = line.find(m_strCommentMarker);
        if (marker != std::string::npos) {
            content = Trim(line.substr(0, marker));
            rightComment = Trim(line.substr(marker + m_strCommentMarker.size()));
        }
        if (!content.empty() && content[0] == '[') {
            size_t close = content.find(']');
            if (close == std::string::npos) {
                m_strLastError = "no matched ] found";
                return INI_NO_CLOSING_BRACKET;
            }
            // Only "[]" is caught here; any text after the ']' is ignored.
            if (close == 1) {
                m_strLastError = "section name is empty";
                return INI_EMPTY_SECTION_NAME;
            }
            std::string name = Trim(content.substr(1, close - 1));
            if (!names.insert(name).second) {
                m_strLastError = "section " + name + "already exist";
                return INI_DUPLICATE_SECTION;
            }
            m_sections.push_back(IniSectionRec{name, pendingComment, rightComment, {}});
            current = &m_sections.back();
        } else {
            // Only the first '=' splits, so "a=b=c" gives key "a" and value "b=c"; a line with no
            // '=' stops the load.
            size_t eq = content.find('=');
            if (eq == std::string::npos) {
                m_strLastError = "parse line failed:" + content;
                return INI_PARSE_LINE_FAILED;
            }
            current->entries.push_back(IniEntry{Trim(content.substr(0, eq)),
                                                Trim(content.substr(eq + 1)), pendingComment,
                                                rightComment});
        }
        // Cleared only once a section or entry has taken the pending comment, so blank lines and
        // comment lines keep adding to it until then.
        pendingComment.clear();
        return INI_SUCCESS;
    };

    std::string line;
    char buffer[65536];
    for (;;) {
        int64_t n = file.Read(buffer, sizeof buffer);
        // A read error ends the loop just as the end of the file does, and LoadFile still reports
        // success for what it read.
        if (n <= 0) break;
        for (int64_t i = 0; i < n; ++i) {
            if (buffer[i] != '\n') {
                line += buffer[i];
                continue;
            }
            if (int rc = handleLine(line); rc != INI_SUCCESS) return rc;
            line.clear();
        }
    }
    // A last line without a closing LF is still handled.
    if (!line.empty()) {
        if (int rc = handleLine(line); rc != INI_SUCCESS) return rc;
    }
    return INI_SUCCESS;
}

int IniDocument::ReadString(const std::string& section, const std::string& key,
                            std::string& value, std::string& comment) {
    // Duplicate section names are refused at load, so at most one section matches; within it, the
    // first entry with the key wins.
    for (const IniSectionRec& rec : m_sections) {
        if (rec.name != section) continue;
        for (const IniEntry& entry : rec.entries) {
            if (entry.key == key) {
                value = entry.value;
                comment = entry.comment;
                return INI_SUCCESS;
            }
        }
        m_strLastError = "not find the key " + key;
        return INI_KEY_NOT_FOUND;
    }
    m_strLastError = "not find the section " + section;
    return INI_SECTION_NOT_FOUND;
}

int IniDocument::ReadInt(const std::string& section, const std::string& key, int& number) {
    std::string value;
    std::string comment;
    int rc = ReadString(section, key, value, comment);
    // The conversion runs even when the lookup failed: value is then empty, number becomes 0 and
    // rc carries the error.
    number = std::atoi(value.c_str());
    return rc;
}
