// What the render lists ask of the subsystems around them: the sound
// system's critical section (which the sound decoding thread also takes),
// and from the render core the scene camera's view, the detail level and the
// reset of the current shaders. The application connects the sound side;
// the render core connects its own. While one is not connected the lists use
// a section of their own, see no scene camera, take the detail level from
// the video profile and reset no shaders.
#pragma once

#include "core/matrix34.h"
#include "platform/process.h"

class RenderListSoundService {
 public:
  virtual ~RenderListSoundService() = default;
  // Re-entrant; the lists take it by spinning on a non-blocking enter.
  virtual platform::CriticalSection& soundSection() = 0;
};

class RenderListCoreService {
 public:
  virtual ~RenderListCoreService() = default;
  // Copies the current scene camera's view record; false without a camera.
  virtual bool sceneCameraView(Matrix34& view) = 0;
  // True when the current profile's details is minimum.
  virtual bool detailsMinimum() = 0;
  // Clears the current vertex and pixel shaders of the shader manager and
  // of the state cache (fixed-function drawing).
  virtual void resetCurrentShaders() = 0;
};

struct RenderListServices {
  RenderListSoundService* sound = nullptr;
  RenderListCoreService* core = nullptr;
};

RenderListServices& renderListServices();

// The section the lists take: the sound system's, or the lists' own.
platform::CriticalSection& renderListSection();

// Holds the sound section for its lifetime, taken by retrying a
// non-blocking enter with 1 ms sleeps, never by a blocking enter.
class SoundSectionLock {
 public:
  // The render lists' sound section.
  SoundSectionLock();
  // The given section; null holds nothing.
  explicit SoundSectionLock(platform::CriticalSection* section);
  ~SoundSectionLock();
  SoundSectionLock(const SoundSectionLock&) = delete;
  SoundSectionLock& operator=(const SoundSectionLock&) = delete;

 private:
  platform::CriticalSection* m_section;
};
