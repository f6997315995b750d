// The animations of the module payload: a u32 count and each animation's
// own record, in the order of the module's sorted animation array.
#include "modules/sf_module_save_animations.h"

#include <algorithm>
#include <vector>

#include "core/field_io.h"
#include "core/log.h"
#include "modules/sf_module_animation.h"
#include "modules/sf_module_call_record.h"
#include "modules/sf_module_script.h"

namespace {

// The fewest bytes of a record: easing index, an empty call record, three
// empty texts, speed, time, frame count, loop start and the smooth byte.
constexpr int32_t kSfsaMinBytes = 4 + kSfModuleCallMinBytes + 3 * 2 + 4 + 8 + 4 + 4 + 1;

// Gives back the mouse locks that loaded end calls took.
void sfsaRelease(std::vector<SFModuleAnimation>& list, const SFModuleScript& module) {
  for (SFModuleAnimation& a : list) a.endCall.clear(&module);
  list.clear();
}

}  // namespace

FieldWriter& writeSfModuleAnimations(FieldWriter& w, const SFModuleScript& module) {
  w.u32(uint32_t(module.animations.size()));
  for (const SFModuleAnimation& a : module.animations) {
    if (!w) break;
    w.add(a.write(w.stream()));
  }
  return w;
}

FieldReader& readSfModuleAnimations(FieldReader& r, SFModuleScript& module) {
  uint32_t count = 0;
  if (!r.count(count, kSfsaMinBytes)) return r;
  std::vector<SFModuleAnimation> list;
  list.reserve(count < 256 ? count : 256);
  for (uint32_t i = 0; i < count && r; ++i) {
    SFModuleAnimation a;
    r.add(a.read(r.stream(), &module));
    if (r) list.push_back(std::move(a));
  }
  if (!r) {
    sfsaRelease(list, module);
    return r;
  }
  // The array is searched by bisection: saved data out of order is sorted
  // again, and of animations sharing an id only the first stays.
  std::stable_sort(
      list.begin(), list.end(),
      [](const SFModuleAnimation& a, const SFModuleAnimation& b) { return a.id < b.id; });
  std::vector<SFModuleAnimation> kept;
  for (SFModuleAnimation& a : list) {
    if (!kept.empty() && kept.back().id == a.id) {
      logError("Module [%s]: saved animation [%s] listed twice", module.codeName().c_str(),
               a.id.c_str());
      a.endCall.clear(&module);
      continue;
    }
    kept.push_back(std::move(a));
  }
  sfsaRelease(module.animations, module);
  module.animations.swap(kept);
  return r;
}
