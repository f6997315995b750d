// The file database: the one entry through which every subsystem finds and
// reads resources, by extension (with its dot), name (lower case, at most 63
// characters) and group (the part of a rule key after "@"; empty or null for
// any group), or by file id. The loose store is asked first, then the packed
// store; a resource is read whole into a memory stream, and a compressed
// block is unpacked on the way.
//
// Enumerating the resources of an extension: `resourceNames(".lua", "")`
// gives their distinct names in byte order; `loadResource` then reads one.
// The lower-level form is `countFiles` / `fileIdAt` / `fileName`, which lists
// the loose files first.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class DataStream;
class FileMapView;
class FilePackageDBData;
class FilePackageLinkData;
class MemoryStream;
class ResourceReader;

class FileDatabase {
 public:
  FileDatabase();
  ~FileDatabase();
  FileDatabase(const FileDatabase&) = delete;
  FileDatabase& operator=(const FileDatabase&) = delete;

  // Builds both stores from the built-in rules (see the implementation);
  // with `skipDebug` no loose file is linked.
  bool init(bool skipDebug);
  void clear();
  // Releases everything; the database is empty afterwards.
  void release() { clear(); }
  bool isReady() const { return m_ready; }

  uint32_t findFile(const char* extension, const char* name, const char* group);
  int countFiles(const char* extension, const char* group);
  uint32_t fileIdAt(const char* extension, int n, const char* group);
  // The entry's name (no prefix, no extension), or null for an unknown id.
  const char* fileName(uint32_t id);
  // The file's source path; false for an unknown id.
  bool filePath(std::string& out, uint32_t id, bool withExtension);
  // The distinct names of an extension's resources (in a group, or in any
  // group when it is empty or null), in byte order.
  std::vector<std::string> resourceNames(const char* extension, const char* group);

  // Routed to the store that owns the id.
  DataStream* open(uint32_t id, uint32_t* outSize, bool write);
  bool close(uint32_t id);
  FileMapView* openMap(uint32_t id, uint32_t* outSize);
  bool closeMap(uint32_t id);

  // Reads a whole resource into `target`; an empty resource reads as an
  // empty target and true.
  bool readResource(MemoryStream& target, uint32_t id);
  // findFile, then readResource; a missing file logs the NOT FOUND line.
  bool loadResource(MemoryStream& target, const char* extension, const char* name,
                    const char* group);
  // Opens a resource to be read as a stream (see ResourceReader): false,
  // logged as by loadResource and readResource, when it cannot be read.
  bool openResource(ResourceReader& reader, uint32_t id);
  bool openResource(ResourceReader& reader, const char* extension, const char* name,
                    const char* group);
  // Reads a compressed block (or bare bytes) from `source`: the whole
  // source is the block when `wholeSource` is set, otherwise the block's own
  // header gives its length. True when something was read.
  static bool readBlock(MemoryStream& target, DataStream& source, bool wholeSource);
  // A random file whose name begins with `prefix` (loose store first).
  uint32_t findByMask(const char* extension, const char* prefix, const char* group);

  // Saving streams into files and refreshing resources from their sources
  // belong to the content tools; the engine refuses both.
  bool refuseStreamSave(MemoryStream& source, DataStream* destination, int flag);
  bool refuseRefresh();

  FilePackageDBData& packed() { return *m_packed; }
  FilePackageLinkData& loose() { return *m_loose; }

  // The generator behind the variant picks (deterministic per run).
  static uint32_t random();

 private:
  friend class ResourceReader;
  // A resource read whole without mapping it (an open stream), as
  // readResource does when the store cannot map it.
  bool readUnmappedResource(MemoryStream& target, uint32_t id);
  // findFile; a missing file logs the NOT FOUND line.
  uint32_t findResource(const char* extension, const char* name, const char* group);
  // Logs the READ FAILED line of `id`, empties `target`; false.
  bool readFailed(MemoryStream& target, uint32_t id);

  bool m_ready = false;
  std::unique_ptr<FilePackageDBData> m_packed;
  std::unique_ptr<FilePackageLinkData> m_loose;
};

extern FileDatabase* g_fileDatabase;
