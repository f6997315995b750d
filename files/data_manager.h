// The base of every per-kind database whose content lives in the resource
// packages, either as many files of one package extension or as one single
// file. It carries the kind's descriptors and the operations that read an
// item or the single file; the loading loops over the file database are
// `loadFromDatabase`, `readSingleFile` and `hasSingleFile`. The tool-side
// operations (export, write, compile) come with the kinds that need them.
#pragma once

#include <cstdint>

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
  // Reads the single file; the bytes read, negative on failure.
  virtual int32_t readSingleFile(MemoryStream& stream, const char* name, int mode) { return 0; }

  // True when both the single-file extension and name are set.
  bool hasSingleFile() const;
  // Loads the single file through the file database and reads it.
  bool readSingleFile(int mode);
  // Loads the kind's content: the single file when there is one, otherwise
  // every file of the package extension and group; false when anything
  // failed (the loop goes on past a failed item).
  bool loadFromDatabase(int mode);
};
