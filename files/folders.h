// Folder helpers over the platform layer.
#pragma once

#include <string>

// Creates every missing folder of the path's folder part (the last component
// is a file name). True when the folder exists afterwards.
bool createFoldersForFile(const std::string& path);
// Creates every missing folder of the path. True when it exists afterwards.
bool createFolders(const std::string& path);
bool folderExists(const std::string& path);
bool fileExists(const std::string& path);
