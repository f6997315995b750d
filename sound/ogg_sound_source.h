// The Ogg Vorbis source of one sound resource: the resource's .ogg file,
// mapped from its package through the file database (never copied), decoded
// with vorbisfile into a PCM cache that holds the whole sound. The decoding
// thread fills the cache ahead in chunks of one thread period; a buffer that
// needs more decodes up to what it needs. Called with the sound lock held
// (the decode takes it again, which the re-entrant lock allows).
#pragma once

#include <vorbis/vorbisfile.h>

#include <cstdint>
#include <memory>
#include <string>

#include "core/memory_stream.h"
#include "platform/dsound/dsound.h"

class FileMapView;

class OggSoundSource {
 public:
  // The file `fileName` (".ogg") of the resource group `group` ("effect",
  // "voice", "ambient", "music"); both name the source in messages.
  OggSoundSource(const char* fileName, const char* group);
  ~OggSoundSource();
  OggSoundSource(const OggSoundSource&) = delete;
  OggSoundSource& operator=(const OggSoundSource&) = delete;

  // Finds and maps the file, points the stream at it.
  bool openOgg();
  // Opens the decoder over the stream, from position 0.
  bool openStream();
  // Maps the file, opens the decoder and, when sound is audible, sets up
  // the format and a zeroed cache of the whole sound.
  bool open(bool forceMono);
  // Closes the decoder and unmaps the file; `releaseCache` frees the cache.
  bool clear(bool releaseCache);
  // Clear and open again, keeping the cache and its decoded count.
  bool relink();
  // Decodes the cache up to `target` bytes (whole sample frames), or one
  // chunk further for a negative target.
  bool decodeAhead(int32_t target);

  bool isOpen() const { return m_mapping != nullptr; }
  uint32_t fileId() const { return m_fileId; }
  const std::string& fileName() const { return m_fileName; }
  const uint8_t* pcm() const { return m_pcm; }
  int32_t capacity() const { return m_capacity; }
  int32_t decoded() const { return m_decoded; }
  double totalTime() const { return m_totalTime; }
  int32_t totalBytes() const { return m_totalBytes; }
  int32_t frameBytes() const { return m_frameBytes; }
  int32_t chunkBytes() const { return m_chunkBytes; }
  bool forceMono() const { return m_forceMono; }
  const platform::WAVEFORMATEX& format() const { return m_format; }

  // The name of a vorbisfile result in messages.
  static const char* errorName(int result);

 private:
  bool openWith(bool forceMono, bool keepCache);
  void freeCache();
  // One ov_read of at most `bytes` cache bytes (mixed down to mono when
  // the format has fewer channels than the file).
  long readOnce(char* out, int32_t bytes, int* link);
  static size_t readCallback(void* out, size_t size, size_t count, void* source);
  static int seekCallback(void* source, ogg_int64_t offset, int origin);
  static int closeCallback(void* source);
  static long tellCallback(void* source);

  uint32_t m_fileId = 0;
  FileMapView* m_mapping = nullptr;
  // Reads the mapped bytes in place; null while closed.
  std::unique_ptr<MemoryStream> m_stream;
  uint8_t* m_pcm = nullptr;
  int32_t m_capacity = 0;
  int32_t m_decoded = 0;
  std::string m_fileName;
  std::string m_group;
  OggVorbis_File m_vorbis;
  bool m_decoderOpen = false;
  double m_totalTime = 0.0;
  int32_t m_totalBytes = 0;
  int32_t m_frameBytes = 0;
  int32_t m_chunkBytes = 0;
  bool m_forceMono = false;
  // The file's own channel count (more than the format's when mixed down).
  int32_t m_fileChannels = 0;
  platform::WAVEFORMATEX m_format;
  // Interleaved samples of a multichannel file on their way to the mono mix.
  int16_t* m_mixScratch = nullptr;
  int32_t m_mixScratchBytes = 0;
};
