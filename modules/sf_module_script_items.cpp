// The module's items: naming, creation, lookup, counting, forgetting and
// deletion, and the lists that scripts get of them.
#include "modules/sf_module_script.h"

#include <algorithm>

#include "core/log.h"
#include "modules/sf_module.h"
#include "platform/text.h"
#include "script/script_errors.h"
#include "ui/still_frame_data.h"
#include "ui/still_frame_script_data_item.h"

namespace {

// Keeps a module's still frames as plain pointers in two lists: m_items for those in use and
// m_forgotten for those given up but not yet deletable. createItem asks the registry for a frame,
// first retiring one whose name ends in the same text. An item that cannot go at once passes
// through forgetItem into m_forgotten, where sweepForgotten tries again at each later createItem.
// deleteAllItems empties both lists at teardown. Removal swaps in the last entry, so list order is
// not stable.
bool sfmEndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

std::string sfmLower(std::string text) { return platform::lowerAnsi(std::move(text)); }

bool sfmRunsTween(const StillFrameScriptDataItem* item) { return item->effect.hasTweens(); }

}  // namespace

// Takes the text after the last colon, so "menu:list:ok" gives "ok". A name without a colon gives
// the fixed placeholder, never an empty string.
std::string SFModuleScript::shortName(const std::string& itemName) {
  const size_t colon = itemName.rfind(':');
  if (colon == std::string::npos) return "==NO-SOURCE-LAYER==";
  return itemName.substr(colon + 1);
}

StillFrameScriptDataItem* SFModuleScript::createItem(const char* name, const char* suffix,
                                                     const char* prefix) {
  // A null or empty name becomes the single byte 1, so the part after the colon is not left empty.
  std::string shortText = name && *name ? name : std::string(1, '\x01');
  std::string full = codeName() + ":" + (prefix ? prefix : "") + shortText + (suffix ? suffix : "");
  const std::string lowered = sfmLower(full);
  for (StillFrameScriptDataItem* item : m_items) {
    if (sfmEndsWith(item->name, lowered)) {
      // forgetItem reorders m_items, so the loop has to stop right after it.
      forgetItem(item);
      break;
    }
  }
  // Sweeping before the create lets the namesake just forgotten leave the registry first, if it is
  // deletable and runs no tween.
  sweepForgotten();
  StillFrameData* registry = StillFrameData::current();
  if (!registry) return nullptr;
  StillFrameScriptDataItem* item = registry->create(full);
  if (!item) return nullptr;
  item->module = this;
  m_items.push_back(item);
  // A sleeping module must not show a new frame, so the item comes off the render stack at once.
  if (asleep() && registry->indexOf(item) >= 0) registry->popRenderStack(item);
  return item;
}

StillFrameScriptDataItem* SFModuleScript::findItem(const char* name) const {
  if (!name) {
    reportScriptError("module:get(NULL): Expected sf name");
    return nullptr;
  }
  // Only the end of the stored name has to match: for module "menu" and name "ok", both "menu:ok"
  // and "x:menu:ok" fit, but "menu:list:ok" does not.
  const std::string tail = sfmLower(codeName() + ":" + name);
  for (StillFrameScriptDataItem* item : m_items) {
    if (sfmEndsWith(item->name, tail)) return item;
  }
  return nullptr;
}

StillFrameScriptDataItem* SFModuleScript::itemAt(int32_t index) const {
  // Indexes count from 1: with three items, 1 to 3 are valid, while 0 and 4 are logged and give
  // null.
  if (index < 1 || size_t(index) > m_items.size()) {
    logScriptError("Invalid sframe index [%i] for module", index);
    return nullptr;
  }
  return m_items[size_t(index - 1)];
}

int32_t SFModuleScript::countItems(int32_t wantedTag) const {
  if (wantedTag == kAnyTag) return int32_t(m_items.size());
  return int32_t(std::count_if(m_items.begin(), m_items.end(),
                               [&](const StillFrameScriptDataItem* i) { return i->tag == wantedTag; }));
}

bool SFModuleScript::hasTween(const char* field) const {
  for (const StillFrameScriptDataItem* item : m_items) {
    // The condition covers the whole null-or-empty test: without a field name any tween counts,
    // otherwise only one on that field.
    if (!field || !*field ? item->effect.hasTweens() : item->effect.hasTween(field)) return true;
  }
  return false;
}

// An item that is not in m_items is ignored, which keeps it from entering m_forgotten twice.
void SFModuleScript::forgetItem(StillFrameScriptDataItem* item) {
  auto it = std::find(m_items.begin(), m_items.end(), item);
  if (it == m_items.end()) return;
  *it = m_items.back();
  m_items.pop_back();
  item->forget();
  m_forgotten.push_back(item);
}

// Drops the pointers to items the registry still lists, without deleting anything. Items it does
// not list stay in both lists.
void SFModuleScript::letGoOfRegistryItems(const StillFrameData& registry) {
  auto held = [&](const StillFrameScriptDataItem* item) { return registry.indexOf(item) >= 0; };
  m_items.erase(std::remove_if(m_items.begin(), m_items.end(), held), m_items.end());
  m_forgotten.erase(std::remove_if(m_forgotten.begin(), m_forgotten.end(), held),
                    m_forgotten.end());
}

void SFModuleScript::sweepForgotten() {
  for (size_t i = 0; i < m_forgotten.size();) {
    StillFrameScriptDataItem* item = m_forgotten[i];
    // On removal the last entry moves into slot i, so i stays put and that entry is tested next.
    if (item->isDeletable() && !sfmRunsTween(item)) {
      m_forgotten[i] = m_forgotten.back();
      m_forgotten.pop_back();
      deleteFromRegistry(item);
      continue;
    }
    ++i;
  }
}

// Works in two passes: all matches are marked first, then removed. With autoDelete the marked
// items stay in m_items, where deleteAllItems(true) picks them up by their flags.
void SFModuleScript::deleteItems(bool autoDelete, const char* name, int32_t wantedTag) {
  const bool everything = (!name || !*name) && wantedTag == kAnyTag;
  std::vector<StillFrameScriptDataItem*> selected;
  for (StillFrameScriptDataItem* item : m_items) {
    if (wantedTag != kAnyTag && item->tag != wantedTag) continue;
    if (name && *name && shortName(item->name) != name) continue;
    selected.push_back(item);
  }
  for (StillFrameScriptDataItem* item : selected) {
    removeAnimationOf(item->name);
    item->flags2 |= kItemDeleteMark;
    if (autoDelete) item->flags2 |= kItemForgotten;
  }
  if (autoDelete) return;
  for (StillFrameScriptDataItem* item : selected) {
    auto it = std::find(m_items.begin(), m_items.end(), item);
    if (it == m_items.end()) continue;  // a handler took it already
    // A call without name or tag filter deletes items even while they tween. A filtered call sends
    // a tweening item to m_forgotten instead.
    if (item->isDeletable() && (everything || !sfmRunsTween(item))) {
      *it = m_items.back();
      m_items.pop_back();
      deleteFromRegistry(item);
    } else {
      forgetItem(item);
    }
  }
}

void SFModuleScript::deleteAllItems(bool markedOnly) {
  // Walks copies of both lists, so a change to the members during leaveMouseOver cannot upset the
  // loops.
  for (StillFrameScriptDataItem* item : std::vector<StillFrameScriptDataItem*>(m_items)) {
    StillFrameScriptDataItem::leaveMouseOver(*item);
  }
  for (StillFrameScriptDataItem* item : std::vector<StillFrameScriptDataItem*>(m_forgotten)) {
    StillFrameScriptDataItem::leaveMouseOver(*item);
  }
  std::vector<StillFrameScriptDataItem*> keep;
  std::vector<StillFrameScriptDataItem*> doomed;
  for (StillFrameScriptDataItem* item : m_items) {
    // markedOnly spares only unmarked entries of m_items; everything in m_forgotten goes in either
    // case.
    if (markedOnly && !(item->flags2 & (kItemForgotten | kItemDeleteMark))) {
      keep.push_back(item);
    } else {
      doomed.push_back(item);
    }
  }
  // The list is cut down before the first deletion, so code run by a deletion finds only the kept
  // items.
  m_items = keep;
  for (StillFrameScriptDataItem* item : doomed) {
    // An item the registry would not delete is detached, since this module no longer lists it.
    if (!deleteFromRegistry(item)) detachItem(item);
  }
  const std::vector<StillFrameScriptDataItem*> forgotten = std::move(m_forgotten);
  m_forgotten.clear();
  for (StillFrameScriptDataItem* item : forgotten) {
    if (!deleteFromRegistry(item)) detachItem(item);
  }
}

std::vector<StillFrameScriptDataItem*> SFModuleScript::mapItems(
    const std::vector<std::string>& names, const char* prefix, const char* suffix) const {
  return findByPattern(names, prefix, suffix);
}
