// The holders of scene content: kind table and set-up with the file
// lookup.
#include "world/scene_holders.h"

#include "core/log.h"
#include "core/missing_resources.h"
#include "files/file_database.h"

const ResourceKind& sceneHolderKind(SceneHolderKind kind) {
  switch (kind) {
    case SceneHolderKind::Waypoints:
      return kWaypointResourceKind;
    case SceneHolderKind::Actions:
      return kSceneActionResourceKind;
    case SceneHolderKind::Model:
      return kModelResourceKind;
    case SceneHolderKind::Particle:
      return kParticleResourceKind;
    case SceneHolderKind::Sprite:
      return kSpriteResourceKind;
    case SceneHolderKind::PathGrid:
      return kPathGridResourceKind;
    case SceneHolderKind::Dialog:
      return kDialogResourceKind;
    case SceneHolderKind::Rain:
      return kRainMapResourceKind;
    case SceneHolderKind::Sky:
      return kSkyResourceKind;
  }
  // Reached only by a value outside the enum, since each enumerator returns above.
  return kModelResourceKind;
}

bool initSceneHolder(ResourceHolderBase& holder, const char* name, bool report) {
  holder.setName(name ? name : "");
  // Cleared before the lookup, so a busy mark from an earlier set-up does not survive once the
  // file is found.
  holder.flags = 0;
  const ResourceKind& kind = holder.kind();
  const char* extension = kind.headerExtension;
  // A kind without a file extension never misses its file.
  if (!extension || !*extension) return true;
  // With no file database connected, a kind that has an extension counts as missing its file.
  const bool found =
      g_fileDatabase && g_fileDatabase->findFile(extension, holder.name(), kind.group) != 0;
  if (found) return true;
  // Set whether or not `report` is on; requestSceneContentResource tests the busy state afterwards
  // to skip loading the header.
  holder.flags |= ResourceHolderBase::kBusy;
  if (report) {
    logResourceError("Fail while create %s [%s]: Resource file [%s%s] not found", kind.title,
                     holder.name(), holder.name(), extension);
    // The extension brings its own dot: a path grid named "grid_cave" is noted as
    // "grid_cave.grid".
    noteMissingResource(std::string(holder.name()) + extension);
  }
  return false;
}
