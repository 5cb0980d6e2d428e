#pragma once
// The working copy through which enveloped lists and descriptions are read without rewriting
// their source: "GameInfo.ini.UnCypt" in a directory of its own that only the user can
// enter (made fresh in the temporary directory for each copy), created exclusively and never
// through a symbolic link. Another local user can neither plant the copy nor point it
// elsewhere.

#include "common/LayoutNames.h"

#include <string>

// Copies source into a new private directory on construction and removes the copy and the
// directory on destruction, whatever happened between.
class UnCyptWorkCopy {
public:
    explicit UnCyptWorkCopy(const std::string& source);
    ~UnCyptWorkCopy();
    UnCyptWorkCopy(const UnCyptWorkCopy&) = delete;
    UnCyptWorkCopy& operator=(const UnCyptWorkCopy&) = delete;

    // True when the copy was made.
    bool Made() const { return m_bMade; }
    const std::string& Path() const { return m_strPath; }

private:
    std::string m_strDir;
    std::string m_strPath;
    bool m_bMade = false;
};
