// Module data records in file order.
#include "tools/contentgen/sf_writer.h"

#include <algorithm>

#include "core/field_io.h"

namespace {

// Writes module data as a plain run of fields, depth first, in the order the reader must take
// them. Each list is preceded by its count. Every function shares one FieldWriter, which collects
// length checks and write results until writeSfModuleData returns the outcome.
void sfWriteName(FieldWriter& w, const std::string& name) {
  w.check(name.size() <= kSfNameMax).text16(name);
}

void sfWriteImage(FieldWriter& w, const SFLayerImage& b) {
  // The texture is a fixed-size field: the zeroed buffer pads short names, and the bounded copy
  // keeps an overlong name inside the array although its check has failed.
  char texture[SFLayerImage::kTextureBytes] = {};
  w.check(b.texture.size() <= kSfNameMax);
  b.texture.copy(texture, std::min(b.texture.size(), kSfNameMax));
  w.bytes(texture, SFLayerImage::kTextureBytes);
  w.i32(b.x).i32(b.y).i32(b.w).i32(b.h).f32(b.alpha).u32(b.blend).u32(b.order);
  w.i32(b.rx).i32(b.ry).f32(b.angle).f32(b.fps).u32(b.atlasFlags);
  for (float v : b.atlas) w.f32(v);
}

void sfWriteGroup(FieldWriter& w, const SFModuleDataGroup& group) {
  sfWriteName(w, group.name);
  w.u32(uint32_t(group.layers.size()));
  for (const auto& layer : group.layers) {
    const StillFrameHitArea& a = layer->hitArea;
    w.check(a.name.size() <= StillFrameHitArea::kNameMax).u32(a.flags).text16(a.name);
    w.f32(a.marginLeft).f32(a.marginRight).f32(a.marginTop).f32(a.marginBottom);
    w.f32(a.cx).f32(a.cy);
    sfWriteImage(w, layer->mainImage);
    sfWriteImage(w, layer->overlayImage);
    sfWriteImage(w, layer->maskImage);
    sfWriteName(w, layer->id);
    sfWriteName(w, layer->text);
    sfWriteName(w, layer->style);
  }
  // Layers go out in stored order and the index array unchanged, so finishGroup must already have
  // made the two agree for parsed data.
  w.u32(uint32_t(group.indexArray.size()));
  for (int32_t entry : group.indexArray) w.i32(entry);
  w.u32(uint32_t(group.children.size()));
  for (const auto& child : group.children) sfWriteGroup(w, *child);
}

void sfWriteNode(FieldWriter& w, const SFModuleDataNode& node) {
  sfWriteName(w, node.name);
  w.u32(uint32_t(node.children.size()));
  for (const SFModuleDataNode& child : node.children) sfWriteNode(w, child);
}

}  // namespace

// Writing is not undone on failure, so a negative result can leave part of the data in the stream.
int32_t writeSfModuleData(const SFModuleDataHeader& data, DataStream& stream) {
  FieldWriter w(stream);
  sfWriteName(w, data.codeName);
  sfWriteName(w, data.className);
  sfWriteGroup(w, *data.root);
  sfWriteNode(w, data.rootNode);
  return w.result();
}
