// The movie side of the texture handlers: the movie item's instance list,
// the movie data manager's instance list, and the playing instance.
#include "core/log.h"
#include "render/movie_settings.h"
#include "render/movie_texture_instance.h"
#include "render/render_resources.h"
#include "render/resource_referrers.h"

namespace {

// Keeps movie instances listed in two places, the manager's list and their resource item, and
// takes them apart in order. `MovieDataManager::popInstance` unlists the instance from both, then
// stops, destroys and deletes it. The sound is not deleted here but handed to the sound system.
MovieDataManager*& activeManager() {
  static MovieDataManager* manager = nullptr;
  return manager;
}

ReferrerList movieList(ResourceItem<MovieBinkData>& item) {
  return ReferrerList(item.referrers, item.holder, ReferrerWording::kRepository);
}

}  // namespace

bool ResourceItem<MovieBinkData>::pushInstance(MovieTextureInstance& instance) {
  return movieList(*this).push(instance, instance.flags, MovieTextureInstance::kRegistered);
}

bool ResourceItem<MovieBinkData>::popInstance(MovieTextureInstance& instance) {
  return movieList(*this).pop(instance, instance.flags, MovieTextureInstance::kRegistered);
}

MovieDataManager* MovieDataManager::active() { return activeManager(); }

MovieDataManager::MovieDataManager() { activeManager() = this; }

MovieDataManager::~MovieDataManager() {
  // A manager created later has already replaced this one and must stay active.
  if (activeManager() == this) activeManager() = nullptr;
}

void MovieDataManager::forEachInstance(const TimeFrame& frame, int32_t flag) {
  for (int32_t i = 0; i < instances.count(); ++i) instances[i]->update(frame, flag);
}

bool MovieDataManager::popInstance(MovieTextureInstance* instance) {
  if (!instance) return true;
  int32_t at = -1;
  for (int32_t i = 0; i < instances.count(); ++i) {
    if (instances[i] == instance) {
      at = i;
      break;
    }
  }
  if (at < 0) {
    // Nothing is swapped: the list keeps every instance it holds.
    logError("Can't find movie instance [%s]", instance->name);
  } else {
    const int32_t last = instances.count() - 1;
    // The last entry fills the gap, so the order of the list is not kept.
    instances[at] = instances[last];
    instances.removeAt(last);
  }
  // Must precede `destroy`, which complains about an instance still registered.
  if (!instance->item || !instance->item->popInstance(*instance)) {
    logError("Can't pop movie [%s] object in resource manager", instance->name);
  }
  instance->stop();
  instance->destroy();
  // Reached even when the instance was in neither list, so it must come from `new` and the caller
  // must not use it afterwards.
  delete instance;
  return true;
}

MovieTextureInstance::MovieTextureInstance(const char* name) {
  int n = 0;
  // Copies at most 127 characters, leaving the last element for the terminator; a null name gives
  // an empty one.
  for (; name && name[n] && n < kNameMax; ++n) this->name[n] = name[n];
  this->name[n] = '\0';
}

MovieTextureInstance::~MovieTextureInstance() {
  // A sound still attached was never handed over; it goes the same way.
  stopSound();
  delete decoder;
}

void MovieTextureInstance::stop() { stopSound(); }

void MovieTextureInstance::stopSound() {
  if (sound) {
    sound->fadeOut(movieSettings().soundFadeinTime);
    sound->addFlags(kSoundAutoRelease);
    // Clearing the pointer keeps the destructor's second call from fading a sound that may already
    // be deleted.
    sound = nullptr;
  }
  setStopped(true);
}

void MovieTextureInstance::setStopped(bool stopped) {
  if (stopped) {
    flags &= ~kPlaying;
  } else {
    flags |= kPlaying;
  }
}

void MovieTextureInstance::destroy() {
  delete decoder;
  // The destructor deletes the decoder again, which is harmless only on null.
  decoder = nullptr;
  if (flags & kRegistered) {
    logError("Pop movie object [%s] before destructor call", name);
    if (item) {
      item->popInstance(*this);
    } else {
      // With no item to clear the bit, it is cleared by hand.
      flags &= ~kRegistered;
    }
  }
}
