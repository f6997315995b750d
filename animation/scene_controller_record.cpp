// The controller record's stream form.
#include "animation/scene_controller_record.h"

#include "core/field_io.h"
#include "core/text_fields.h"

namespace {

// The least an entry takes in the stream: value, envelope, empty name.
constexpr int32_t kMinEntryBytes = 4 + 81 + 2;

}  // namespace

// Writes and reads the record as flags, object handle, entry count and then the entries. Both
// directions must keep the same field order, and the envelope moves its own bytes on the same
// stream while its result is added to the running total. Loading builds everything in locals and
// replaces the members at the end.
int32_t SceneControllerRecord::save(DataStream& stream) const {
  FieldWriter w(stream);
  w.i32(flags).u32(object.value()).i32(int32_t(entries.size()));
  for (const SceneControllerEntry& entry : entries) {
    if (!w) break;
    w.i32(entry.value).add(entry.envelope.write(stream));
    writeCutText(w, 2, entry.name, SceneControllerEntry::kNameMax);
  }
  return w.result();
}

int32_t SceneControllerRecord::load(DataStream& stream) {
  FieldReader r(stream);
  int32_t loadedFlags = 0, count = 0;
  uint32_t handle = 0;
  r.i32(loadedFlags).u32(handle).i32(count);
  if (!r) return r.result();
  // Dividing avoids the overflow that multiplying the count could give. An entry takes at least 87
  // bytes, so 200 remaining bytes allow a count of at most 2.
  if (count < 0 || count > r.remaining() / kMinEntryBytes) return -1;
  std::vector<SceneControllerEntry> loaded(static_cast<size_t>(count));
  for (SceneControllerEntry& entry : loaded) {
    r.i32(entry.value);
    // The envelope reads from the stream directly, not through r, so an earlier failure has to be
    // tested here or it would still consume bytes.
    if (r) r.add(entry.envelope.read(stream));
    readCutText(r, 2, entry.name, SceneControllerEntry::kNameMax);
    if (!r) return r.result();
  }
  flags = loadedFlags;
  object = ObjectHandle(handle);
  entries = std::move(loaded);
  return r.result();
}

void SceneControllerRecord::clear() {
  entries.clear();
  entries.shrink_to_fit();
  object = ObjectHandle();
}

std::unique_ptr<SceneControllerRecordItem> createSceneControllerRecordObject() {
  return std::make_unique<SceneControllerRecord>();
}
