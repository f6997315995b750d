// One playing movie (`MovieTextureInstance`) and what it needs of the video
// decoder and of the sound system. The engine has no decoder: instances are
// made by whatever decodes ".bik" files; everything here runs around one.
#pragma once

#include <cstdint>

#include "render/movie_resource_item.h"

struct TimeFrame;

// The movie's audio as the sound system gives it out (Sound, later layer).
class MovieSoundService {
 public:
  virtual ~MovieSoundService() = default;
  // Fades the volume to 0 over that many seconds.
  virtual void fadeOut(float seconds) = 0;
  // Sets flag bits; 0x2000 hands the sound to the sound system, which
  // deletes it when it has finished.
  virtual void addFlags(uint32_t bits) = 0;
};

// What the rest of the engine needs of a video decoder.
class MovieDecoder {
 public:
  virtual ~MovieDecoder() = default;
  virtual int32_t frameWidth() const = 0;
  virtual int32_t frameHeight() const = 0;
};

class MovieTextureInstance : public ResourceReferrer {
 public:
  static constexpr int kNameMax = 127;
  // Flag bits.
  static constexpr uint32_t kRegistered = 0x1;
  static constexpr uint32_t kKeepTexture = 0x4;
  static constexpr uint32_t kPlaying = 0x8;
  static constexpr uint32_t kAlpha = 0x400;
  // The sound flag that puts it into automatic release.
  static constexpr uint32_t kSoundAutoRelease = 0x2000;

  explicit MovieTextureInstance(const char* name);
  virtual ~MovieTextureInstance();
  MovieTextureInstance(const MovieTextureInstance&) = delete;
  MovieTextureInstance& operator=(const MovieTextureInstance&) = delete;

  const char* referrerName() const override { return name; }

  void stop();
  // Fades the sound out (section movie, sound_fadein_time seconds), hands it
  // to the sound system and marks the movie stopped.
  void stopSound();
  void setStopped(bool stopped);
  bool hasAlpha() const { return (flags & kAlpha) != 0; }
  bool isPlaying() const { return (flags & kPlaying) != 0; }
  // The decoder's frame size; 0 x 0 without a decoder.
  int32_t width() const { return decoder ? decoder->frameWidth() : 0; }
  int32_t height() const { return decoder ? decoder->frameHeight() : 0; }
  // Deletes the decoder; an instance still registered in its item is taken
  // out of it (with a complaint).
  void destroy();
  // The per-frame update; frames come from the decoder, so there is nothing
  // to do here.
  bool update(const TimeFrame& frame, int32_t flag) { return true; }

  char name[kNameMax + 1] = {};
  // Not owned by the instance once stopped: the sound system deletes it.
  MovieSoundService* sound = nullptr;
  uint32_t flags = 0;
  ResourceItem<MovieBinkData>* item = nullptr;
  MovieDecoder* decoder = nullptr;
};
