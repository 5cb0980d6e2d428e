#pragma once
// Reading a known number of bytes from a platform file.

#include <cstddef>
#include <cstdint>

#include "platform/Files.h"

// Reads exactly n bytes into buffer, across short reads. False on a read error or when the
// file ends first.
bool ReadExactly(platform::File& file, void* buffer, size_t n);
// The same from byte offset on, without moving the file position.
bool ReadAtExactly(platform::File& file, void* buffer, size_t n, uint64_t offset);
