// Model resources: the detail ranges from the globals, the creation of
// models, and the render context that their pushed models share.
#include "objects/model_resource.h"

#include <string>

#include "core/log.h"
#include "geometry/zelk_model.h"
#include "objects/model.h"
#include "objects/model_context.h"
#include "objects/render_lists_lock.h"
#include "render/render_core.h"
#include "render/render_lists.h"
#include "render/video_system.h"
#include "script/script_variables.h"

namespace {

// Keeps the pushed models of one model file together with the render context they share. A
// resource is found or made by name, models are created from it, and a push enters a model in two
// lists: the resource's referrers and the context's instances. The first push also creates the
// context and reads the detail ranges; the pop that empties the context detaches it. Pushing and
// popping are both refused while the render lists are locked.
const char* const kLodNames[ModelResource::kLodRangeCount] = {
    "lod1", "lod2", "hide", "fill_light", "no_light", "texture_lod"};
// Both tables follow the order of LodRange, because loadLodRanges uses one index for the name and
// for the range it fills.
const char* const kFfpLodNames[ModelResource::kLodRangeCount] = {
    "ffp_lod1", "ffp_lod2", "ffp_hide", "ffp_fill_light", "ffp_no_light", "ffp_texture_lod"};

// For level "lod1" and resource "barrel" the key is "range.lod1.barrel".
std::string rangeKey(const char* level, const char* resource) {
  return std::string("range.") + level + "." + resource;
}

}  // namespace

ModelResource::ModelResource(const char* name) : ModelDataManager::Item(kModelResourceKind, name) {}

ModelResource::~ModelResource() {
  // Models still pushed are reported as lost references by the item; they
  // must not believe themselves registered with a resource that is gone.
  for (int32_t i = 0; i < referrers.count(); ++i) instance(i)->flags &= ~Model::kPushed;
}

// The cast relies on the referrers being Model objects, which is what pushModel appends.
Model* ModelResource::instance(int32_t i) const {
  if (i < 0 || i >= referrers.count()) return nullptr;
  return static_cast<Model*>(referrers[i]);
}

ZelkModelDefault* ModelResource::data() {
  if (holder.isBusy()) return nullptr;
  if (!holder.headerLoaded() && !holder.loadHeader()) return nullptr;
  // Only ZelkModelDefault answers the default kind; the frame asks this of
  // every model at every step, so the kind stands in for a type query.
  ZelkModelData* resource = holder.resource;
  if (!resource || resource->dataKind() != int32_t(ZelkModelKind_Default)) return nullptr;
  return static_cast<ZelkModelDefault*>(resource);
}

// Resets everything to absent first, so each early return leaves the ranges at -1 and rangesApply
// false.
void ModelResource::loadLodRanges() {
  rangesApply = false;
  const bool fixedFunction = g_video && g_video->device.isFixedFunction();
  const char* const* names = fixedFunction ? kFfpLodNames : kLodNames;
  for (float& range : ranges) range = -1.0f;
  if (!g_scriptVariables) return;

  ScriptVariable* table = g_scriptVariables->find(VAR_GLOBALS, -1, "levelofdetails");
  if (!table) return;
  // The first child that names this model's first level holds its ranges.
  const std::string probe = rangeKey(names[0], name());
  // A child that lists only other levels, such as "hide", is passed over: the first-level key must
  // be there for the rest to be read.
  ScriptVariable* chosen = nullptr;
  for (ScriptVariable& child : table->children()) {
    if (ScriptVariable::test(&child, probe.c_str())) {
      chosen = &child;
      break;
    }
  }
  if (!chosen) return;

  for (int32_t j = 0; j < kLodRangeCount; ++j) {
    const std::string key = rangeKey(names[j], name());
    ScriptVariable* cell = findVariableCell(chosen, -1, key.c_str(), false);
    if (ScriptVariables::cellIsEmpty(cell)) continue;
    VariableRange value;
    ScriptVariables::cellToRange(cell, value);
    // A cell of 50 ends as 2500. Zero and negative values are kept as read, since squaring -1
    // would turn it into a real distance.
    ranges[j] = value.value;
    // Models compare the ranges with squared distances.
    if (ranges[j] > 0.0f) ranges[j] *= ranges[j];
  }
  // Ranges for fill_light or no_light alone are stored but leave this false.
  rangesApply = ranges[kLod1] > 0.0f || ranges[kLod2] > 0.0f || ranges[kHide] > 0.0f ||
                ranges[kTextureLod] >= 0.0f;
}

Model* ModelResource::createModel(ModelScene* scene, const char* instanceName, bool forLoading) {
  // Unlike pushModel, this makes no exception for placeholders: a busy one yields no model.
  if (holder.isBusy()) {
    logError("Resource for model [%s] is invalid", name());
    return nullptr;
  }
  return new Model(scene, *this, forLoading ? nullptr : instanceName);
}

// The refusals come before any change. After that the order is referrers, context, instances and
// last kPushed, so the bit is set only when both lists hold the model.
bool ModelResource::pushModel(Model& model) {
  const char* kindLabel = holder.title();
  const char* itemLabel = holder.kind().referrerWord;
  if (renderListsLocked()) {
    return logError("Can't push model [%s] (%s): render context locked", model.instanceName(),
                    name());
  }
  if (model.pushed()) return logError("Can't push %s [%s] twice", kindLabel, model.instanceName());
  if (holder.isBusy() && !(holder.flags & kPlaceholder)) {
    logResourceError("Can't push %s: resourse [%s] is invalid", kindLabel, name());
    return logError("Can't push %s instance to %s resource repository", kindLabel, itemLabel);
  }
  ResourceReferrer* referrer = &model;
  // Catches a model that is still listed although its pushed bit is clear.
  for (ResourceReferrer* existing : referrers) {
    if (existing != referrer) continue;
    logResourceError("Can't push %s [%s] to %s [%s]: Already registered", itemLabel,
                     model.instanceName(), kindLabel, name());
    return logError("Can't push %s instance to %s resource repository", kindLabel, itemLabel);
  }
  if (referrers.append(referrer) < 0) {
    return logError("Can't push %s instance to %s resource repository", kindLabel, itemLabel);
  }

  if (!link.attached()) {
    link.setName(name());
    auto* context = new ModelContext(&link, *this);
    // Until the link accepts the context it must be deleted here; the referrer removed with it is
    // the one just appended, still the last.
    if (!link.attach(context)) {
      delete context;
      referrers.removeAt(referrers.count() - 1);
      return false;
    }
    loadLodRanges();
  }
  ObjectContext* attached = link.context();
  // The kind is tested before the static_cast, as the link can hold contexts of other kinds.
  auto* context = attached && attached->contextKind() == ObjectContextKind_MODEL
                      ? static_cast<ModelContext*>(attached)
                      : nullptr;
  if (!context || context->instances.append(&model) < 0) {
    referrers.removeAt(referrers.count() - 1);
    return logError("Can't push %s instance to %s resource repository", kindLabel, itemLabel);
  }
  model.flags |= Model::kPushed;
  return true;
}

bool ModelResource::popModel(Model& model) {
  const char* kindLabel = holder.title();
  const char* itemLabel = holder.kind().referrerWord;
  if (renderListsLocked()) {
    return logError("Can't pop model [%s] (%s): render context locked", model.instanceName(),
                    name());
  }
  if (!model.pushed()) return logError("Can't pop %s [%s]: push first", kindLabel, model.instanceName());

  ResourceReferrer* referrer = &model;
  int32_t at = -1;
  for (int32_t i = 0; i < referrers.count(); ++i) {
    if (referrers[i] == referrer) at = i;
  }
  if (at < 0) {
    logResourceError("Can't delete %s [%s] from %s references list [%s]", itemLabel,
                     model.instanceName(), kindLabel, name());
    return logError("Can't pop %s instance from %s resources repository", kindLabel, itemLabel);
  }
  // The last entry fills the gap, so order is not kept: popping the first of three moves the third
  // to index 0. A loop that pops through instance(i) while counting up would skip models.
  referrers[at] = referrers[referrers.count() - 1];
  referrers.removeAt(referrers.count() - 1);

  model.flags &= ~Model::kPushed;
  if (link.context() && link.context()->contextKind() == ObjectContextKind_MODEL) {
    auto* context = static_cast<ModelContext*>(link.context());
    context->removeInstance(&model);
    // The next push then builds a new context and reads the ranges again.
    if (context->instances.empty()) link.detach();
  }
  return true;
}

// Repeated requests for one name share one resource, which stays entered in the manager.
ModelResource* requestModelResource(const char* name) {
  if (!name || !g_renderCore || !g_renderCore->resources) return nullptr;
  ModelDataManager& manager = g_renderCore->modelData();
  // The manager keeps its items under their lower-cased names.
  const ResourceHolderBase key(kModelResourceKind, name);
  if (ModelDataManager::Item* item = manager.find(key.name())) {
    auto* resource = dynamic_cast<ModelResource*>(item);
    if (!resource) logError("Model data [%s] is not a model resource", key.name());
    return resource;
  }
  auto* resource = new ModelResource(name);
  // A refused entry does not belong to the manager, so it is deleted here.
  if (!manager.insert(resource)) {
    delete resource;
    return nullptr;
  }
  // A header that cannot be read leaves the resource invalid; models of it
  // are then refused with their own message.
  resource->holder.loadHeader();
  return resource;
}
