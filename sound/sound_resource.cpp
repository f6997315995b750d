#include "sound/sound_resource.h"

#include <algorithm>

#include "core/debug_switches.h"
#include "core/game_time.h"
#include "core/log.h"
#include "files/file_database.h"
#include "render/resource_services.h"
#include "sound/sound.h"
#include "sound/sound_packages.h"
#include "sound/sound_system.h"
#include "sound/sound_voice.h"

namespace {

// The label of a missing sound nobody named: the designer called it.
// "_designer_ \t - Звук вызывается геймдизайнером -" in Windows-1251.
constexpr const char* kDesignerLabel =
    "_designer_ \t - \xC7\xE2\xF3\xEA \xE2\xFB\xE7\xFB\xE2\xE0\xE5\xF2\xF1\xFF "
    "\xE3\xE5\xE9\xEC\xE4\xE8\xE7\xE0\xE9\xED\xE5\xF0\xEE\xEC -";

bool soundAudible() {
  return g_sound && g_sound->device() &&
         g_sound->volumes.master.volume * g_sound->volumes.master.factor != 0.0f;
}

std::string cutText(const char* text, size_t max) {
  std::string out = text ? text : "";
  if (out.size() > max) out.resize(max);
  return out;
}

}  // namespace

const char* soundResourceGroup(int32_t channel) {
  static const char* const kGroups[] = {"effect", "voice", "ambient", "ambient", "music"};
  return channel >= 0 && channel < 5 ? kGroups[channel] : "";
}

SoundResource::SoundResource(SoundPackages& packages, int32_t channel, const char* fileName,
                             const char* aliasPath)
    : m_packages(packages),
      m_aliasPath(cutText(aliasPath, kAliasPathMax)),
      m_fileName(cutText(fileName, kFileNameMax)),
      m_channel(channel),
      m_source(m_fileName.c_str(), soundResourceGroup(channel)) {}

SoundResource::~SoundResource() {
  if (!resourcesInDebugExit()) {
    if (!m_voices.empty()) {
      logSystemError("Can't delete sound [%s]: Not all threads released", m_fileName.c_str());
    }
    if (!m_instances.empty()) {
      logSystemError("Not all sounds instances released from sound [%s] from alias [%s]= %i",
                     m_fileName.c_str(), m_aliasPath.c_str(), int(m_instances.size()));
    }
  }
  // A sound still counted here keeps a reference to this resource: it is
  // told nothing, the resource goes only at shutdown.
  m_voices.clear();
}

SoundVoice* SoundResource::voice(int32_t index) const {
  return index >= 0 && index < voiceCount() ? m_voices[size_t(index)].get() : nullptr;
}

bool SoundResource::exists() const {
  return g_fileDatabase &&
         g_fileDatabase->findFile(".ogg", m_fileName.c_str(), soundResourceGroup(m_channel)) != 0;
}

bool SoundResource::createSource() {
  if (m_source.isOpen()) {
    return logSystemError("Fail create sound object [%s] from alias [%s]: Already created",
                          m_fileName.c_str(), m_aliasPath.c_str());
  }
  SoundLock lock;
  if (m_source.open(false)) {
    lastUse = 0.0f;
    return true;
  }
  return logResourceError("Fail create OGG source for sound [%s] from alias [%s] on channel [%s]",
                          m_fileName.c_str(), m_aliasPath.c_str(), soundChannelName(m_channel));
}

double SoundResource::length() {
  SoundLock lock;
  if (!m_source.isOpen() && !createSource()) return 0.0;
  return m_source.totalTime();
}

Sound* SoundResource::createSound(uint32_t flags, const char* name, bool push, bool makeSilent,
                                  const char* label) {
  const char* text = name ? name : "";
  if (!soundAudible()) {
    if (!makeSilent) return nullptr;
    // Scenes and saved games keep their sound objects while sound is off.
    return new Sound(*this, text, false, false);
  }
  if (!exists()) {
    if (debugSwitch(DEBUG_SOUND_LOG)) {
      logError("%s>%s: Sound resource [%s] NOT found", label && *label ? label : kDesignerLabel,
               soundChannelName(m_channel), m_fileName.c_str());
    }
    return nullptr;
  }
  SoundLock lock;
  const bool loop =
      (!(flags & 16u) && m_channel == SOUND_CHANNEL_AmbientLoop) || (flags & 2u) != 0;
  Sound* sound = nullptr;
  try {
    sound = new Sound(*this, text, loop, (flags & 1u) != 0);
  } catch (...) {
    logError("Can't create [%s] sound [%s] with name [%s]", soundChannelName(m_channel),
             m_fileName.c_str(), text);
    return nullptr;
  }
  if (flags & 16u) sound->flags |= Sound::kOneShot;
  if (push && !sound->push()) {
    delete sound;
    logResourceError("Can't push new sound instance [%s] to [%s] from alias [%s]", text,
                     m_fileName.c_str(), m_aliasPath.c_str());
    return nullptr;
  }
  return sound;
}

SoundVoice* SoundResource::connectVoice(bool is3D, bool forceAllocation) {
  SoundLock lock;
  if (!m_source.isOpen() && !createSource()) return nullptr;
  std::unique_ptr<SoundVoice> voice;
  if (!m_voices.empty()) {
    SoundVoice& first = *m_voices.front();
    if (first.buffer().allocated() && !first.buffer().is(SoundBuffer::kStreaming)) {
      voice = SoundVoice::duplicateFrom(first);
      if (voice && !voice->buffer().allocated()) voice.reset();
    }
  }
  if (!voice) {
    voice = std::make_unique<SoundVoice>(*this, is3D);
    if ((forceAllocation || m_packages.ready()) && !voice->allocate()) return nullptr;
  }
  m_voices.push_back(std::move(voice));
  return m_voices.back().get();
}

bool SoundResource::pushInstance(Sound* sound) {
  if (std::find(m_instances.begin(), m_instances.end(), sound) != m_instances.end()) {
    return logResourceError("Can't push sound [%s] in [%s] from alias [%s]: Already pushed",
                            sound->instanceName(), m_fileName.c_str(), m_aliasPath.c_str());
  }
  if (debugSwitch(DEBUG_SOUND_LOG)) {
    logResource("PUSH sound [%s] in [%s]", sound->instanceName(), m_fileName.c_str());
  }
  SoundLock lock;
  m_instances.push_back(sound);
  return true;
}

bool SoundResource::popInstance(Sound* sound) {
  auto found = std::find(m_instances.begin(), m_instances.end(), sound);
  if (found == m_instances.end()) {
    logResourceError("Cannot pop sound [%s] from [%s] from alias [%s]: Not pushed now",
                     sound ? sound->instanceName() : "", m_fileName.c_str(), m_aliasPath.c_str());
    return true;
  }
  SoundLock lock;
  *found = m_instances.back();
  m_instances.pop_back();
  return true;
}

bool SoundResource::releaseVoice(SoundVoice* voice) {
  SoundLock lock;
  for (auto& slot : m_voices) {
    if (slot.get() != voice) continue;
    if (slot->buffer().allocated()) slot->release();
    slot = std::move(m_voices.back());
    m_voices.pop_back();
    return true;
  }
  return logSystemError("Can't release sound [%s] from alias [%s] thread: not found",
                        m_fileName.c_str(), m_aliasPath.c_str());
}

bool SoundResource::releaseVoices() {
  SoundLock lock;
  bool ok = true;
  for (auto& voice : m_voices) {
    if (voice->buffer().allocated() && !voice->release()) ok = false;
  }
  return ok;
}

bool SoundResource::allocateVoices() {
  SoundLock lock;
  bool ok = true;
  for (auto& voice : m_voices) {
    if (!voice->allocate()) ok = false;
  }
  return ok;
}

void SoundResource::updateVoices(const TimeFrame& frame) {
  if (m_voices.empty()) return;
  SoundLock lock;
  lastUse = float(frame.real().total);
  for (size_t i = 0; i < m_voices.size(); ++i) m_voices[i]->update(frame);
  if (!m_voices.empty()) m_source.decodeAhead(-1);
}

bool SoundResource::releaseSource() {
  if (!resourcesInDebugExit()) {
    bool refused = false;
    if (!m_voices.empty()) {
      refused = true;
      logSystemError(" Not all sounds threads released. Cant release sound [%s] from alias [%s]",
                     m_fileName.c_str(), m_aliasPath.c_str());
    }
    if (!m_instances.empty()) {
      refused = true;
      logSystemError(" Not all sounds instances released. Cant release sound [%s] from alias [%s]",
                     m_fileName.c_str(), m_aliasPath.c_str());
    }
    if (refused) return false;
  }
  SoundLock lock;
  return !m_source.isOpen() || m_source.clear(true);
}
