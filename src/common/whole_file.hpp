// Files read and written whole. A file is written to a temporary name beside it and
// renamed over the old one once complete, so a reader (or a study interrupted at any
// moment) finds either the old file or the whole new one, never half a file.
#pragma once

#include <string>

namespace bemhom {

// The content of a regular file; false (and an empty text) when it cannot be read.
bool ReadWholeFile(const std::string& path, std::string* text);

// Writes `text` to `path` whole: temporary file, flushed to the storage device, renamed.
// A symbolic link is followed (the file it names is replaced, with its permissions), and
// anything there that is not a regular file (a device, a pipe) is refused.
// Returns "" when done, else the reason (the old file, if any, is then left as it was).
std::string WriteFileWhole(const std::string& path, const std::string& text);

}  // namespace bemhom
