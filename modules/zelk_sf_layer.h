// One layer of a module's data: its name, text key and style, its three
// images and its hit area, and where it stands in its group. The script
// class "SFLayer" and the module's item building read it.
#pragma once

#include <cstdint>
#include <string>

#include "modules/sf_layer_image.h"
#include "ui/still_frame_hit_area.h"

class FieldReader;
struct SFModuleDataGroup;

class ZelkSFLayer {
 public:
  ZelkSFLayer() = default;
  ZelkSFLayer(const ZelkSFLayer&) = delete;
  ZelkSFLayer& operator=(const ZelkSFLayer&) = delete;

  // The layer record: hit area, the three image blocks, id, text, style.
  void read(FieldReader& r);

  // The names of the enclosing groups, outermost first, joined with "."
  // (the root group's name first, with no "." after it). The text lives in
  // one buffer that the next call overwrites.
  const char* groupPath() const;
  // 0: the id; n: the n-th enclosing group's name (1 = this layer's group);
  // past the root: "INVALID PARENT DEPTH".
  const char* parentName(int32_t depth) const;
  // The id after `prefix` (one trailing "*" of the prefix dropped), or null
  // when the id does not begin with it.
  const char* valueAfter(const char* prefix) const;

  std::string id;
  std::string text;
  std::string style;
  SFLayerImage mainImage, overlayImage, maskImage;
  StillFrameHitArea hitArea;
  int32_t index = -1;  // position in the group's index array
  SFModuleDataGroup* parent = nullptr;
};
