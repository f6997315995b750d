// The grid object's life: made by its resource, pushed into and popped from
// the resource's instance list while it holds a path, released and deleted.
#include "characters/grid_object.h"

#include <cstring>

#include "characters/grid_resource.h"
#include "core/log.h"
#include "objects/object_error.h"
#include "world/scene.h"

Grid::Grid(GridResource& resource, Scene* scene, const char* name)
    : GameObject(resource.name()), m_resource(&resource), m_scene(scene) {
  clearName();
  if (name) std::strncpy(m_name, name, kNameMax);
}

Grid::~Grid() {
  if (flags & kPushed) {
    logError("Grid Destructor: Object [%s] is registered: Unregister before release", m_name);
    pop(false);
  }
  release();
  m_smoothedPath = std::vector<Vector3>();
  if (m_resource) m_resource->forget(*this);
}

ObjectHandle Grid::ownerHandle() const {
  if (m_scene) return m_scene->handle();
  // The report names no object, as the base's own index access does.
  reportObjectError(nullptr, "Memory broken in GameObject index access");
  return ObjectHandle();
}

bool Grid::push() {
  if (flags & kPushed) return logError("Can't push object [%s] twice", m_name);
  if (!(flags & kShown)) return logError("Can't push invisible grid: push only at visible phase");
  if (!m_resource) return logError("Can't push object [%s]: its grid resource is gone", m_name);
  return m_resource->pushInstance(*this);
}

bool Grid::pop(bool) {
  if (!(flags & kPushed)) return logError("Can't pop grid [%s]: push first", m_name);
  if (!m_resource) {
    flags &= ~kPushed;
    return true;
  }
  return m_resource->popInstance(*this);
}

bool Grid::release() {
  flags &= ~kShown;
  m_smoothedPath.clear();
  cellPath = std::vector<uint32_t>();
  return true;
}
