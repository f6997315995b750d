// Reading module data files and the module data resources.
#include "modules/sf_module_data.h"

#include <algorithm>

#include "core/field_io.h"
#include "world/scene_holders.h"

// Reads a module's header from a stream, links its group tree and hands out data entries by name.
// The names, the root group and the root node are read in stream order, and parents are linked
// only when all of it was read. An entry loads its header on demand through its holder and lists
// the modules that refer to it.
int32_t SFModuleDataHeader::read(DataStream& stream, const char* moduleName) {
  FieldReader r(stream);
  readSfName(r, codeName);
  readSfName(r, className);
  root->read(r, moduleName);
  rootNode.read(r, moduleName);
  if (!r) return r.result();
  linkParents();
  return r.result();
}

void SFModuleDataHeader::linkParents() {
  root->parent = nullptr;
  root->position = 0;
  root->linkChildren();
}

// Looks only at the root's direct children, which must be sorted by name for the binary search.
// The search stops at the first name not less than the wanted one, hence the equality test: "b"
// among "a" and "c" lands on "c" and gives null.
const SFModuleDataGroup* SFModuleDataHeader::findGroup(const std::string& groupName) const {
  const auto& list = root->children;
  auto it = std::lower_bound(list.begin(), list.end(), groupName,
                             [](const std::unique_ptr<SFModuleDataGroup>& g, const std::string& n) {
                               return g->name.compare(n) < 0;
                             });
  return it != list.end() && (*it)->name == groupName ? it->get() : nullptr;
}

int32_t SFModuleDataHeader::readHeader(const char* name, DataStream& stream,
                                       ResourceHolder<SFModuleDataHeader>& holder) {
  return loadSfModuleDataHeader(name, stream, holder);
}

int32_t loadSfModuleDataHeader(const char* name, DataStream& stream,
                               ResourceHolder<SFModuleDataHeader>& holder) {
  return readHolderResource<SFModuleDataHeader>(
      holder, [&](SFModuleDataHeader& header) { return header.read(stream, name); });
}

SFModuleData::SFModuleData(const char* name, bool report) : ResourceItem(kSFModuleDataKind, name) {
  initSceneHolder(holder, name, report);
}

SFModuleDataHeader* SFModuleData::header() {
  // A busy holder gives null without a new load being started, so callers must cope with null, as
  // SFModule's constructor does.
  if (!holder.headerLoaded() && (holder.isBusy() || !holder.loadHeader())) return nullptr;
  return holder.resource;
}

void SFModuleData::addReferrer(ResourceReferrer* referrer) {
  for (ResourceReferrer* known : referrers) {
    if (known == referrer) return;
  }
  referrers.append(referrer);
}

void SFModuleData::removeReferrer(ResourceReferrer* referrer) {
  // Runs backwards so that a removal cannot make the loop skip an entry. An absent referrer
  // changes nothing, so a module already popped can still call this from its destructor.
  for (int32_t i = referrers.count() - 1; i >= 0; --i) {
    if (referrers[i] == referrer) referrers.removeAt(i);
  }
}

SFModuleData* SFModuleDataManager::findOrCreate(const char* name) {
  const char* text = name ? name : "";
  // Built only for its name, so the lookup uses the holder's form of the text.
  const ResourceHolderBase key(kSFModuleDataKind, text, SFModuleDataHeader::kKeepNameCase);
  if (Item* found = find(key.name())) return static_cast<SFModuleData*>(found);
  auto* item = new SFModuleData(text, true);
  // A refused item is still owned here and is deleted.
  if (!insert(item)) {
    delete item;
    return nullptr;
  }
  return item;
}
