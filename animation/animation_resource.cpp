// The animation item: its set-up with the file lookup and its instance list.
#include "animation/animation_resource.h"

#include "render/resource_referrers.h"
#include "world/scene_holders.h"

bool AnimationResource::create(const char* name, bool report) {
  delete holder.resource;
  holder.resource = nullptr;
  return initSceneHolder(holder, name, report);
}

bool AnimationResource::pushInstance(ResourceReferrer& instance, uint32_t& flags) {
  const ReferrerList list(referrers, holder, ReferrerWording::kRepository);
  return list.push(instance, flags, kAnimationInstancePushed);
}

bool AnimationResource::popInstance(ResourceReferrer& instance, uint32_t& flags) {
  const ReferrerList list(referrers, holder, ReferrerWording::kRepository);
  if (list.pop(instance, flags, kAnimationInstancePushed)) return true;
  // A marked instance that is not listed is not registered either.
  flags &= ~kAnimationInstancePushed;
  return false;
}
