// Sequences' questions answered by the animation data manager: the file
// database for the file, the manager's find-or-create and header load for
// the frames.
#include "animation/animation_sequence_lookup.h"

#include "animation/animation_data_managers.h"

namespace {

class ManagerAnimationLookup : public AnimationDataLookup {
 public:
  bool hasAnimationFile(const char* name) override {
    return g_animation && g_animation->animations && g_animation->animations->hasAnimationFile(name);
  }
  bool animationFrames(const char* name, int32_t& frameCount, uint32_t& flags) override {
    if (!g_animation || !g_animation->animations) return false;
    const ZelkAnimData* animation = g_animation->animations->loadedAnimation(name);
    if (!animation) return false;
    frameCount = animation->frameCount;
    flags = uint32_t(animation->flags);
    return true;
  }
};

}  // namespace

AnimationDataLookup* managerAnimationLookup() {
  static ManagerAnimationLookup lookup;
  return &lookup;
}
