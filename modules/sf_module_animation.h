// One animation of a module: frames are layers of a group of the module's
// data ("<prefix><n>" and its sub-layers "<prefix><n>_<l>"), shown as
// module items named after the animation, optionally cross-faded along an
// easing curve of the interface tweens. The module keeps its animations
// sorted by id and steps them in its per-frame update.
#pragma once

#include <cstdint>
#include <string>

#include "modules/sf_module_delayed_call.h"

class DataStream;
class SFModuleScript;

struct SFModuleAnimation {
  // Sub-layers 0..8 beside each frame's main layer.
  static constexpr int32_t kSubLayers = 9;
  static constexpr size_t kNameMax = 127;

  // Where the frame position lands (frameAt).
  struct Position {
    int32_t current = 0;
    int32_t next = 1;
    float fraction = 0.0f;
    bool showCurrent = true;
    bool showNext = false;
    // The current frame before the loop's reduction and offset and before
    // playing backwards is applied: the end test compares it.
    int32_t result = 0;
    // A loop start below the frame count: the animation never ends.
    bool looping = false;
  };

  // Index into the easing table of the tweens (0..37).
  uint32_t blend = 0;
  // An empty function means no end call.
  SFModuleDelayedCall endCall;
  std::string id;
  std::string path;
  std::string prefix;
  // Frames per second; negative plays backwards, 0 is stopped.
  float speed = 0.0f;
  double time = 0.0;
  int32_t frameCount = 1;
  // -1 plays once.
  int32_t loopStart = -1;
  bool smooth = false;
  // The frames the last step placed (-1 before the first): an item is made
  // again when its frame differs, also after a play or stop changed the
  // timing in between. Not saved.
  int32_t shownCurrent = -1;
  int32_t shownNext = -1;

  // The frame position at the animation's current time. A loop start at
  // or past the frame count plays once; no frames end at once.
  Position frameAt() const;

  // "@<id>": every item of the animation has a name ending with it.
  std::string itemTag() const { return "@" + id; }
  // The layer of frame `frame`: sub-layer -1 is the main layer. Frame 0
  // leaves the prefix out. Writes at most `size` - 1 characters.
  static void layerName(char* out, size_t size, const std::string& prefix, int32_t frame,
                        int32_t subLayer);
  // The short item name for a frame's layer: current ("" or "<l>_") or
  // next ("tgt_" or "tgt_<l>_"), then the tag.
  static void itemName(char* out, size_t size, const std::string& tag, bool next, int32_t subLayer);

  // The saved form: blend, end call, id, path, prefix, speed, time, frame
  // count, loop start, smooth. A blend index outside the easing table
  // fails the read; a locked end call takes its mouse lock again (named
  // after `module` in the log). The entry changes only when it all read.
  int32_t write(DataStream& stream) const;
  int32_t read(DataStream& stream, const SFModuleScript* module = nullptr);
};
