// One playing instance of a sound: its Ogg source (with the sound channel
// and the name used in messages) and one owned SoundBuffer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/game_time.h"
#include "sound/sound_buffer.h"

class OggSoundSource;
class SoundResource;

class SoundVoice {
 public:
  // A voice with a new, unallocated buffer (3D when asked).
  SoundVoice(OggSoundSource& source, int32_t channel, std::string name, bool is3D);
  // A voice of the resource: its source, channel and file name.
  SoundVoice(SoundResource& resource, bool is3D);
  ~SoundVoice() = default;
  SoundVoice(const SoundVoice&) = delete;
  SoundVoice& operator=(const SoundVoice&) = delete;

  // A voice of the same source whose buffer duplicates `other`'s; null
  // (logged) when the duplication fails.
  static std::unique_ptr<SoundVoice> duplicateFrom(SoundVoice& other);

  bool allocate();
  bool release();
  bool stop();
  // Thread side: keeps a playing buffer going (stops it at its end, refills
  // a stream).
  bool update(const TimeFrame& frame);

  OggSoundSource& source() const { return m_source; }
  int32_t channel() const { return m_channel; }
  const std::string& name() const { return m_name; }
  SoundBuffer& buffer() { return m_buffer; }
  const SoundBuffer& buffer() const { return m_buffer; }

 private:
  OggSoundSource& m_source;
  int32_t m_channel;
  std::string m_name;
  SoundBuffer m_buffer;
};
