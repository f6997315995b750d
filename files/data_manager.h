// The base of every per-kind database whose content lives in the resource
// packages, either as many files of one package extension or as one single
// file. It carries the kind's descriptors and the operations that read an
// item or the single file; the loading loops over the file database are
// `loadFromDatabase`, `readSingleFile` and `hasSingleFile`. Exporting,
// writing a single package and compiling a source are the content tools'
// operations: the game's managers leave them as stubs or refuse them.
#pragma once

#include <cstdint>

class DataStream;
class MemoryStream;

class DataManager {
 public:
  virtual ~DataManager() = default;

  virtual const char* sourceExtension() const = 0;
  virtual const char* packageExtension() const = 0;
  virtual int kindNumber() const = 0;
  // The database name in messages.
  virtual const char* title() const = 0;
  // The file-database group of its files (null: any group).
  virtual const char* group() const { return nullptr; }
  virtual const char* namePrefix() const { return nullptr; }
  virtual int valueFlag() const { return 0; }
  virtual bool isEnabled() const { return true; }
  virtual const char* singleFileExtension() const { return ""; }
  virtual const char* singleFileName() const { return ""; }
  // Reads one item from its resource; the bytes read, negative on failure.
  virtual int32_t readItem(MemoryStream& stream, const char* name, int mode) = 0;
  // Writes one item to a file stream.
  virtual int32_t exportItem(DataStream& fileStream, const char* name) { return 0; }
  // Reads the single file; the bytes read, negative on failure.
  virtual int32_t readSingleFile(MemoryStream& stream, const char* name, int mode) { return 0; }
  // Writes the whole content as the single file.
  virtual int32_t writeSinglePackage(DataStream& stream, const char* name) { return 0; }
  // Turns the source file `source` (a spreadsheet or a text) into the
  // package form of item `name`.
  virtual bool compileSource(const char* source, DataStream& destination, const char* name) = 0;
  // The initialisation once the kind's content may be loaded; false fails
  // the owner's start.
  virtual bool afterLoadInit() = 0;
  // Frees everything the manager holds.
  virtual void releaseAll() = 0;

  // True when both the single-file extension and name are set.
  bool hasSingleFile() const;
  // Loads the single file through the file database and reads it.
  bool readSingleFile(int mode);
  // Loads the kind's content: the single file when there is one, otherwise
  // every file of the package extension and group; false when anything
  // failed (the loop goes on past a failed item).
  bool loadFromDatabase(int mode);
};
