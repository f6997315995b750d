// The scene's controller records.
#include "world/scene_controller_records.h"

#include <cstddef>
#include <utility>

#include "core/field_io.h"
#include "core/log.h"
#include "world/scene_services.h"

namespace {

// The least a record takes in the payload, so that a count is checked
// against the bytes left before anything is sized.
constexpr int32_t kMinRecordBytes = 12;

// Null until a factory is set; with no factory no record can be made, so `read` fails on a saved
// list that holds records, while an empty one still loads.
SceneControllerRecordFactory g_recordFactory = nullptr;

}  // namespace

void setSceneControllerRecordFactory(SceneControllerRecordFactory factory) {
  g_recordFactory = factory;
}

SceneControllerRecordFactory sceneControllerRecordFactory() { return g_recordFactory; }

std::unique_ptr<SceneControllerRecordItem> createSceneControllerRecord() {
  return g_recordFactory ? g_recordFactory() : nullptr;
}

SceneControllerRecords::SceneControllerRecords(const std::string& sceneName)
    : m_sceneName(sceneName) {}

SceneControllerRecords::~SceneControllerRecords() = default;

// The pointer is borrowed: the list keeps ownership, and `clear` or `removeFinished` may delete
// the record behind it.
SceneControllerRecordItem* SceneControllerRecords::at(int32_t index) const {
  if (index < 0 || index >= count()) return nullptr;
  return m_records[size_t(index)].get();
}

void SceneControllerRecords::add(std::unique_ptr<SceneControllerRecordItem> record) {
  if (record) m_records.push_back(std::move(record));
}

void SceneControllerRecords::clear() {
  for (auto& record : m_records) {
    if (record) record->clear();
  }
  m_records.clear();
}

void SceneControllerRecords::removeFinished() {
  // The index moves on only when nothing was erased. With A and B finished and C not, erasing A
  // puts B at index 0, which is then tested in its turn.
  for (size_t i = 0; i < m_records.size();) {
    if (m_records[i] && m_records[i]->finished()) {
      m_records[i]->clear();
      m_records.erase(m_records.begin() + std::ptrdiff_t(i));
    } else {
      ++i;
    }
  }
}

void SceneControllerRecords::write(FieldWriter& w) const {
  w.u32(uint32_t(m_records.size()));
  for (const auto& record : m_records) {
    if (!w) break;
    w.add(record->save(w.stream()));
  }
}

void SceneControllerRecords::read(FieldReader& r) {
  clear();
  uint32_t count = 0;
  // With 30 bytes left a count of 3 fails, as it needs at least 36, so the reserve below cannot be
  // driven by a damaged count.
  r.count(count, kMinRecordBytes);
  if (!r) return;
  m_records.reserve(count);
  for (uint32_t i = 0; i < count && r; ++i) {
    std::unique_ptr<SceneControllerRecordItem> record = createSceneControllerRecord();
    if (!record) {
      logError("Can't create controller record of scene [%s] for loading", m_sceneName.c_str());
      r.fail();
      return;
    }
    r.add(record->load(r.stream()));
    // A record whose load failed is dropped here, while those read before it stay in the list.
    if (r) m_records.push_back(std::move(record));
  }
}
