// The ".mh4" header and the body records of the default model kind.
#include "geometry/model_files.h"

#include <memory>

#include "core/field_io.h"
#include "core/log.h"
#include "core/text_fields.h"
#include "geometry/mesh_records.h"
#include "geometry/zelk_light.h"
#include "geometry/zelk_model.h"

namespace {

// The least a stored mesh takes in header mode: magic, part count, the two
// transforms, the box, the bone count and the morph-channel count.
constexpr int32_t kMinMeshHeaderBytes = 4 + 4 + 48 + 48 + kMeshBoundingBoxBytes + 4 + 4;
// Magic, an empty name, flags and three meshes.
constexpr int32_t kMinElementBytes = 4 + 1 + 4 + 3 * kMinMeshHeaderBytes;
// Magic, kind, colour, flags, reserved bytes, two empty names, the base
// transform, four empty light-set names, material and mode.
constexpr int32_t kMinLightBytes = 4 + 4 + 12 + 4 + ZelkLight::kReservedBytes + 1 + 1 + 48 + 4 + 4 + 4;

constexpr char kHideSuffix[] = "_hide";
constexpr size_t kHideSuffixLength = sizeof(kHideSuffix) - 1;

// The length test guards the subtraction, which would wrap for a shorter name. "door_hide"
// matches; so does "_hide" alone, which writing then turns into an empty name.
bool endsWithHide(const std::string& name) {
  return name.size() > 4 && name.size() >= kHideSuffixLength &&
         name.compare(name.size() - kHideSuffixLength, kHideSuffixLength, kHideSuffix) == 0;
}

// The parts only the header holds: property, counts, lights, attachments.
void readHeaderParts(ZelkModelDefault& model, DataStream& stream, FieldReader& r) {
  model.property.clearEntries();
  r.add(readModelProperty(model.property, stream));
  uint32_t elementCount = 0;
  r.count(elementCount, kMinElementBytes);
  if (!r) return;
  // Elements already there are reused and only the surplus goes, after its meshes are released.
  // Their contents are read later, by ZelkModelDefault::read, as the light and attachment records
  // come first.
  while (model.elements.size() > elementCount) {
    for (ZelkMesh& mesh : model.elements.back()->meshes) mesh.release(3);
    model.elements.pop_back();
  }
  while (model.elements.size() < elementCount) {
    model.elements.push_back(std::make_unique<ModelElementData>());
  }

  uint32_t lightCount = 0;
  r.count(lightCount, kMinLightBytes);
  if (!r) return;
  model.lights.clear();
  model.lights.reserve(lightCount);
  for (uint32_t i = 0; i < lightCount; ++i) {
    ZelkLight* light = nullptr;
    const int32_t read = readZelkLight(stream, light);
    // The list owns the light before the result is looked at, so whatever pointer a failed read
    // left is freed by the clear below. Thanks to the reserve above, this step does not reallocate
    // while the pointer is still unowned.
    model.lights.emplace_back(light);
    if (read < 0) {
      model.lights.clear();
      r.fail();
      return;
    }
    r.add(read);
  }

  r.add(readParticleAttachments(model.attachments, stream));
  for (ParticleAttachment& attachment : model.attachments) attachment.lowerCaseNames();
}

}  // namespace

// The flags precede the meshes because their baked bit decides whether the skin data of each mesh
// ends with a baked block. Name and flags are stored in both modes.
int32_t readModelElement(ModelElementData& element, DataStream& stream, bool headerMode,
                         const char* modelName) {
  FieldReader r(stream);
  uint32_t magic = 0;
  r.u32(magic).check(magic == kModelElementMagic);
  readCutText(r, 1, element.name);
  r.u32(element.flags);
  const bool hasBaked = (element.flags & ModelElementData::kBakedAnimation) != 0;
  for (ZelkMesh& mesh : element.meshes) {
    if (r) r.add(readZelkMesh(mesh, stream, headerMode, hasBaked, modelName, element.name.c_str()));
  }
  if (element.flags & ModelElementData::kExtras) {
    r.u32(element.extras[0]).u32(element.extras[1]).u32(element.extras[2]);
  }
  return r.result();
}

// Settles the flags and the name in the element itself before storing either, since the reader
// depends on the flags to know what follows. kNoRootBone is worked out afresh, while
// kBakedAnimation is only added here, not cleared.
int32_t writeModelElement(ModelElementData& element, DataStream& stream, bool headerMode) {
  element.flags &= ~uint32_t(ModelElementData::kNoRootBone);
  for (const ZelkMesh& mesh : element.meshes) {
    if (mesh.bones.empty() || mesh.bones.front().name != "root") {
      element.flags |= ModelElementData::kNoRootBone;
    }
    // One baked level makes every mesh of the element store a baked block; a mesh without matrices
    // then stores a matrix count of 0.
    if (!mesh.baked.matrices.empty()) element.flags |= ModelElementData::kBakedAnimation;
  }
  // "door_hide" is stored as "door" with kHidden set. The suffix is gone from the element too, but
  // the flag stays, so a second write, say in data mode, stores the same name and flag.
  if (endsWithHide(element.name)) {
    element.flags |= ModelElementData::kHidden;
    element.name.resize(element.name.size() - kHideSuffixLength);
  }
  const bool hasBaked = (element.flags & ModelElementData::kBakedAnimation) != 0;
  FieldWriter w(stream);
  w.u32(kModelElementMagic);
  writeCutText(w, 1, element.name);
  w.u32(element.flags);
  for (ZelkMesh& mesh : element.meshes) {
    if (w) w.add(writeZelkMesh(mesh, stream, headerMode, hasBaked));
  }
  if (element.flags & ModelElementData::kExtras) {
    w.u32(element.extras[0]).u32(element.extras[1]).u32(element.extras[2]);
  }
  return w.result();
}

// Data mode walks the elements a header read has set up, so that read must come first on the same
// model. The action items are stored in both modes, and the later read replaces the list.
int32_t ZelkModelDefault::read(DataStream& stream, bool headerMode, const char* modelName) {
  FieldReader r(stream);
  if (headerMode) readHeaderParts(*this, stream, r);
  for (std::unique_ptr<ModelElementData>& element : elements) {
    if (r) r.add(readModelElement(*element, stream, headerMode, modelName));
  }
  if (r) r.add(readModelActionItems(actionItems, stream));
  return r.result();
}

int32_t ZelkModelDefault::write(DataStream& stream, bool headerMode) {
  FieldWriter w(stream);
  if (headerMode) {
    w.add(writeModelProperty(property, stream));
    w.u32(uint32_t(elements.size())).u32(uint32_t(lights.size()));
    for (std::unique_ptr<ZelkLight>& light : lights) {
      if (w) w.add(light->write(stream));
    }
    if (w) w.add(writeParticleAttachments(attachments, stream));
  }
  for (std::unique_ptr<ModelElementData>& element : elements) {
    if (w) w.add(writeModelElement(*element, stream, headerMode));
  }
  if (w) w.add(writeModelActionItems(actionItems, stream));
  return w.result();
}

int32_t readModelHeader(const char* modelName, DataStream& stream, ZelkModel*& out) {
  out = nullptr;
  FieldReader r(stream);
  uint32_t magic = 0;
  uint32_t kind = 0;
  r.u32(magic);
  if (!r) return r.result();
  if (magic != kModelHeaderMagic) return -1;
  r.u32(kind);
  if (!r) return r.result();
  std::unique_ptr<ZelkModel> model(createZelkModel(kind));
  if (!model) return -1;
  r.u32(model->headerWord);
  for (float& value : model->headerBlock) r.f32(value);
  if (!r) return r.result();
  const int32_t body = loadModelBody(*model, stream, modelName);
  if (body < 0) {
    // This is the model's own release, called through the arrow; the unique_ptr still owns the
    // object and deletes it on return. The dot form below is the one that hands ownership to the
    // caller.
    model->release();
    return body;
  }
  r.add(body);
  out = model.release();
  return r.result();
}

// The kind goes right after the magic because the reader must create the model from it before it
// can take the rest.
int32_t writeModelHeader(ZelkModel& model, DataStream& stream) {
  FieldWriter w(stream);
  w.u32(kModelHeaderMagic).u32(model.modelKind()).u32(model.headerWord);
  for (float value : model.headerBlock) w.f32(value);
  if (w) w.add(model.write(stream, true));
  return w.result();
}

void installModelHeaderReader() {
  ZelkModelData::headerReader() = [](const char* name, DataStream& stream,
                                     ResourceHolder<ZelkModelData>& holder) -> int32_t {
    ZelkModel* model = nullptr;
    const int32_t result = readModelHeader(name, stream, model);
    // A failed read leaves model null, so the holder gets null then and the loaded model
    // otherwise.
    holder.resource = model;
    return result;
  };
}
