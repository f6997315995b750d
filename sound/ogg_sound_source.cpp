#include "sound/ogg_sound_source.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "core/file_mapping.h"
#include "core/log.h"
#include "files/file_database.h"
#include "sound/sound_system.h"

namespace {

constexpr int kOggMaxBadLinks = 6;

}  // namespace

OggSoundSource::OggSoundSource(const char* fileName, const char* group)
    : m_fileName(fileName ? fileName : ""), m_group(group ? group : "") {
  std::memset(static_cast<void*>(&m_vorbis), 0xFD, sizeof m_vorbis);
}

OggSoundSource::~OggSoundSource() {
  if (isOpen()) {
    logError("Expected release call for OGG sound data [%s]", m_fileName.c_str());
    clear(true);
  }
  freeCache();
  std::free(m_mixScratch);
}

const char* OggSoundSource::errorName(int result) {
  switch (result) {
    case OV_EVERSION:
      return "OV_EVERSION:Vorbis version mismatch";
    case OV_EBADHEADER:
      return "OV_EBADHEADER:Invalid Vorbis bitstream header.";
    case OV_ENOTVORBIS:
      return "OV_ENOTVORBIS:Bitstream does not contain any Vorbis data.";
    case OV_EFAULT:
      return "OV_EFAULT:Internal logic fault; indicates a bug or heap/stack corruption.";
    case OV_EREAD:
      return "OV_EREAD:A read from media returned an error.";
    default:
      return "Unknown OGG Error";
  }
}

// -- the four callbacks over the stream --

size_t OggSoundSource::readCallback(void* out, size_t size, size_t count, void* source) {
  auto* self = static_cast<OggSoundSource*>(source);
  if (!self->isOpen()) {
    logError("Can't read OGG sound data [%s]: open first", self->m_fileName.c_str());
    return 0;
  }
  if (!self->m_stream) return 0;
  MemoryStream& s = *self->m_stream;
  if (size == 0 || s.tell() >= s.size()) return 0;
  size_t bytes = size * count;
  if (count != 0 && bytes / count != size) return 0;
  size_t left = size_t(s.size() - s.tell());
  int32_t take = int32_t(bytes < left ? bytes : left);
  int32_t got = s.read(out, take);
  return got > 0 ? size_t(got) / size : 0;
}

int OggSoundSource::seekCallback(void* source, ogg_int64_t offset, int origin) {
  auto* self = static_cast<OggSoundSource*>(source);
  if (!self->isOpen()) {
    logError("Can't read OGG sound data [%s]: open first", self->m_fileName.c_str());
    return -1;
  }
  if (!self->m_stream) return -1;
  MemoryStream& s = *self->m_stream;
  int64_t base = origin == SEEK_SET   ? 0
                 : origin == SEEK_CUR ? s.tell()
                 : origin == SEEK_END ? s.size()
                                      : -1;
  if (base < 0) return -1;
  int64_t position = base + int64_t(offset);
  if (position < 0 || position > s.size()) return -1;
  return s.seekTo(int32_t(position)) ? 0 : -1;
}

int OggSoundSource::closeCallback(void*) { return 0; }

long OggSoundSource::tellCallback(void* source) {
  auto* self = static_cast<OggSoundSource*>(source);
  if (!self->isOpen()) {
    logError("Can't read OGG sound data [%s]: open first", self->m_fileName.c_str());
    return 0;
  }
  return self->m_stream ? long(self->m_stream->tell()) : 0;
}

// -- opening --

bool OggSoundSource::openOgg() {
  m_stream.reset();
  m_fileId =
      g_fileDatabase ? g_fileDatabase->findFile(".ogg", m_fileName.c_str(), m_group.c_str()) : 0;
  if (m_fileId == 0) {
    return logError("Missed sound [%s.%s] from channel %s", m_fileName.c_str(), "ogg",
                    m_group.c_str());
  }
  uint32_t size = 0;
  FileMapView* view = g_fileDatabase->openMap(m_fileId, &size);
  if (!view || !view->data() || view->length() < 0) {
    if (view) g_fileDatabase->closeMap(m_fileId);
    m_fileId = 0;
    return logError("Can't open map to OGG sound [%s.%s] from channel %s", m_fileName.c_str(),
                    "ogg", m_group.c_str());
  }
  m_mapping = view;
  m_stream = std::make_unique<MemoryStream>(view->data(), view->length());
  return true;
}

bool OggSoundSource::openStream() {
  if (!m_stream) return logError("Can't read OGG sound data [%s]: open first", m_fileName.c_str());
  m_stream->seekTo(0);
  ov_callbacks callbacks;
  callbacks.read_func = &OggSoundSource::readCallback;
  callbacks.seek_func = &OggSoundSource::seekCallback;
  callbacks.close_func = &OggSoundSource::closeCallback;
  callbacks.tell_func = &OggSoundSource::tellCallback;
  int result = ov_open_callbacks(this, &m_vorbis, nullptr, 0, callbacks);
  if (result != 0) {
    // A failed open has cleared the state itself.
    return logError("Can't open VORBIS OGG data [%s]: %s", m_fileName.c_str(), errorName(result));
  }
  m_decoderOpen = true;
  return true;
}

bool OggSoundSource::open(bool forceMono) { return openWith(forceMono, false); }

bool OggSoundSource::openWith(bool forceMono, bool keepCache) {
  if (isOpen()) return logError("OGG Sound data [%s] already initialized", m_fileName.c_str());
  SoundSystem* sound = g_sound;
  platform::IDirectSound8* device = sound ? sound->device() : nullptr;
  if (!forceMono && device && !(sound->caps().dwFlags & platform::DSCAPS_SECONDARYSTEREO)) {
    forceMono = true;
  }
  if (!openOgg()) return logError("Can't load OGG [%s]", m_fileName.c_str());
  if (!openStream()) {
    clear(false);
    return logError("Can't open OGG Sound data [%s]", m_fileName.c_str());
  }
  m_totalTime = ov_time_total(&m_vorbis, -1);
  m_forceMono = forceMono;
  if (!device || sound->volumes.master.volume * sound->volumes.master.factor == 0.0f) {
    return true;
  }
  const vorbis_info* info = ov_info(&m_vorbis, -1);
  if (!info || info->channels < 1) {
    clear(false);
    return logError("Can't open OGG Sound data [%s]: its stream header gives %i channels",
                    m_fileName.c_str(), info ? info->channels : 0);
  }
  m_fileChannels = info->channels;
  int channels = info->channels;
  if (channels != 1 && forceMono) {
    channels = 1;
    logError("Cannot play multichannel with OGG 3D fx data [%s]: ", m_fileName.c_str());
  }
  const int bits = sound->bitsPerSample();
  const long rate = info->rate;
  if (rate != long(sound->sampleRate())) {
    clear(false);
    return logError("Ogg [%s] sample rate must be %i, but defined %i", m_fileName.c_str(),
                    int(sound->sampleRate()), int(rate));
  }
  m_format = platform::WAVEFORMATEX();
  m_format.wFormatTag = platform::WAVE_FORMAT_PCM;
  m_format.nChannels = uint16_t(channels);
  m_format.nSamplesPerSec = uint32_t(rate);
  m_format.wBitsPerSample = uint16_t(bits);
  m_format.nBlockAlign = uint16_t(channels * bits / 8);
  m_format.nAvgBytesPerSec = uint32_t(m_format.nBlockAlign) * uint32_t(rate);
  m_format.cbSize = 0;
  // The length comes from the granule position of the last page: a file
  // cut before its first sound page, or whose last page is damaged, has
  // none that a cache could be sized by.
  const ogg_int64_t frames = ov_pcm_total(&m_vorbis, -1);
  if (frames <= 0 || m_format.nBlockAlign == 0 ||
      frames > std::numeric_limits<int32_t>::max() / m_format.nBlockAlign) {
    clear(false);
    return logError(
        "Can't open OGG Sound data [%s]: the granule position of its last page gives %lld sample "
        "frames",
        m_fileName.c_str(), static_cast<long long>(frames));
  }
  const int64_t bytes = int64_t(frames) * m_format.nBlockAlign;
  m_totalBytes = int32_t(bytes);
  m_frameBytes = m_format.nBlockAlign;
  const double period = double(soundConfig().threadPeriod);
  const double perCycle =
      period > 0.0 ? std::trunc(m_format.nAvgBytesPerSec / (1000.0 / period)) : 0.0;
  m_chunkBytes = int32_t((int64_t(perCycle) / m_frameBytes + 1) * m_frameBytes);
  if (!keepCache || m_capacity != m_totalBytes) {
    freeCache();
    // calloc: zeroed pages that cost nothing until they are decoded into.
    m_pcm = static_cast<uint8_t*>(std::calloc(size_t(m_totalBytes), 1));
    if (!m_pcm) {
      clear(false);
      return logError("Cannot allocate cache sound PCM buffer");
    }
    m_capacity = m_totalBytes;
  }
  return true;
}

bool OggSoundSource::clear(bool releaseCache) {
  if (!isOpen()) return logError("Can't release not-initialized OGG data [%s]", m_fileName.c_str());
  bool result = true;
  if (m_decoderOpen) {
    if (ov_clear(&m_vorbis) != 0) {
      result = logError("Fail to call ov_clear for OGG soud data [%s]", m_fileName.c_str());
    }
    m_decoderOpen = false;
  }
  if (releaseCache) freeCache();
  if (g_fileDatabase) g_fileDatabase->closeMap(m_fileId);
  m_stream.reset();
  m_fileId = 0;
  m_mapping = nullptr;
  return result;
}

bool OggSoundSource::relink() {
  const bool forceMono = m_forceMono;
  if (isOpen()) clear(false);
  if (!openWith(forceMono, true))
    return logError("Can't relink sound [%s] source", m_fileName.c_str());
  return true;
}

void OggSoundSource::freeCache() {
  std::free(m_pcm);
  m_pcm = nullptr;
  m_capacity = 0;
  m_decoded = 0;
}

// -- decoding --

long OggSoundSource::readOnce(char* out, int32_t bytes, int* link) {
  if (m_format.nChannels == m_fileChannels || m_fileChannels <= 1) {
    return ov_read(&m_vorbis, out, bytes, 0, 2, 1, link);
  }
  // Mix a multichannel file down to mono: read whole frames of the file and
  // average their channels.
  const int32_t frames = bytes / 2;
  // Sized for the link being read (a read returns samples of one link).
  const vorbis_info* current = ov_info(&m_vorbis, -1);
  const int readChannels = current && current->channels > 0 ? current->channels : m_fileChannels;
  const int32_t need = frames * readChannels * 2;
  if (need > m_mixScratchBytes) {
    void* grown = std::realloc(m_mixScratch, size_t(need));
    if (!grown) return OV_EFAULT;
    m_mixScratch = static_cast<int16_t*>(grown);
    m_mixScratchBytes = need;
  }
  long got = ov_read(&m_vorbis, reinterpret_cast<char*>(m_mixScratch), need, 0, 2, 1, link);
  if (got <= 0) return got;
  const vorbis_info* info = ov_info(&m_vorbis, *link);
  const int channels = info && info->channels > 0 ? info->channels : m_fileChannels;
  long outFrames = got / (2 * channels);
  if (outFrames > frames) {
    // The read moved on into a link of fewer channels: keep what fits and
    // put the decoder back right after it.
    if (ov_pcm_seek(&m_vorbis, ov_pcm_tell(&m_vorbis) - (outFrames - frames)) != 0) {
      return OV_EFAULT;
    }
    outFrames = frames;
  }
  auto* mono = reinterpret_cast<int16_t*>(out);
  for (long f = 0; f < outFrames; ++f) {
    int32_t sum = 0;
    for (int c = 0; c < channels; ++c) sum += m_mixScratch[f * channels + c];
    mono[f] = int16_t(sum / channels);
  }
  return outFrames * 2;
}

bool OggSoundSource::decodeAhead(int32_t target) {
  SoundLock lock;
  if (m_capacity <= 0) return false;
  if (target < 0) {
    target = int32_t(std::min<int64_t>(int64_t(m_decoded) + m_chunkBytes, m_capacity));
  }
  if (target > m_capacity) target = m_capacity;
  const int32_t n = m_frameBytes > 0 ? m_frameBytes * ((target - m_decoded) / m_frameBytes) : 0;
  if (n < 1) return true;
  if (!isOpen() || !m_decoderOpen)
    return logError("OGG Sound data [%s] not allocate", m_fileName.c_str());
  if (!m_pcm) return logError("Cannot allocate cache sound PCM buffer");
  const ogg_int64_t frame = m_decoded / m_frameBytes;
  // A decoder already at the frame (the previous chunk ended there) needs
  // no seek, which would decode the page again.
  if (ov_pcm_tell(&m_vorbis) != frame) {
    int result = ov_pcm_seek(&m_vorbis, frame);
    if (result != 0) {
      freeCache();
      return logError("Can't seek OGG sound data [%s]: %s", m_fileName.c_str(), errorName(result));
    }
  }
  int32_t done = 0;
  int badLinks = 0;
  while (done < n) {
    int link = 0;
    long got = readOnce(reinterpret_cast<char*>(m_pcm + m_decoded + done), n - done, &link);
    if (got == OV_HOLE) {
      freeCache();
      return logError("OGG Sound data interrupt for [%s]", m_fileName.c_str());
    }
    if (got == OV_EBADLINK) {
      const double at = ov_time_tell(&m_vorbis);
      if (++badLinks >= kOggMaxBadLinks || !relink()) {
        freeCache();
        return logError("OGG Sound has INVALID STREAM for [%s]", m_fileName.c_str());
      }
      if (ov_time_seek(&m_vorbis, at) != 0) {
        freeCache();
        return logError("OGG Sound has INVALID STREAM for [%s]", m_fileName.c_str());
      }
      continue;
    }
    if (got == 0) {
      // The stream ended before the length its last page declared.
      freeCache();
      return logError("OGG Sound data [%s] ended before its length: %i of %i bytes decoded",
                      m_fileName.c_str(), int(m_decoded + done), int(m_totalBytes));
    }
    if (got < 0 || got > n - done) {
      freeCache();
      return logError("Can't decode OGG sound data [%s]: %s", m_fileName.c_str(),
                      errorName(int(got)));
    }
    done += int32_t(got);
  }
  m_decoded += n;
  return true;
}
