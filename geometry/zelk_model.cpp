// Model data: the base, the default kind's lifecycle, size, lights and XML
// description. Its body records are in model_files.cpp.
#include "geometry/zelk_model.h"

#include <algorithm>

#include "core/log.h"
#include "core/xml_writer.h"
#include "geometry/light_resource.h"
#include "geometry/mesh_anim_instance.h"
#include "geometry/zelk_light.h"
#include "geometry/zelk_model_sprite.h"
#include "render/render_core.h"

namespace {

// Indexed by the kind value, so the order must follow the ZelkModelKind numbers, and the limit of
// 3 in modelKindName() is this array's length.
const char* const kKindNames[] = {"default", "sprite", "grid"};

// Model lights are registered in the render core's light data; tools and
// tests without a render core keep them to the model.
LightDataManager* lightManager() { return g_renderCore ? &g_renderCore->lightData() : nullptr; }

// Model "tower" with light "lamp" gives "tower.lamp". Registering and unregistering both build the
// name here, so a light must not be renamed in between.
std::string lightResourceName(const std::string& model, const ZelkLight& light) {
  return model + "." + light.name;
}

// Visits every lod slot of every element, empty meshes included, so callbacks that can't handle
// those test emptyOrBad() themselves. The meshes are passed as mutable even from const methods,
// because constness doesn't carry through the unique_ptr.
template <typename F>
void forEachMesh(const std::vector<std::unique_ptr<ModelElementData>>& elements, F f) {
  for (const std::unique_ptr<ModelElementData>& element : elements) {
    for (int lod = 0; lod < ModelElementData::kLods; ++lod) f(*element, lod, element->meshes[lod]);
  }
}

}  // namespace

const char* modelKindName(uint32_t kind) { return kind < 3 ? kKindNames[kind] : nullptr; }

ZelkModel::ZelkModel() = default;

// Only reports: the game context has to be detached before the model is destroyed.
ZelkModel::~ZelkModel() {
  if (gameContext) logError(" ZelkModel  game context not released");
}

// Passes false where loadModelBody() passes true, and registers no lights.
int32_t ZelkModel::readData(DataStream& stream, const char* name) {
  return read(stream, false, name);
}

void ZelkModel::prepareDelete(const char*) { release(); }

ZelkModelDefault::ZelkModelDefault() = default;

// release() empties both lists, so a message here means that it wasn't called or that something
// was added afterwards. The lights still get unregistered, so the manager isn't left with entries
// for them.
ZelkModelDefault::~ZelkModelDefault() {
  if (!elements.empty()) logError(" ZelkModel not all elements released");
  if (!lights.empty()) logError(" ZelkModel not all lights released");
  elements.clear();
  freeLights();
}

// Unlike release(), keeps the elements in the list and passes the meshes a different mode.
void ZelkModelDefault::releaseData() {
  forEachMesh(elements, [](ModelElementData&, int, ZelkMesh& mesh) { mesh.release(1); });
}

// Tries every mesh even after one fails, so the log names each failure. A false result from a
// first call still needs deallocate() before the next attempt.
bool ZelkModelDefault::allocate(const char* modelName) {
  if (allocated) {
    logError(" model data already allocated. Deallocate first");
    return false;
  }
  bool ok = true;
  for (const std::unique_ptr<ModelElementData>& element : elements) {
    bool elementOk = true;
    for (ZelkMesh& mesh : element->meshes) {
      // Skipped without counting as a failure, so a model with no usable mesh still succeeds.
      if (mesh.emptyOrBad()) continue;
      if (!mesh.allocate(modelName, element->name.c_str())) {
        logError("Can't allocate element [%s]", element->name.c_str());
        elementOk = false;
      }
    }
    if (!elementOk) {
      logError("Failed allocation mesh for model [%s]", element->name.c_str());
      ok = false;
    }
  }
  // Also after a failure: the meshes that succeeded stay allocated.
  allocated = true;
  return ok;
}

// Clears the flag first and carries on past failures: even when this returns false, the model
// counts as deallocated.
bool ZelkModelDefault::deallocate(int mode) {
  allocated = false;
  bool ok = true;
  forEachMesh(elements, [&](ModelElementData&, int, ZelkMesh& mesh) {
    if (!mesh.emptyOrBad() && !mesh.deallocate(mode)) ok = false;
  });
  return ok;
}

// Changes only the flag; the meshes keep whatever they hold, and allocate() may then run again.
bool ZelkModelDefault::resetAllocated() {
  allocated = false;
  return true;
}

// Spans the boxes of all usable meshes, across all lods. Only the translation of each mesh
// transform is used, not its rotation. Half sizes of 1 at x = 0 and x = 5 reach from -1 to 6, a
// length of 7.
Vector3 ZelkModelDefault::computeSize() const {
  // Low starts high and high starts low so that the first box replaces both, which holds for
  // coordinates within 10000 of the origin.
  Vector3 low(10000.0f, 10000.0f, 10000.0f);
  Vector3 high(-10000.0f, -10000.0f, -10000.0f);
  forEachMesh(elements, [&](ModelElementData&, int, ZelkMesh& mesh) {
    if (mesh.emptyOrBad()) return;
    const Vector3& centre = mesh.transform.t;
    const Vector3& half = mesh.box.halfSize;
    low = Vector3(std::min(low.x, centre.x - half.x), std::min(low.y, centre.y - half.y),
                  std::min(low.z, centre.z - half.z));
    high = Vector3(std::max(high.x, centre.x + half.x), std::max(high.y, centre.y + half.y),
                   std::max(high.z, centre.z + half.z));
  });
  return Vector3(high.x - low.x, high.y - low.y, high.z - low.z);
}

bool ZelkModelDefault::registerLights(const char* modelName) {
  // Kept even without a manager, since freeLights() needs the same owner to rebuild the resource
  // names.
  m_lightOwner = modelName ? modelName : "";
  LightDataManager* manager = lightManager();
  if (!manager) return true;
  // Remembered so that freeLights() unregisters from this same manager, whatever g_renderCore
  // points to by then.
  m_lightManager = manager;
  bool ok = true;
  for (size_t i = 0; i < lights.size(); ++i) {
    if (!lights[i]) continue;
    const std::string resource = lightResourceName(m_lightOwner, *lights[i]);
    if (registerModelLight(*manager, resource.c_str(), *lights[i])) continue;
    logError("Can't load model [%s] light [%i:%s]", resource.c_str(), int(i),
             lights[i]->name.c_str());
    ok = false;
  }
  return ok;
}

bool ZelkModelDefault::validateTextures() {
  bool ok = true;
  forEachMesh(elements, [&](ModelElementData& element, int, ZelkMesh& mesh) {
    if (mesh.validateTextures()) return;
    logError("Ca't validate textures for element [%s]", element.name.c_str());
    ok = false;
  });
  return ok;
}

// Frees everything even when the caller skipped a step; false only tells that the model was still
// allocated or attached to a game context.
bool ZelkModelDefault::release() {
  bool clean = true;
  if (allocated) {
    logError(" ZelkModel is allocated at this time. Can't release. Deallocate first.");
    deallocate(1);
    clean = false;
  }
  if (gameContext) {
    logError(" ZelkModel:release() -> first deattach from render context");
    clean = false;
  }
  property.clearEntries();
  forEachMesh(elements, [](ModelElementData& element, int lod, ZelkMesh& mesh) {
    // The allocated flag alone isn't enough here, because resetAllocated() clears it without
    // touching the meshes.
    if (mesh.prepared()) {
      logError(" Model element [%s] lod %i is'nt deallocated. Deallocate element before releasing "
               "object",
               element.name.c_str(), lod);
      mesh.deallocate(1);
    }
    mesh.release(3);
  });
  elements.clear();
  freeLights();
  attachments.clear();
  actionItems.clear();
  return clean;
}

void ZelkModelDefault::freeLights() {
  // Falls back to the current manager when registerLights() stored none; with neither, only the
  // textures are released.
  LightDataManager* manager = m_lightManager ? m_lightManager : lightManager();
  m_lightManager = nullptr;
  for (std::unique_ptr<ZelkLight>& light : lights) {
    if (!light) continue;
    if (manager) {
      // Has to come before lights.clear(), since the call needs both the light's name and the
      // object.
      unregisterModelLight(*manager, lightResourceName(m_lightOwner, *light).c_str(), *light);
    }
    light->releaseTextures();
  }
  lights.clear();
}

void ZelkModelDefault::releaseUnusedDeviceData() {
  forEachMesh(elements, [](ModelElementData&, int, ZelkMesh& mesh) {
    mesh.releaseUnusedDeviceData();
  });
}

MeshAnimInstance* ZelkModelDefault::createAnimInstance(int32_t element, int32_t lod) {
  // The sign is tested before the cast to size_t, which would turn a negative index into a huge
  // one.
  if (element < 0 || size_t(element) >= elements.size() || lod < 0 ||
      lod >= ModelElementData::kLods) {
    return nullptr;
  }
  return elements[size_t(element)]->meshes[lod].createAnimInstance();
}

void ZelkModelDefault::describeXml(XmlNode& node) const {
  XmlNode* model = node.addChild("model");
  model->setAttribute("type", "%s", modelKindName(modelKind()));
  const Vector3 size = computeSize();
  XmlNode* box = model->addChild("BBOXsize");
  box->setAttribute("length", "%5.4f", double(size.x));
  box->setAttribute("height", "%5.4f", double(size.y));
  box->setAttribute("width", "%5.4f", double(size.z));
  const Vector3 source = sourcePosition();
  XmlNode* position = model->addChild("source-position");
  position->setAttribute("x", "%f", double(source.x));
  position->setAttribute("y", "%f", double(source.y));
  position->setAttribute("z", "%f", double(source.z));
  if (!actionItems.empty()) {
    XmlNode* zone = model->addChild("action_zone");
    zone->setAttribute("count", "%i", int(actionItems.size()));
    for (size_t i = 0; i < actionItems.size(); ++i) actionItems[i].writeXml(*zone, int32_t(i));
  }
  property.describeXml(*model);
  model->addChild("elements");
  XmlNode* lightList = model->addChild("lights");
  for (size_t i = 0; i < lights.size(); ++i) {
    // Null lights are skipped but still counted, so the written index is the position in the list:
    // with a null at 1, the indices are 0 and 2.
    if (lights[i]) lights[i]->writeXml(*lightList, int32_t(i));
  }
  XmlNode* particles = model->addChild("particles");
  for (size_t i = 0; i < attachments.size(); ++i) attachments[i].writeXml(*particles, int32_t(i));
}

namespace {
// Stays null until setGridModelMaker() is called, which must happen before the first grid model is
// created.
ZelkModelMaker g_gridModelMaker = nullptr;
}  // namespace

void setGridModelMaker(ZelkModelMaker maker) { g_gridModelMaker = maker; }
ZelkModelMaker gridModelMaker() { return g_gridModelMaker; }

// The caller owns the result. An unknown kind gives null without a message; a grid without a maker
// gives null and logs.
ZelkModel* createZelkModel(uint32_t kind) {
  switch (kind) {
    case ZelkModelKind_Default:
      return new ZelkModelDefault();
    case ZelkModelKind_Sprite:
      return new ZelkModelSprite();
    case ZelkModelKind_Grid:
      if (g_gridModelMaker) return g_gridModelMaker();
      logError("Model kind %u (%s) can't be read: its reader is not part of this build", kind,
               modelKindName(kind));
      return nullptr;
    default:
      return nullptr;
  }
}

int32_t loadModelBody(ZelkModel& model, DataStream& stream, const char* modelName) {
  const int32_t result = model.read(stream, true, modelName);
  // Runs only after a successful read, when the lights exist. A light that fails to register is
  // logged but doesn't change the result.
  if (result >= 0) model.registerLights(modelName);
  return result;
}
