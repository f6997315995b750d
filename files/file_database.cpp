/*
 * Answers requests for game files from two stores, loose files and packages. init loads the rules
 * and fills both; a lookup by name asks the loose store first, so a loose file hides a packed one
 * that matches the same request. A found file is known by its id, with 0 for none, and later calls
 * go to the store that owns the id. Reading tries a mapped view first and falls back to a stream,
 * and a successful read leaves the target at position 0.
 */
#include "files/file_database.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string_view>

#include "core/compressed_block.h"
#include "core/file_mapping.h"
#include "core/log.h"
#include "core/memory_stream.h"
#include "core/path_table.h"
#include "files/loose_store.h"
#include "files/package_store.h"
#include "files/resource_reader.h"
#include "files/resource_rules.h"
#include "platform/crt_random.h"

// DataManager uses this pointer without a check, so it must be set before a manager loads.
FileDatabase* g_fileDatabase = nullptr;

FileDatabase::FileDatabase()
    : m_packed(std::make_unique<FilePackageDBData>()),
      m_loose(std::make_unique<FilePackageLinkData>()) {}

FileDatabase::~FileDatabase() { clear(); }

void FileDatabase::clear() {
  m_ready = false;
  m_packed->clear();
  m_loose->clear();
}

namespace {

// Reads a resource whose bytes lie in memory (a mapped view) the way
// MemoryStream::readBlock reads a whole source: a compressed block is
// unpacked by it; the content of a stored block, or bare bytes, is copied
// straight into the target's fresh buffer, which is not cleared first.
int32_t readMappedResource(MemoryStream& target, const uint8_t* bytes, int32_t length) {
  // A block starts with a flag byte and a 32-bit content length. The bytes count as a block only
  // when that length plus the header is exactly the file's length; otherwise, or with a flag other
  // than 0 and 1, they are copied bare.
  if (length > kBlockHeaderSize) {
    uint8_t flag = bytes[0];
    uint32_t stored = 0;
    // memcpy, because the length lies at offset 1 and may be unaligned.
    std::memcpy(&stored, bytes + 1, sizeof stored);
    // Added in 64 bits, so that a huge stored value cannot wrap round and match by chance.
    if (int64_t(stored) + kBlockHeaderSize == length) {
      if (flag == 1) {
        MemoryStream wrapper(bytes, length);
        return target.readBlock(true, wrapper, length);
      }
      if (flag == 0) {
        if (!target.assign(bytes + kBlockHeaderSize, int32_t(stored))) return -1;
        return kBlockHeaderSize + int32_t(stored);
      }
    }
  }
  return target.assign(bytes, length) ? length : -1;
}

// Each time a package set or a root changes, the rules start from the base
// set in the current language.
void resetRulePlaceholders() {
  g_paths->set(PATH_RULES_LANGUAGE, g_paths->get(PATH_LANGUAGE));
  g_paths->set(PATH_RULES_SET_SUFFIX, "");
}

}  // namespace

// Starts from empty stores, so it can be called again. The order matters: PATH_RULES_ROOT is
// shared state, set to the main root before the packages load and to the external root before the
// loose files are collected. It keeps the external root afterwards.
bool FileDatabase::init(bool skipDebug) {
  clear();
  ResourceRules mainRules(RULES_MAIN);
  if (!mainRules.load(skipDebug)) {
    return logResourceError("Can't initialize resource rules from file [%s]",
                            g_paths->c_str(PATH_DATA_INDEX));
  }
  mainRules.filter();
  ResourceRules externalRules(RULES_EXTERNAL);
  if (!externalRules.load(skipDebug)) {
    return logResourceError("Can't initialize EXT resource rules from file [%s]",
                            g_paths->c_str(PATH_EXT_DATA_INDEX));
  }
  resetRulePlaceholders();
  g_paths->set(PATH_RULES_ROOT, g_paths->get(PATH_RULES_MAIN_ROOT));
  if (!m_packed->load(mainRules, false)) return logResourceError("Fail to build data packages DB");
  g_paths->set(PATH_RULES_ROOT, g_paths->get(PATH_EXTERNAL_ROOT));
  resetRulePlaceholders();
  if (!m_loose->collect(externalRules)) {
    return logResourceError("Failed to build external run-time game packages");
  }
  // Reached only when both stores are filled; after an earlier return m_ready stays false from
  // clear().
  m_ready = true;
  return true;
}

uint32_t FileDatabase::findFile(const char* extension, const char* name, const char* group) {
  if (!extension || !name) return 0;
  // Both stores are asked with the texts measured once.
  const std::string_view wantedExtension(extension);
  const std::string_view wantedName(name);
  // A null group becomes an empty view, since a string_view must not be built from null.
  const std::string_view wantedGroup = group ? std::string_view(group) : std::string_view();
  uint32_t id = m_loose->findFile(wantedExtension, wantedName, wantedGroup);
  return id ? id : m_packed->findFile(wantedExtension, wantedName, wantedGroup);
}

// A file present in both stores is counted twice, which resourceNames has to undo.
int FileDatabase::countFiles(const char* extension, const char* group) {
  return m_loose->countFiles(extension, group) + m_packed->countFiles(extension, group);
}

// Loose files take the first indices and packed ones follow: with 3 loose files, n = 4 is index 1
// of the package store. The order must agree with countFiles.
uint32_t FileDatabase::fileIdAt(const char* extension, int n, const char* group) {
  int looseCount = m_loose->countFiles(extension, group);
  if (n < looseCount) return m_loose->fileIdAt(extension, n, group);
  return m_packed->fileIdAt(extension, n - looseCount, group);
}

const char* FileDatabase::fileName(uint32_t id) {
  ResourceEntry* e = m_loose->entry(id);
  if (!e) e = m_packed->entry(id);
  return e ? e->name.c_str() : nullptr;
}

bool FileDatabase::filePath(std::string& out, uint32_t id, bool withExtension) {
  if (m_loose->owns(id)) return m_loose->filePath(out, id, withExtension);
  return m_packed->filePath(out, id, withExtension);
}

std::vector<std::string> FileDatabase::resourceNames(const char* extension, const char* group) {
  std::vector<std::string> names;
  int count = countFiles(extension, group);
  for (int n = 0; n < count; ++n) {
    if (const char* name = fileName(fileIdAt(extension, n, group))) names.push_back(name);
  }
  // unique drops only equal neighbours, so the names must be sorted first.
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

// The id is needed again to end the use: close(id) goes to the same store by the same ownership
// test.
DataStream* FileDatabase::open(uint32_t id, uint32_t* outSize, bool write) {
  if (m_loose->owns(id)) return m_loose->open(id, outSize, write);
  return m_packed->open(id, outSize, write);
}

bool FileDatabase::close(uint32_t id) {
  if (m_loose->owns(id)) return m_loose->close(id);
  return m_packed->close(id);
}

FileMapView* FileDatabase::openMap(uint32_t id, uint32_t* outSize) {
  if (m_loose->owns(id)) return m_loose->openMap(id, outSize);
  return m_packed->openMap(id, outSize);
}

bool FileDatabase::closeMap(uint32_t id) {
  if (m_loose->owns(id)) return m_loose->closeMap(id);
  return m_packed->closeMap(id);
}

bool FileDatabase::readBlock(MemoryStream& target, DataStream& source, bool wholeSource) {
  // A result of 0 is a failure here, while readUnmappedResource accepts it.
  return target.readBlock(false, source, wholeSource ? source.size() : 0) > 0;
}

bool FileDatabase::readResource(MemoryStream& target, uint32_t id) {
  if (id == 0) return logResourceError("Can't load invalid file handler");
  target.releaseBuffer();
  uint32_t size = 0;
  FileMapView* view = openMap(id, &size);
  // No view is not yet a failure: the stream path decides between an empty file and one that
  // cannot be opened.
  if (!view) return readUnmappedResource(target, id);
  const int32_t count = readMappedResource(target, view->data(), view->length());
  // Closed before the result is checked, so a failed read does not leave the view open. The target
  // no longer needs it, as the bytes were copied or unpacked.
  closeMap(id);
  if (count < 0) return readFailed(target, id);
  target.seekTo(0);
  return true;
}

bool FileDatabase::readUnmappedResource(MemoryStream& target, uint32_t id) {
  target.releaseBuffer();
  uint32_t size = 0;
  DataStream* stream = open(id, &size, false);
  // No stream and a size of 0 mean an empty resource, which succeeds with an empty target; no
  // stream with a size is a failed opening.
  if (!stream && size == 0) return true;
  if (!stream) {
    std::string path;
    filePath(path, id, true);
    return logResourceError("\t\tFailed load resource [%s]: READ OPENING FAILED", path.c_str());
  }
  // A file of 0 bytes is an empty resource: there is no block to read.
  // Streams count in i32, so a larger file cannot be read whole.
  int32_t count = 0;
  if (size > uint32_t(INT32_MAX)) count = -1;
  else if (size > 0) count = target.readBlock(false, *stream, int32_t(size));
  close(id);
  if (count < 0) return readFailed(target, id);
  target.seekTo(0);
  return true;
}

// Drops what was read so far, so the target does not keep half a resource, and logs the path.
bool FileDatabase::readFailed(MemoryStream& target, uint32_t id) {
  target.releaseBuffer();
  std::string path;
  filePath(path, id, true);
  return logResourceError("\t\tFailed load resource [%s]: READ FAILED", path.c_str());
}

uint32_t FileDatabase::findResource(const char* extension, const char* name, const char* group) {
  uint32_t id = findFile(extension, name, group);
  if (!id) {
    logResourceError("\t\tFailed load resource [%s%s] with mask [%s]: NOT FOUND",
                     name ? name : "", extension ? extension : "", group ? group : "");
  }
  return id;
}

bool FileDatabase::loadResource(MemoryStream& target, const char* extension, const char* name,
                                const char* group) {
  uint32_t id = findResource(extension, name, group);
  // The test of id stops readResource from logging a second message for a file already reported as
  // not found.
  return id && readResource(target, id);
}

bool FileDatabase::openResource(ResourceReader& reader, uint32_t id) {
  return reader.open(*this, id);
}

bool FileDatabase::openResource(ResourceReader& reader, const char* extension, const char* name,
                                const char* group) {
  uint32_t id = findResource(extension, name, group);
  if (!id) {
    // Closed here so that the reader does not stay on the resource it had before.
    reader.close();
    return false;
  }
  return openResource(reader, id);
}

bool FileDatabase::refuseStreamSave(MemoryStream&, DataStream*, int) {
  return logError("Stream save not possible in release exe");
}

bool FileDatabase::refuseRefresh() { return logError("Refresh load NOT valid in release exe"); }

uint32_t FileDatabase::random() { return uint32_t(platform::rand()); }
