// The scene resource: holder set-up, scene creation with its sky, the
// registration of pushed scenes, and their render context.
#include "world/scene_resource.h"

#include "core/log.h"
#include "core/missing_resources.h"
#include "files/file_database.h"
#include "render/frame_passes.h"
#include "render/render_core.h"
#include "render/render_lists.h"
#include "render/world_data_managers.h"
#include "world/scene.h"
#include "world/scene_data.h"
#include "world/scene_rain.h"
#include "world/scene_services.h"
#include "world/scene_sky.h"

// --- SceneContext ---

void SceneContext::collect(const Matrix34&) {
  if (scenes.count() == 0 || !owner || !g_renderLists) return;
  // Only the first scene shows its sky and its rain; the rain files no
  // entry while its order is -1 (the fixed-function pipeline).
  const RenderDrawEntry entry{owner, 0, {kSkyItem, 0, 0}, 0.0f, 0.0f};
  // The entry carries scene index 0 and an item number. renderRange reads both back, through
  // instance and values[0], to decide what to draw.
  g_renderLists->fileEntry(0, 0, entry);
  SceneRain* rain = scenes[0] ? scenes[0]->rain().current() : nullptr;
  const int32_t order = rain ? rain->renderOrder() : -1;
  if (order >= 0) {
    const RenderDrawEntry rainEntry{owner, 0, {kRainItem, 0, 0}, 0.0f, 0.0f};
    g_renderLists->fileEntry(0, order, rainEntry);
  } else if (rain && rain->pushed()) {
    // Not drawn in this pipeline: its textures and buffers go now.
    rain->pop();
  }
}

// Draws the unbroken run of entries that belong to this owner, starting at index and moving by
// step, which may be negative but must not be zero. The return value is the first position outside
// the run: if entries 3 and 4 are ours and 5 is not, a call with 3 and step 1 returns 5. It can
// also be -1 or bucket.count.
int32_t SceneContext::renderRange(RenderDrawBucket& bucket, int32_t index, int32_t step) {
  auto inRun = [&](int32_t at) {
    return at >= 0 && at < bucket.count && bucket.entries[at].link == owner;
  };
  while (inRun(index)) {
    const RenderDrawEntry& entry = bucket.entries[index];
    // Moved on before the tests below, so that an entry skipped by continue still counts as
    // handled and the loop cannot stay on it.
    index += step;
    if (entry.instance < 0 || entry.instance >= scenes.count()) continue;
    Scene* scene = scenes[entry.instance];
    if (!scene) continue;
    if (entry.values[0] == kSkyItem && scene->sky()) {
      FramePassScope pass(FramePass::kSky);
      scene->sky()->draw();
    }
    if (entry.values[0] == kRainItem) {
      if (SceneRain* rain = scene->rain().current()) {
        FramePassScope pass(FramePass::kRain);
        rain->render(*scene);
      }
    }
  }
  return index;
}

bool SceneContext::removeScene(Scene* scene) {
  for (int32_t i = 0; i < scenes.count(); ++i) {
    if (scenes[i] != scene) continue;
    // The order is not kept: removing A from A, B, C leaves C, B. As collect shows scenes[0], C is
    // then the scene whose sky and rain are drawn.
    scenes[i] = scenes[scenes.count() - 1];
    scenes.removeAt(scenes.count() - 1);
    return true;
  }
  return false;
}

// --- ZelkSceneDataInstance ---

ZelkSceneDataInstance::ZelkSceneDataInstance(const char* name, bool report)
    : WorldDataItem(kSceneResourceKind, name) {
  initSceneHolder(name, report);
  // Follows initSceneHolder, since the link takes the name as the holder stores it.
  link.setName(holder.name());
}

ZelkSceneDataInstance::~ZelkSceneDataInstance() {
  // The context refers to this resource: it goes first.
  link.detach();
}

void ZelkSceneDataInstance::initSceneHolder(const char* name, bool report) {
  delete holder.resource;
  holder.resource = nullptr;
  holder.setName(name ? name : "");
  holder.flags = 0;
  const ResourceKind& kind = holder.kind();
  const char* extension = kind.headerExtension;
  // A kind without a header extension has no file to look for, so it ends here with no flag set
  // and no message.
  if (!extension || !*extension) return;
  const bool found =
      g_fileDatabase && g_fileDatabase->findFile(extension, holder.name(), kind.group) != 0;
  if (found) return;
  holder.flags |= kNoDataFile;
  if (report) {
    logResourceError("Fail while create %s [%s]: Resource file [%s%s] not found", kind.title,
                     holder.name(), holder.name(), extension);
    noteMissingResource(std::string(holder.name()) + extension);
  }
}

ReferrerList ZelkSceneDataInstance::instances() {
  return ReferrerList(referrers, holder, ReferrerWording::kRepository);
}

// Null both when nothing is loaded and when the loaded resource is of another type.
SceneData* ZelkSceneDataInstance::data() { return dynamic_cast<SceneData*>(holder.resource); }

SceneContext* ZelkSceneDataInstance::context() const {
  return static_cast<SceneContext*>(link.context());
}

Scene* ZelkSceneDataInstance::createScene() {
  if (holder.flags & kNoDataFile) {
    logSystem("Can't find resource for scene [%s]. Create debug scene", holder.name());
    // Set before the sky is made, because isDebugScene() is passed to createSceneSky below. The
    // flag stays on the holder even when the sky is then refused.
    holder.flags |= kDebugScene;
  }
  SkyDataManager* skies = sceneDataManagers().sky;
  SkyResource* skyItem = skies ? skies->request(holder.name()) : nullptr;
  SceneSky* sky = skyItem ? createSceneSky(*skyItem, isDebugScene()) : nullptr;
  if (!sky) {
    logError("Required sky settings sky for scene [%s]", holder.name());
    return nullptr;
  }
  return new Scene(this, sky);
}

// Works in three steps: list the scene, make sure a context is attached, add the scene to the
// context. The lock is tested before the first step, so a refusal there has nothing to undo.
bool ZelkSceneDataInstance::pushScene(Scene& scene) {
  if (g_renderLists && g_renderLists->locked()) {
    return logError("Can't push scene [%s] (%s): render context locked", scene.name(),
                    holder.name());
  }
  // The list reports a second push, an invalid resource (one made without
  // its file still takes its scenes) and a scene listed already.
  if (!instances().push(scene, scene.flags, Scene::kPushed)) return false;
  if (!link.attached()) {
    auto* context = new SceneContext(&link, *this);
    if (!link.attach(context)) {
      // The link did not take the context, so it is deleted here, and the scene is taken off the
      // instance list again to leave things as they were before the call.
      delete context;
      instances().pop(scene, scene.flags, Scene::kPushed);
      return logError("Can't push scene [%s] (%s): render context locked", scene.name(),
                      holder.name());
    }
  }
  context()->scenes.append(&scene);
  return true;
}

bool ZelkSceneDataInstance::popScene(Scene& scene) {
  if (g_renderLists && g_renderLists->locked()) {
    return logError("Can't pop scene [%s] (%s): render context locked", scene.name(),
                    holder.name());
  }
  if (!instances().pop(scene, scene.flags, Scene::kPushed)) return false;
  SceneContext* own = context();
  if (own) {
    own->removeScene(&scene);
    // The context lasts as long as it has scenes. The next pushScene finds the link unattached and
    // makes a new one.
    if (own->scenes.count() == 0) link.detach();
  }
  return true;
}

ZelkSceneDataInstance* requestSceneResource(const char* name) {
  if (!g_renderCore) return nullptr;
  SceneDataManager& manager = g_renderCore->sceneData();
  const char* key = name ? name : "";
  // The manager keeps the name as the holder does (cut at 255).
  char cut[ResourceHolderBase::kNameMax + 1] = {};
  // The buffer starts zeroed and at most 255 characters are copied, so the text is terminated. A
  // name of 300 characters is looked up by its first 255; searching with the full text would miss
  // the stored item and make a second one.
  for (int i = 0; i < ResourceHolderBase::kNameMax && key[i]; ++i) cut[i] = key[i];
  if (auto* found = manager.find(cut)) return dynamic_cast<ZelkSceneDataInstance*>(found);
  auto* item = new ZelkSceneDataInstance(cut, true);
  // A refused item is still owned here and is deleted; the caller then gets null.
  if (!manager.insert(item)) {
    delete item;
    return nullptr;
  }
  return item;
}
