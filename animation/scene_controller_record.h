// A scene's controller record: one object of the scene with a list of
// named entries, each a value with its fade envelope. Scenes only keep,
// save and load them; the scene reaches them through the record interface
// the world declares, with the factory the application installs.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/blender_header.h"
#include "objects/object_handle.h"
#include "world/scene_services.h"

struct SceneControllerEntry {
  static constexpr size_t kNameMax = 127;

  int32_t value = 0;
  BlenderHeader envelope;
  std::string name;  // at most kNameMax characters
};

class SceneControllerRecord : public SceneControllerRecordItem {
 public:
  static constexpr int32_t kFinished = 0x1;

  // Stream form: i32 flags, u32 object handle, i32 entry count, then per
  // entry i32 value, the envelope's stream form and the name as a u16
  // text. Bytes moved or the first negative result.
  int32_t save(DataStream& stream) const override;
  // A negative count or one the remaining bytes cannot hold fails; so does
  // a cut record. Names longer than 127 bytes are cut, the rest skipped.
  // On failure the record keeps what it held.
  int32_t load(DataStream& stream) override;
  void clear() override;
  bool finished() const override { return (flags & kFinished) != 0; }

  int32_t flags = 0;
  ObjectHandle object;
  std::vector<SceneControllerEntry> entries;
};

// The factory the application installs for scenes.
std::unique_ptr<SceneControllerRecordItem> createSceneControllerRecordObject();
