/*
 * Ties one Ogg source to one owned buffer and adds the checks the raw buffer calls lack. A voice
 * starts unallocated: `allocate` or `duplicateFrom` fills its buffer, then `update` runs
 * repeatedly while the buffer plays. The source is held by reference, so it must outlive the voice
 * and its duplicates.
 */
#include "sound/sound_voice.h"

#include <utility>

#include "core/log.h"
#include "sound/sound_resource.h"
#include "sound/sound_system.h"

SoundVoice::SoundVoice(OggSoundSource& source, int32_t channel, std::string name, bool is3D)
    : m_source(source), m_channel(channel), m_name(std::move(name)), m_buffer(this) {
  if (is3D) m_buffer.flags |= SoundBuffer::k3D;
}

SoundVoice::SoundVoice(SoundResource& resource, bool is3D)
    : SoundVoice(resource.source(), resource.channel(), resource.fileName(), is3D) {}

std::unique_ptr<SoundVoice> SoundVoice::duplicateFrom(SoundVoice& other) {
  auto voice = std::make_unique<SoundVoice>(other.m_source, other.m_channel, other.m_name,
                                            other.m_buffer.is(SoundBuffer::k3D));
  if (!voice->m_buffer.duplicate(other.m_buffer)) {
    logSystemError("Can't duplicate sound buffer [%s]", other.m_name.c_str());
    return nullptr;
  }
  return voice;
}

bool SoundVoice::allocate() {
  if (m_buffer.allocated()) {
    return logResourceError("Sound buffer [%s] already allocated: Can't allocate", m_name.c_str());
  }
  // Creation can leave the buffer playing, so it is stopped here; if either step fails, a
  // half-made buffer is released again.
  bool ok = m_buffer.create();
  if (ok && m_buffer.is(SoundBuffer::kPlaying)) ok = m_buffer.stop();
  if (!ok && m_buffer.allocated()) m_buffer.release();
  return ok;
}

bool SoundVoice::release() { return m_buffer.allocated() ? m_buffer.release() : false; }

bool SoundVoice::stop() { return m_buffer.stop(); }

bool SoundVoice::update(const TimeFrame& frame) {
  if (!m_buffer.is(SoundBuffer::kPlaying)) return true;
  SoundLock lock;
  bool ok = m_buffer.update();
  // `refill` stands left of `&&` so that a stream is refilled even when `update` failed.
  if (m_buffer.is(SoundBuffer::kStreaming)) ok = m_buffer.refill(false) && ok;
  return ok;
}
