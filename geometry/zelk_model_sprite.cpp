// Sprite model data: the element records of the ".sprite" header, their
// description, and the sprite kind's resource object.
#include "geometry/zelk_model_sprite.h"

#include <new>

#include "core/field_io.h"
#include "core/log.h"
#include "core/text_fields.h"
#include "core/xml_writer.h"
#include "geometry/model_files.h"

namespace {

// The order and widths here are the stored record format, so `writeElement` must put the same
// fields in the same order. With both texts empty a record takes 2 + 2 + 8 + 4 + 4 = 20 bytes,
// which is what `kMinRecordBytes` counts on.
FieldReader& readElement(FieldReader& r, SpriteElementData& element) {
  readCutText(r, 2, element.name);
  readCutText(r, 2, element.texture);
  return r.i16(element.x).i16(element.y).i16(element.dx).i16(element.dy).f32(element.depth).u32(
      element.flags);
}

FieldWriter& writeElement(FieldWriter& w, const SpriteElementData& element) {
  writeCutText(w, 2, element.name);
  writeCutText(w, 2, element.texture);
  return w.i16(element.x).i16(element.y).i16(element.dx).i16(element.dy).f32(element.depth).u32(
      element.flags);
}

}  // namespace

ZelkModelSprite::ZelkModelSprite() = default;

ZelkModelSprite::~ZelkModelSprite() = default;

bool ZelkModelSprite::release() {
  // Swapping with an empty temporary gives the memory back, which `clear()` need not do. Pointers
  // handed out by `element()` dangle from here on.
  std::vector<SpriteElementData>().swap(elements);
  return true;
}

const SpriteElementData* ZelkModelSprite::element(int32_t index) const {
  if (index < 0 || index >= elementCount()) return nullptr;
  return &elements[size_t(index)];
}

int32_t ZelkModelSprite::findElement(const char* name) const {
  if (!name) return -1;
  for (size_t i = 0; i < elements.size(); ++i) {
    if (elements[i].name == name) return int32_t(i);
  }
  return -1;
}

int32_t ZelkModelSprite::read(DataStream& stream, bool headerMode, const char*) {
  if (!headerMode) return 0;
  FieldReader r(stream);
  uint32_t count = 0;
  // The count must fit the bytes left before the array is sized, so a
  // damaged count cannot ask for gigabytes.
  r.count(count, SpriteElementData::kMinRecordBytes);
  // A count that fails leaves the present elements as they were; running out of memory below
  // empties them instead.
  if (!r) return r.result();
  std::vector<SpriteElementData> fresh;
  try {
    fresh.resize(count);
  } catch (const std::bad_alloc&) {
    logError("Can't read sprite: no memory for %u elements", count);
    release();
    return -1;
  }
  // The new array goes in before its records are read, so a record that fails midway leaves the
  // full count in place, with the later elements at their defaults. Callers must therefore check
  // the result.
  elements.swap(fresh);
  for (SpriteElementData& element : elements) {
    if (!readElement(r, element)) break;
  }
  return r.result();
}

int32_t ZelkModelSprite::write(DataStream& stream, bool headerMode) {
  if (!headerMode) return 0;
  FieldWriter w(stream);
  w.u32(uint32_t(elements.size()));
  for (const SpriteElementData& element : elements) {
    if (!writeElement(w, element)) break;
  }
  return w.result();
}

void ZelkModelSprite::describeXml(XmlNode& node) const {
  XmlNode* list = node.addChild("elements");
  list->addTextChild("count", "%i", elementCount());
  for (const SpriteElementData& element : elements) {
    XmlNode* sprite = list->addChild("sprite");
    sprite->setAttribute("id", "%s", element.name.c_str());
    sprite->setAttribute("texture", "%s", element.texture.c_str());
    sprite->setAttribute("x", "%i", int(element.x));
    sprite->setAttribute("y", "%i", int(element.y));
    sprite->setAttribute("dx", "%i", int(element.dx));
    sprite->setAttribute("dy", "%i", int(element.dy));
    sprite->setAttribute("depth", "%f", double(element.depth));
    // A flag that is set becomes an empty child element: flags 3 gives both, flags 0 neither.
    if (element.flags & SpriteElementData::kAnimated) sprite->addChild("animated");
    if (element.flags & SpriteElementData::kHasAlpha) sprite->addChild("has-alpha");
  }
}

SpriteModelData::~SpriteModelData() { delete m_model; }

ZelkModelSprite* SpriteModelData::sprite() const {
  // The kind check is what makes the `static_cast` below valid, since the model may be of another
  // kind.
  if (!m_model || m_model->modelKind() != ZelkModelKind_Sprite) return nullptr;
  return static_cast<ZelkModelSprite*>(m_model);
}

void SpriteModelData::freeData() {
  if (m_model) m_model->releaseData();
}

bool SpriteModelData::allocate(const char* name) { return m_model && m_model->allocate(name); }

void SpriteModelData::releaseAllocation(int flag) {
  if (m_model) m_model->deallocate(flag);
}

void SpriteModelData::prepareDelete(const char*) {
  // Drops the content but keeps the model object, which the destructor deletes; for sprite data
  // `sprite()` still answers afterwards, with no elements.
  if (m_model) m_model->release();
}

ZelkModelSprite* spriteModelOf(const ZelkSpriteData* resource) {
  const SpriteModelData* data = dynamic_cast<const SpriteModelData*>(resource);
  return data ? data->sprite() : nullptr;
}

void installSpriteHeaderReader() {
  ZelkSpriteData::headerReader() = [](const char* name, DataStream& stream,
                                      ResourceHolder<ZelkSpriteData>& holder) -> int32_t {
    ZelkModel* model = nullptr;
    const int32_t result = readModelHeader(name, stream, model);
    // Ownership passes to the resource whenever a model came back, even with a failing result, so
    // that the model is deleted along with it and does not leak.
    if (model) holder.resource = new SpriteModelData(model);
    return result;
  };
}
