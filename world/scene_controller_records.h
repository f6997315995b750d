// A scene's controller records: objects of the scene with named,
// enveloped entries that the animation subsystem makes and the scene only
// keeps, saves, loads and drops (scene_services.h has the record and its
// factory). The scene's state phase drops the finished ones.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class FieldReader;
class FieldWriter;
class SceneControllerRecordItem;

class SceneControllerRecords {
 public:
  explicit SceneControllerRecords(const std::string& sceneName);
  ~SceneControllerRecords();
  SceneControllerRecords(const SceneControllerRecords&) = delete;
  SceneControllerRecords& operator=(const SceneControllerRecords&) = delete;

  int32_t count() const { return int32_t(m_records.size()); }
  bool empty() const { return m_records.empty(); }
  // The record at that index, null for a bad index.
  SceneControllerRecordItem* at(int32_t index) const;
  // The list takes the record; a null one is ignored.
  void add(std::unique_ptr<SceneControllerRecordItem> record);
  // Each record cleared, then the list emptied.
  void clear();
  // Finished records are cleared and go; the later ones move up in order.
  void removeFinished();

  // The saved form: u32 count, then each record's own form. Loading clears
  // the list first and makes each record through the factory; a count the
  // bytes left cannot hold, a record that cannot be made ("Can't create
  // controller record of scene [%s] for loading") or a damaged one fails
  // the reader.
  void write(FieldWriter& w) const;
  void read(FieldReader& r);

 private:
  const std::string& m_sceneName;
  std::vector<std::unique_ptr<SceneControllerRecordItem>> m_records;
};
