// The module's animations: creating, playing, stopping, showing and
// deleting entries, counting their frames, and the step that turns the
// frame position into module items.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "core/log.h"
#include "modules/sf_item_patterns.h"
#include "modules/sf_module.h"
#include "modules/sf_module_data.h"
#include "modules/sf_module_data_group.h"
#include "modules/sf_module_script.h"
#include "platform/text.h"
#include "ui/still_frame_data.h"
#include "ui/still_frame_easing.h"
#include "ui/still_frame_script_data_item.h"

namespace {

using SfaItem = StillFrameScriptDataItem;

// After this many missing frame names in a row a series ends.
constexpr int32_t kSfaMissesInARow = 5;
// Room for one formatted layer or item name; the formatters are given this size along with the
// buffer.
constexpr size_t kSfaNameBuffer = 300;

const char* sfaText(const char* text) { return text ? text : ""; }

// Ids and paths pass through here both when they are stored and when they are looked up, so an
// overlong id still finds its entry by the same cut form. A null text gives an empty one.
std::string sfaCut(const char* text) {
  std::string out = sfaText(text);
  if (out.size() > SFModuleAnimation::kNameMax) out.resize(SFModuleAnimation::kNameMax);
  return out;
}

// The size test comes first because the subtraction would wrap around for a text shorter than the
// tail.
bool sfaEndsWith(const std::string& text, const char* tail, size_t length) {
  return text.size() >= length &&
         std::memcmp(text.data() + text.size() - length, tail, length) == 0;
}

// Compares addresses only and never reads the item, so it can be asked about a pointer whose item
// may already be deleted.
bool sfaHas(const std::vector<SfaItem*>& list, const SfaItem* item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

// The first group the rest of a resolved path names.
SFModuleDataGroup* sfaGroup(SFModuleDataHeader* header, const char* rest) {
  // A refused path arrives as a null header; that, a header without a root and a path that matches
  // nothing all give null.
  if (!header || !header->root) return nullptr;
  const std::vector<SFModuleDataGroup*>& groups =
      wildcardMatch(header->root.get(), rest, -1, false);
  return groups.empty() ? nullptr : groups.front();
}

}  // namespace

// The array must stay sorted by this same comparison, or the bisection misses entries. The result
// can equal the array's size, and it may be the place of a different id, so callers test both
// before using it.
size_t SFModuleScript::animationPlace(const std::string& id) const {
  auto it = std::lower_bound(
      animations.begin(), animations.end(), id,
      [](const SFModuleAnimation& a, const std::string& key) { return a.id.compare(key) < 0; });
  return size_t(it - animations.begin());
}

// The pointer goes into the vector: inserting or erasing an entry makes it stale. Code that
// creates items or runs scripts must look the id up again afterwards.
SFModuleAnimation* SFModuleScript::findAnimation(const char* id) {
  const std::string key = sfaCut(id);
  const size_t place = animationPlace(key);
  return place < animations.size() && animations[place].id == key ? &animations[place] : nullptr;
}

const SFModuleAnimation* SFModuleScript::findAnimation(const char* id) const {
  return const_cast<SFModuleScript*>(this)->findAnimation(id);
}

// Probes layer names instead of reading a stored count. The main layer (sub -1) and each sub-layer
// are scanned from frame 0, and the highest frame found in any of them decides.
int32_t SFModuleScript::countFrames(const SFModuleAnimation& entry) {
  const char* request = entry.path.c_str();
  SFModuleDataGroup* group = sfaGroup(resolvePath(request), request);
  if (!group) return 0;
  char name[kSfaNameBuffer];
  std::string key;
  int32_t highest = -1;
  for (int32_t sub = -1; sub < SFModuleAnimation::kSubLayers; ++sub) {
    int32_t misses = 0;
    // A gap of up to four missing frames is bridged. With frames 0, 1, 2 and 7 the misses 3 to 6
    // are passed and the count is 8; with 0, 1, 2 and 8 the fifth miss, at 7, ends the scan and
    // the count is 3.
    for (int32_t frame = 0; misses < kSfaMissesInARow; ++frame) {
      SFModuleAnimation::layerName(name, sizeof name, entry.prefix, frame, sub);
      key.assign(name);
      if (group->findLayer(key)) {
        highest = std::max(highest, frame);
        misses = 0;
      } else {
        ++misses;
      }
    }
  }
  const int32_t count = highest + 1;
  return entry.prefix.empty() && count < 2 ? 2 : count;
}

StillFrameScriptDataItem* SFModuleScript::createAnimation(const char* id, const char* path,
                                                          const char* blend) {
  SFModuleAnimation entry;
  entry.id = sfaCut(id);
  entry.path = sfaCut(path);
  // The blend name is checked before anything is stored, so a bad one leaves the module unchanged.
  const int index = easingIndex(blend);
  if (index < 0 || index >= kEasingCount) {
    logError("Invalid blend function name [%s] for [%s]", sfaText(blend), entry.id.c_str());
    return nullptr;
  }
  entry.blend = uint32_t(index);
  entry.frameCount = countFrames(entry);
  const size_t place = animationPlace(entry.id);
  if (place < animations.size() && animations[place].id == entry.id) {
    logError("Can't create module [%s] animation [%s] : Already exist", moduleName(),
             entry.id.c_str());
    return nullptr;
  }
  // The id is copied because the entry is moved into the array on the next line and its own text
  // can't be relied on after that.
  const std::string key = entry.id;
  animations.insert(animations.begin() + std::ptrdiff_t(place), std::move(entry));
  // A step of zero seconds makes the items of the first frame at once, without moving the time.
  return stepAnimation(key.c_str(), 0.0);
}

bool SFModuleScript::playAnimation(const char* id, const char* path, int32_t loopStart, float fps,
                                   const char* prefix, bool smooth, const char* function,
                                   const char* a1, const char* a2) {
  SFModuleAnimation* entry = findAnimation(id);
  if (!entry) {
    return logError("Can't play module [%s] animation [%s] : Create before play", moduleName(),
                    sfaText(id));
  }
  // Prefix and path are set before the frames are counted below, because countFrames reads both
  // from the entry.
  entry->prefix = sfaCut(prefix);
  entry->path = sfaCut(path);
  entry->time = 0.0;
  // The speed doubles as the playing mark: any value but 0, negative ones included, makes
  // stepAnimations pick the entry up.
  entry->speed = fps;
  entry->smooth = smooth;
  entry->loopStart = loopStart;
  // The end call of an earlier play is cleared without being run, before its fields are filled
  // anew, so a lock it held is given back.
  entry->endCall.clear(this);
  entry->endCall.function = sfaCut(function);
  entry->endCall.argument1 = sfaText(a1);
  entry->endCall.argument2 = sfaText(a2);
  entry->endCall.time = 0.0;
  entry->frameCount = countFrames(*entry);
  return true;
}

bool SFModuleScript::stopAnimation(const char* id) {
  SFModuleAnimation* entry = findAnimation(id);
  if (!entry) {
    return logError("Can't play module [%s] animation [%s] : Create before play", moduleName(),
                    sfaText(id));
  }
  // Only the loop is taken away. The speed stays, so the animation counts as playing until a step
  // finds its end and sets the speed to 0.
  entry->loopStart = -1;
  return true;
}

bool SFModuleScript::isAnimationPlaying(const char* id) const {
  const SFModuleAnimation* entry = findAnimation(id);
  return entry && entry->speed != 0.0f;
}

float SFModuleScript::animationLength(const char* id) const {
  const SFModuleAnimation* entry = findAnimation(id);
  if (!entry) {
    logError("Can't get module [%s] animation [%s] length: Create before", moduleName(),
             sfaText(id));
    return 0.0f;
  }
  // Tested first, since the speed is the divisor below. As an example, 11 frames at 5 or at -5
  // frames a second have 10 steps between them and last 2 seconds.
  if (entry->speed == 0.0f) return 0.0f;
  // A length in seconds, also for an animation that plays backwards.
  return float(entry->frameCount - 1) / std::fabs(entry->speed);
}

bool SFModuleScript::showAnimation(const char* id, bool visible) {
  const SFModuleAnimation* entry = findAnimation(id);
  if (!entry) {
    return logError("Can't change visibility for module [%s] animation [%s] : Create before change",
                    moduleName(), sfaText(id));
  }
  // Item names are stored in lower case, so the tag is lowered before it is compared with their
  // ends.
  const std::string tag = platform::lowerAnsi(entry->itemTag());
  for (SfaItem* item : m_items) {
    if (!sfaEndsWith(item->name, tag.data(), tag.size())) continue;
    if (visible) {
      item->flags |= SfaItem::kVisible;
    } else {
      item->flags &= ~SfaItem::kVisible;
    }
  }
  return true;
}

bool SFModuleScript::deleteAnimation(const char* id, const char* style) {
  SFModuleAnimation* entry = findAnimation(id);
  if (!entry) {
    return logScriptError("Fail to delete module [%s] animation [%s]: NOT FOUND", moduleName(),
                          sfaText(id));
  }
  // Key and tag are copied now, because the entry is not used again once items start to go.
  const std::string key = entry->id;
  const std::string tag = platform::lowerAnsi(entry->itemTag());
  // The items are collected first and removed later: removeItem reorders m_items, which would
  // upset a walk over it.
  std::vector<SfaItem*> doomed;
  for (SfaItem* item : m_items) {
    if (sfaEndsWith(item->name, tag.data(), tag.size())) doomed.push_back(item);
  }
  // The overlays made with the frames go with them.
  for (SfaItem* item : m_items) {
    if (!sfaHas(doomed, item) && sfaHas(doomed, item->link.parent())) doomed.push_back(item);
  }
  const bool fade = style && *style;
  for (SfaItem* item : doomed) {
    // An item can have left the module while an earlier one was handled, so each is checked before
    // it is touched.
    if (!sfaHas(m_items, item)) continue;
    if (!fade) {
      removeItem(item);
      continue;
    }
    // With a style the item is forgotten first and then plays the style out, while the entry
    // itself is erased below without waiting for it.
    forgetItem(item);
    item->setStyle(-1.0f, style, nullptr, nullptr, nullptr, nullptr, nullptr, true);
  }
  // Styles run no scripts, but the entry is found again all the same.
  const size_t place = animationPlace(key);
  if (place < animations.size() && animations[place].id == key) {
    animations[place].endCall.clear(this);
    animations.erase(animations.begin() + std::ptrdiff_t(place));
  }
  return true;
}

bool SFModuleScript::removeAnimationOf(const std::string& itemName) {
  // The last "@" counts, so for a name ending in "a@b@door" the key is "door".
  const size_t at = itemName.rfind('@');
  if (at == std::string::npos) return false;
  const std::string key = itemName.substr(at + 1);
  size_t place = animationPlace(key);
  if (place >= animations.size() || animations[place].id != key) {
    // Item names are stored lower-cased; an id with capitals is found by
    // its lowered form.
    place = animations.size();
    // The array is sorted by the ids as written, not by their lowered forms, so bisection is no
    // use here. Of several ids that differ only in capitals, the first in byte order is taken.
    for (size_t i = 0; i < animations.size(); ++i) {
      if (platform::lowerAnsi(animations[i].id) == key) {
        place = i;
        break;
      }
    }
    if (place == animations.size()) return false;
  }
  animations[place].endCall.clear(this);
  animations.erase(animations.begin() + std::ptrdiff_t(place));
  return true;
}

void SFModuleScript::clearAnimations() {
  // The entries leave the module before their end calls are cleared, so whatever clearing does
  // meets an empty list.
  std::vector<SFModuleAnimation> gone = std::move(animations);
  animations.clear();
  for (SFModuleAnimation& a : gone) a.endCall.clear(this);
}

void SFModuleScript::removeItem(StillFrameScriptDataItem* item) {
  auto it = std::find(m_items.begin(), m_items.end(), item);
  if (it == m_items.end()) return;
  *it = m_items.back();
  // The last item fills the gap, which is quick but changes the order of m_items. Callers that
  // remove while walking must walk a copy.
  m_items.pop_back();
  // The item is already off the list at this point; detachItem is the fallback when the registry
  // did not delete it.
  if (!deleteFromRegistry(item)) detachItem(item);
}

void SFModuleScript::removeAnimationItem(StillFrameScriptDataItem* item) {
  std::vector<SfaItem*> attached;
  for (SfaItem* other : m_items) {
    if (other != item && other->link.parent() == item) attached.push_back(other);
  }
  for (SfaItem* other : attached) removeItem(other);
  removeItem(item);
}

bool SFModuleScript::stepAnimations(double dt) {
  // Steps run scripts (text support, end calls) that may add, remove or
  // restart entries or delete this module: each id is looked up again.
  std::vector<std::string> playing;
  // Entries that start playing under a new id during this pass are not in the list and wait for
  // the next one.
  for (const SFModuleAnimation& a : animations) {
    if (a.speed != 0.0f) playing.push_back(a.id);
  }
  const std::weak_ptr<int> alive = m_life;
  for (const std::string& id : playing) {
    // An earlier step's script may have removed this entry or brought it to its end, so both are
    // tested again.
    const SFModuleAnimation* entry = findAnimation(id.c_str());
    if (!entry || entry->speed == 0.0f) continue;
    stepAnimation(id.c_str(), dt);
    // Once the module is gone no member may be touched; the caller learns it from the false
    // result.
    if (alive.expired()) return false;
  }
  return true;
}

// Works in this order: move the time, show the next and current frames, remove leftover items,
// then handle the end. Scripts can run while items are created and in the end call, so after each
// the module's life is checked first.
StillFrameScriptDataItem* SFModuleScript::stepAnimation(const char* id, double dt) {
  SFModuleAnimation* entry = findAnimation(id);
  if (!entry) return nullptr;
  const char* request = entry->path.c_str();
  SFModuleDataGroup* group = sfaGroup(resolvePath(request), request);
  // Without a group nothing moves: time, shown frames and end call stay as they were.
  if (!group) return nullptr;
  // The frames shown before are kept because the entry is overwritten below; showFrame compares
  // them to decide which items can stay.
  const int32_t previousCurrent = entry->shownCurrent;
  const int32_t previousNext = entry->shownNext;
  entry->time += dt;
  const SFModuleAnimation::Position now = entry->frameAt();
  entry->shownCurrent = now.current;
  entry->shownNext = now.next;
  // With 4 frames the end is reached at result 3, unless the animation loops. An entry without
  // frames ends on its first step. The subtraction is done in 64 bits so that it can't overflow.
  const bool ends = (int64_t(now.result) >= int64_t(entry->frameCount) - 1 && !now.looping) ||
                    entry->frameCount <= 0;
  // What the items need, kept apart from the entry: creating an item may
  // run a script that changes the array.
  const std::string key = entry->id;
  const std::string prefix = entry->prefix;
  const std::string tag = platform::lowerAnsi(entry->itemTag());
  const int blend = int(entry->blend);
  const bool smooth = entry->smooth;
  const std::weak_ptr<int> alive = m_life;

  const std::string head = platform::lowerAnsi(codeName() + ":");
  std::vector<SfaItem*> shown;
  SfaItem* lastNext = nullptr;
  SfaItem* mainItem = nullptr;
  char layer[kSfaNameBuffer];
  char shortName[kSfaNameBuffer];
  std::string lookup;
  std::string wanted;
  // Returns false only when the module was deleted, in which case the caller must leave at once.
  auto showFrame = [&](bool next, int32_t frame, int32_t previous) -> bool {
    // The next frame fades in from 0 to 1 while the current one fades out from 1 to 0. With a
    // linear curve and a fraction of 0.25 they get 0.25 and 0.75.
    const float from = next ? 0.0f : 1.0f;
    const float change = next ? 1.0f : -1.0f;
    const float alphaValue =
        smooth ? evaluateEasing(blend, now.fraction, from, change, 1.0f) : 1.0f;
    for (int32_t sub = -1; sub < SFModuleAnimation::kSubLayers; ++sub) {
      if (frame < 0) break;
      SFModuleAnimation::layerName(layer, sizeof layer, prefix, frame, sub);
      lookup.assign(layer);
      ZelkSFLayer* source = group->findLayer(lookup);
      if (!source) continue;
      SFModuleAnimation::itemName(shortName, sizeof shortName, tag, next, sub);
      wanted.assign(head);
      wanted += shortName;
      SfaItem* item = nullptr;
      for (SfaItem* candidate : m_items) {
        if (sfaEndsWith(candidate->name, wanted.data(), wanted.size())) {
          item = candidate;
          break;
        }
      }
      // An item shows one fixed layer, so a changed frame number means a new item. With the same
      // number the item stays and only its alpha and order are refreshed.
      if (item && frame != previous) {
        removeAnimationItem(item);
        item = nullptr;
      }
      if (!item) {
        if (!source->hasTexture() && source->text.empty()) continue;
        item = source->createItemAs(*this, shortName);
        // This test must come before the list is searched, since m_items belongs to the module
        // that may be gone. A script may also have removed just the new item, which the next line
        // catches.
        if (alive.expired()) return false;
        if (!item || !sfaHas(m_items, item)) continue;
      }
      shown.push_back(item);
      item->colour[3] = alphaValue;
      item->image().source.flags |= StillFrameImageSource::kKeepName;
      if (next) {
        lastNext = item;
      } else {
        // The next frame lies above the current one.
        if (lastNext && sfaHas(m_items, lastNext)) {
          lastNext->link.setOrder(item->link.effectiveOrder(true) + 1);
        }
        if (sub < 0) mainItem = item;
      }
    }
    return true;
  };
  // The next frame goes first so that its item is known when the current frame's order is read.
  if (now.showNext && !showFrame(true, now.next, previousNext)) return nullptr;
  if (now.showCurrent && !showFrame(false, now.current, previousCurrent)) return nullptr;

  // The items of the animation that this step did not show go.
  for (SfaItem* item : std::vector<SfaItem*>(m_items)) {
    // The walk is over a copy, in which an overlay may already have been removed together with its
    // parent; the list is asked before the name is read.
    if (!sfaHas(m_items, item) || sfaHas(shown, item)) continue;
    if (sfaEndsWith(item->name, tag.data(), tag.size())) removeAnimationItem(item);
  }
  if (mainItem && !sfaHas(m_items, mainItem)) mainItem = nullptr;
  if (!ends) return mainItem;

  // Creating items may have moved or erased the entry, so the pointer from the start is no longer
  // used.
  entry = findAnimation(key.c_str());
  if (!entry) return mainItem;
  // Set to 0 before the end call, so that a function which plays the animation again has its new
  // speed kept.
  entry->speed = 0.0f;
  if (entry->endCall.function.empty()) return mainItem;
  // The end call leaves the entry before it runs, so that the function
  // can play the animation again with an end call of its own.
  SFModuleDelayedCall done = entry->endCall;
  // The copy must not hold the lock as well; it is given back once, by clearing the entry's own
  // call.
  done.locked = false;
  entry->endCall.clear(this);
  entry->endCall.function.clear();
  entry->endCall.time = 0.0;
  // For the id "hall.door" the function gets "hall.door" and "door", then its two stored
  // arguments. An id without a dot is passed twice.
  const size_t dot = key.rfind('.');
  const std::string tail = dot == std::string::npos ? key : key.substr(dot + 1);
  call(this, done.function.c_str(), key.c_str(), tail.c_str(), done.argument1.c_str(),
       done.argument2.c_str());
  if (alive.expired()) return nullptr;
  return mainItem && sfaHas(m_items, mainItem) ? mainItem : nullptr;
}
