// File and folder helpers over the platform layer: existence tests, sizes
// and times of files (times rounded down to the second) and creation of the
// missing folders of a path.
#pragma once

#include <cstdint>
#include <string>

#include "core/path_parts.h"

// True when the path exists and is not a folder.
bool fileExists(const std::string& path);
// True when the path exists (file or folder).
bool fileExistsAt(const std::string& path);
// True when the path exists and is a folder.
bool isFolder(const std::string& path);
// The low 32 bits of the file's size; 0 when nothing is found.
uint32_t fileSizeOf(const std::string& path);
// The last-write time as a 64-bit file time rounded down to the second; 0
// when nothing is found.
uint64_t fileTimeOf(const std::string& path);
// A file time with its milliseconds cleared; one that cannot be converted
// comes back unchanged.
uint64_t fileTimeRoundToSecond(uint64_t time);
// A file time in the platform's local time as the C library's ctime writes
// it, without ctime's trailing line feed ("Thu Dec 24 20:47:28 2026"); empty
// for a time that has no calendar date.
std::string fileTimeCtimeText(uint64_t time);

// Creates every missing folder of `parts` except the last component (the
// file name). False when not even the first component exists (a root "\"
// always does) or when a folder cannot be created.
bool createFolders(const PathParts& parts);
bool createFoldersForFile(const std::string& path);
