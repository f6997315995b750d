// Which model objects draw a mesh through an instancing group: models wait
// in the pending list until enough of one key are there to form a group,
// join a group of their key that has room, and leave it again.
#include <algorithm>

#include "core/log.h"
#include "geometry/mesh_instance.h"
#include "geometry/model_render_settings.h"
#include "geometry/zelk_mesh.h"

namespace {

// Removes one entry; the last entry takes its place.
template <typename T>
bool removeSwapped(std::vector<T>& list, const T& value) {
  auto at = std::find(list.begin(), list.end(), value);
  if (at == list.end()) return false;
  *at = list.back();
  list.pop_back();
  return true;
}

}  // namespace

void ZelkMesh::registerInstance(MeshInstanceMember& model, int32_t element) {
  const int minimum = modelRenderSettings().minInstancesPerGroup;
  if (minimum < 0) return;
  // A second registration of a waiting model changes nothing.
  if (std::find(pendingInstances.begin(), pendingInstances.end(), &model) != pendingInstances.end()) return;
  const MeshInstanceKey key = model.instanceKey(element);
  for (auto& group : instanceGroups) {
    if (group->full() || group->key != key) continue;
    if (group->addModel(model, element)) return;
  }
  std::vector<MeshInstanceMember*> found;
  for (MeshInstanceMember* pending : pendingInstances) {
    if (pending->instanceKey(element) == key) found.push_back(pending);
  }
  if (int64_t(found.size()) < int64_t(minimum) - 1) {
    pendingInstances.push_back(&model);
    return;
  }
  instanceGroups.push_back(std::make_unique<MeshInstance>(*this, key));
  MeshInstance& group = *instanceGroups.back();
  group.addModel(model, element);
  // Those that do not fit wait on for a group of their own.
  for (MeshInstanceMember* other : found) {
    if (!group.addModel(*other, element)) break;
    removeSwapped(pendingInstances, other);
  }
}

void ZelkMesh::unregisterInstance(MeshInstanceMember& model, int32_t element) {
  if (removeSwapped(pendingInstances, &model)) return;
  for (size_t i = 0; i < instanceGroups.size(); ++i) {
    MeshInstance& group = *instanceGroups[i];
    if (!group.removeModel(model, element)) continue;
    if (group.memberCount() == 0) {
      std::unique_ptr<MeshInstance> gone = std::move(instanceGroups[i]);
      instanceGroups[i] = std::move(instanceGroups.back());
      instanceGroups.pop_back();
    }
    return;
  }
  // With instancing switched off nothing was grouped, so nothing is missing;
  // a model registered before the switch still leaves its group above.
  if (modelRenderSettings().minInstancesPerGroup < 0) return;
  logError("Unregistered mesh instance for model [%s] element [%s]: Failed POP from instancing list",
           model.memberName(), model.elementName(element));
}
