// A data manager known so far only by the descriptors of its database: the
// file database can list its packages and sources, but its reader comes with
// the subsystem that owns the kind, so nothing is loaded yet.
#pragma once

#include "files/data_manager.h"

struct DataManagerDescriptors {
  const char* sourceExtension;
  const char* packageExtension;
  int kindNumber;
  const char* title;
  const char* group;
  const char* namePrefix;
};

class ListedDataManager : public DataManager {
 public:
  explicit ListedDataManager(const DataManagerDescriptors& descriptors) : m_d(descriptors) {}

  const char* sourceExtension() const override { return m_d.sourceExtension; }
  const char* packageExtension() const override { return m_d.packageExtension; }
  int kindNumber() const override { return m_d.kindNumber; }
  const char* title() const override { return m_d.title; }
  const char* group() const override { return m_d.group; }
  const char* namePrefix() const override { return m_d.namePrefix; }
  // No reader yet: every item of the package would be reported unreadable.
  int32_t readItem(MemoryStream& stream, const char* name, int mode) override { return -1; }
  // The source import comes with the kind.
  bool compileSource(const char* source, DataStream& destination, const char* name) override {
    return false;
  }
  // Nothing is loaded until the reader exists.
  bool afterLoadInit() override { return true; }
  void releaseAll() override {}

 private:
  DataManagerDescriptors m_d;
};
