// Model data made from a description: box meshes, lights, attachments,
// action items and the rule block.
#include "tools/contentgen/model_builder.h"

#include <algorithm>

#include "animation/mesh_skeleton.h"
#include "animation/morph_channel_array.h"
#include "geometry/zelk_light.h"
#include "geometry/zelk_model.h"

namespace {

// Position, normal and uv; the skinned variant adds four bone indices and
// four weights.
constexpr uint32_t kBoxLayout = 4;
constexpr uint32_t kSkinnedBoxLayout = 5;

Matrix34 translation(const Vector3& at) {
  Matrix34 m(1.0f);
  m.t = at;
  return m;
}

Vector3 scaled(const Vector3& v, float s) { return Vector3(v.x * s, v.y * s, v.z * s); }

Vector3 sum(const Vector3& a, const Vector3& b, const Vector3& c) {
  return Vector3(a.x + b.x + c.x, a.y + b.y + c.y, a.z + b.z + c.z);
}

// Each face's corners run -u-v, -u+v, +u+v, +u-v with u × v = -normal:
// clockwise seen from outside, the front side under the device's default
// culling of a left-handed space.
void fillBox(ZelkMeshStream& stream, const Vector3& half, const Vector3& centre, bool skinned) {
  const Vector3 normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  const VertexUv uvs[4] = {{0.0f, 1.0f}, {0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}};
  const float signU[4] = {-1.0f, -1.0f, 1.0f, 1.0f};
  const float signV[4] = {-1.0f, 1.0f, 1.0f, -1.0f};
  int i = 0;
  for (const Vector3& n : normals) {
    const Vector3 v = n.y != 0.0f ? Vector3(0, 0, 1) : Vector3(0, 1, 0);
    const Vector3 u = cross(n, v);
    for (int corner = 0; corner < 4; ++corner, ++i) {
      Vector3 p = sum(n, scaled(u, signU[corner]), scaled(v, signV[corner]));
      p = Vector3(centre.x + p.x * half.x, centre.y + p.y * half.y, centre.z + p.z * half.z);
      stream.setPosition(i, p);
      stream.setNormal(i, n);
      stream.setUv(i, uvs[corner]);
      if (skinned) {
        VertexWeights weights;
        weights.w[0] = 1.0f;
        stream.setBlendIndices(i, 0);  // palette slot 0: the skin bone
        stream.setBlendWeights(i, weights);
      }
    }
  }
}

// The bone's pose set from its viseme lines; false when it has none.
// Contentgen's rest poses are unturned, so a viseme's turn is its rotation.
bool visemePoseSet(const MeshBone& bone, const std::vector<VisemePoseDescription>& visemes,
                   VisemePoseSet& set) {
  const PoseTransform rest = mesh_skeleton::restPose(bone);
  for (PoseTransform& pose : set.poses) pose = rest;
  bool any = false;
  for (const VisemePoseDescription& v : visemes) {
    if (v.bone != bone.name || v.viseme < 0 || v.viseme >= VisemePoseSet::kVisemes) continue;
    PoseTransform& pose = set.poses[v.viseme];
    for (int k = 0; k < 4; ++k) pose.rotation[k] = v.turn[k];
    pose.position[0] = rest.position[0] + v.move.x;
    pose.position[1] = rest.position[1] + v.move.y;
    pose.position[2] = rest.position[2] + v.move.z;
    any = true;
  }
  return any;
}

bool buildLight(const LightDescription& d, std::unique_ptr<ZelkLight>& out, std::ostream& err) {
  out.reset(createZelkLight(0));
  auto* point = dynamic_cast<ZelkLight_POINT*>(out.get());
  if (!point) {
    err << "contentgen: can't make light [" << d.name << "]\n";
    return false;
  }
  point->name = d.name;
  point->bone = d.bone;
  point->colour = d.colour;
  if (d.attenuated) point->flags |= ZelkLight::kAttenuated;
  for (int t = 0; t < ZelkLight::kLightSetModes; ++t) point->lightSets[t].name = d.lightSets[t];
  point->setPointPlacement(translation(d.at), d.radius);
  return true;
}

}  // namespace

bool buildBoxMesh(const ElementDescription& element, ZelkMesh& mesh, const std::string& motionBone,
                  const std::vector<VisemePoseDescription>& visemes) {
  const bool skinned = !element.bones.empty();
  std::unique_ptr<ZelkMeshStream> stream =
      createMeshStream(skinned ? kSkinnedBoxLayout : kBoxLayout, kBoxVertices);
  if (!stream || stream->vertexCount() != kBoxVertices) return false;
  const Vector3 half = scaled(element.size, 0.5f);
  fillBox(*stream, half, element.at, skinned);
  mesh.streams.clear();
  mesh.streams.push_back(std::move(stream));

  mesh.indices.clear();
  for (uint32_t face = 0; face < 6; ++face) {
    for (const uint32_t corner : {0u, 1u, 2u, 0u, 2u, 3u}) mesh.indices.push_back(face * 4 + corner);
  }

  MeshBoundingBox box;
  box.halfSize = half;
  box.transform = translation(element.at);
  box.boneIndex = -1;  // the box follows the model, not a bone
  auto part = std::make_unique<MeshPart>();
  part->range.stream = 0;
  part->range.vertexCount = kBoxVertices;
  part->range.firstIndex = 0;
  part->range.indexCount = kBoxIndices;
  part->range.triangleCount = kBoxIndices / 3;
  part->material.sources[MaterialData::kDiffuse].set(0, element.texture.c_str(), 0, 0, 0);
  part->material.header.type = element.materialType;
  part->box = box;
  mesh.parts.clear();
  mesh.parts.push_back(std::move(part));
  mesh.transform = translation(element.at);
  mesh.skinBase = Matrix34(1.0f);
  mesh.box = box;

  // The bones sorted by name; only the skin bone moves vertices, from
  // palette slot 0. The first listed bone carries the others: its rest pose
  // stands at its place in the model, theirs at their offsets from it.
  mesh.bones.clear();
  if (mesh.morphChannels) mesh.morphChannels->clear();
  const Vector3 carrier = element.bones.empty() ? Vector3() : element.bones.front().at;
  for (const BoneDescription& b : element.bones) {
    MeshBone bone;
    bone.name = b.name;
    bone.paletteSlot = b.name == element.skin ? 1u : 0u;
    bone.bind = translation(b.at);
    bone.offset = translation(scaled(b.at, -1.0f));
    const bool first = &b == &element.bones.front();
    PoseTransform rest;
    const Vector3 place = first ? b.at : Vector3(b.at.x - carrier.x, b.at.y - carrier.y,
                                                  b.at.z - carrier.z);
    rest.position[0] = place.x;
    rest.position[1] = place.y;
    rest.position[2] = place.z;
    mesh_skeleton::setRestPose(bone, rest);
    mesh.bones.push_back(bone);
  }
  std::sort(mesh.bones.begin(), mesh.bones.end(),
            [](const MeshBone& a, const MeshBone& b) { return a.name < b.name; });
  if (!element.bones.empty()) {
    const std::string& carrierName = element.bones.front().name;
    int32_t carrierIndex = -1;
    for (size_t i = 0; i < mesh.bones.size(); ++i) {
      if (mesh.bones[i].name == carrierName) carrierIndex = int32_t(i);
    }
    // At most 255 bones, so every set's position fits the word's byte.
    auto sets = std::make_unique<MorphChannelArray>();
    for (MeshBone& bone : mesh.bones) {
      const int32_t parent = bone.name == carrierName ? -1 : carrierIndex;
      const uint32_t flags = bone.name == motionBone ? mesh_skeleton::kMotionBoneBit : 0u;
      int32_t visemeSet = -1;
      VisemePoseSet set;
      if (visemePoseSet(bone, visemes, set)) {
        visemeSet = sets->count();
        sets->records.push_back(set);
      }
      bone.paletteSlot = mesh_skeleton::boneWord(int32_t(bone.paletteSlot), parent, visemeSet, flags);
    }
    if (sets->count() > 0) mesh.morphChannels = std::move(sets);
  }
  mesh.flags = ZelkMesh::kDataLoaded;
  return true;
}

bool buildModel(const ModelDescription& description, ZelkModelDefault& model, std::ostream& err) {
  model.headerBlock[9] = description.sourcePosition.x;
  model.headerBlock[10] = description.sourcePosition.y;
  model.headerBlock[11] = description.sourcePosition.z;

  model.property.reset();
  model.property.textureSet = description.textureSet;
  for (int t = 0; t < ModelProperty::kTimesOfDay; ++t) {
    model.property.lightRules[t] = description.lightRules[t];
  }
  for (const RuleDescription& r : description.rules) {
    ModelAnimationRule rule;
    rule.id = r.id;
    for (const AnimationDescription& a : r.animations) {
      rule.animations.push_back(ModelRuleAnimation{a.name, a.flags, a.speed});
    }
    model.property.rules.push_back(std::move(rule));
  }
  model.property.resetRuleSlots();

  for (const ElementDescription& e : description.elements) {
    auto element = std::make_unique<ModelElementData>();
    element->name = e.name;
    if (e.castsShadow) element->flags |= ModelElementData::kCastsShadow;
    if (e.receivesShadow) element->flags |= ModelElementData::kReceivesShadow;
    for (int lod = 0; lod < ModelElementData::kLods; ++lod) {
      ZelkMesh& mesh = element->meshes[lod];
      if (lod >= e.lods) {
        mesh.flags = ZelkMesh::kEmptyOrBad;
      } else if (!buildBoxMesh(e, mesh, description.motionBone, description.visemes)) {
        err << "contentgen: can't make the mesh of element [" << e.name << "] lod " << lod << "\n";
        model.elements.push_back(std::move(element));
        return false;
      }
    }
    model.elements.push_back(std::move(element));
  }

  for (const LightDescription& l : description.lights) {
    std::unique_ptr<ZelkLight> light;
    if (!buildLight(l, light, err)) return false;
    model.lights.push_back(std::move(light));
  }

  for (const AttachmentDescription& a : description.attachments) {
    ParticleAttachment attachment;
    attachment.name = a.name;
    attachment.particle = a.effect;
    attachment.bone = a.bone;
    attachment.local = translation(a.at);
    attachment.size = a.size;
    model.attachments.push_back(attachment);
  }

  for (const ActionDescription& a : description.actions) {
    ModelActionItemData item;
    item.name = a.name;
    item.action2parent = translation(a.at);
    item.size = a.size;
    item.spot2action = a.spot;
    item.bone = a.bone;
    model.actionItems.push_back(item);
  }
  return true;
}
