/*
 * Loads a manager's content through g_fileDatabase, which must be set first. loadFromDatabase
 * takes the single file when the manager names one; otherwise it goes through the files of the
 * package extension and group and passes the bytes to the virtual readItem.
 */
#include "files/data_manager.h"

#include <string>

#include "core/log.h"
#include "core/memory_stream.h"
#include "files/file_database.h"

namespace {
bool nonEmpty(const char* text) { return text && *text; }
}  // namespace

bool DataManager::hasSingleFile() const {
  return nonEmpty(singleFileExtension()) && nonEmpty(singleFileName());
}

bool DataManager::readSingleFile(int mode) {
  MemoryStream stream;
  if (!g_fileDatabase->loadResource(stream, singleFileExtension(), singleFileName(), group())) {
    return logError("Expected single file data for package [%s]", title());
  }
  // This is the virtual overload with three parameters. Only a negative result is a failure; the
  // base version returns 0 and so passes.
  if (readSingleFile(stream, singleFileName(), mode) < 0) {
    std::string path = "invalid";
    uint32_t id = g_fileDatabase->findFile(singleFileExtension(), singleFileName(), group());
    g_fileDatabase->filePath(path, id, true);
    return logError("Can't read single file data from package [%s](file [%s])", title(),
                    path.c_str());
  }
  return true;
}

bool DataManager::loadFromDatabase(int mode) {
  if (hasSingleFile()) {
    if (!readSingleFile(0)) return logError("Can't initialize %s from single file", title());
    return true;
  }
  bool ok = true;
  // One stream serves the whole loop, since readResource releases its old content first.
  MemoryStream stream;
  int count = g_fileDatabase->countFiles(packageExtension(), group());
  for (int n = 0; n < count; ++n) {
    uint32_t id = g_fileDatabase->fileIdAt(packageExtension(), n, group());
    const char* name = g_fileDatabase->fileName(id);
    // An id without a name gives null, which a std::string must not be built from.
    std::string itemName = name ? name : "";
    if (!g_fileDatabase->readResource(stream, id)) {
      ok = logError("Skip resource [%s]", itemName.c_str());
      continue;
    }
    if (readItem(stream, itemName.c_str(), mode) < 0) {
      ok = logError("Can't read resource [%s] data", itemName.c_str());
    }
  }
  return ok;
}
