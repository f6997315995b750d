// The file database. Thin stand-in until the packed and loose stores land: it holds no resources yet.
#pragma once

class FileDatabase {
 public:
  // Builds the database of packages and loose files; true on success.
  bool init(int flags) { return true; }
  void release() {}
};

extern FileDatabase* g_fileDatabase;
