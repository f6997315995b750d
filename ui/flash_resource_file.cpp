// The kit's file opener over the file database and its callbacks over the
// copy of the file in memory.
#include "ui/flash_resource_file.h"

#include <string>

#include "core/log.h"
#include "core/memory_stream.h"
#include "core/path_parts.h"
#include "files/file_database.h"
#include "platform/text.h"

namespace {

// Recovers the stream from the opaque pointer the kit hands back to each callback. Null comes out
// both for a null pointer and for a holder whose stream was already closed, so the callbacks below
// need a single check for both cases.
MemoryStream* flashFileStream(const void* appdata) {
  return appdata ? static_cast<const FlashResourceStream*>(appdata)->stream : nullptr;
}

}  // namespace

// The cast matters: the callbacks turn the void pointer straight back into a FlashResourceStream,
// and the address of that base may differ from the address of the whole object. Passing plain
// `this` could make them read the wrong bytes. The base is listed first, so it already holds the
// stream when the kit's constructor receives the pointer.
FlashResourceFile::FlashResourceFile(MemoryStream* stream)
    : FlashResourceStream{stream},
      gameswf::tu_file(static_cast<FlashResourceStream*>(this), &flashRead, &flashWrite, &flashSeek,
                       &flashSeekToEnd, &flashTell, &flashAtEnd, &flashClose) {}

int FlashResourceFile::flashRead(void* bytes, int count, void* appdata) {
  MemoryStream* stream = flashFileStream(appdata);
  if (!stream) {
    logError("Can't read FLASH data: open first");
    return 0;
  }
  // At the end of the data the answer is 0 bytes without touching the stream; a negative result
  // from the stream is turned into 0 below as well, so the kit never sees a negative count.
  if (count <= 0 || stream->tell() >= stream->size()) return 0;
  const int32_t read = stream->read(bytes, count);
  return read > 0 ? read : 0;
}

int FlashResourceFile::flashWrite(const void* bytes, int count, void* appdata) {
  MemoryStream* stream = flashFileStream(appdata);
  if (!stream) {
    logError("Can't write FLASH data: open first");
    return 0;
  }
  if (count <= 0) return 0;
  const int32_t written = stream->write(bytes, count);
  return written > 0 ? written : 0;
}

// Answers 0 on success, -1 without a stream and 4 for a position out of range. With 100 bytes,
// position 99 gives 0, while position 100 moves to the end and gives 4. A negative position also
// gives 4 but leaves the stream where it was.
int FlashResourceFile::flashSeek(int position, void* appdata) {
  MemoryStream* stream = flashFileStream(appdata);
  if (!stream) {
    logError("Can't SEEK FLASH data: open first");
    return -1;
  }
  // A position at or past the end leaves the stream at its end.
  if (position < 0) return 4;
  if (position >= stream->size()) {
    stream->seekTo(stream->size());
    return 4;
  }
  stream->seekTo(position);
  return 0;
}

int FlashResourceFile::flashSeekToEnd(void* appdata) {
  MemoryStream* stream = flashFileStream(appdata);
  if (!stream) {
    logError("Can't SEEK-to-END FLASH data: open first");
    return -1;
  }
  return stream->seek(0, 2);
}

int FlashResourceFile::flashTell(const void* appdata) {
  MemoryStream* stream = flashFileStream(appdata);
  if (!stream) {
    logError("Can't TELL FLASH data: open first");
    return -1;
  }
  return stream->tell();
}

// A missing stream counts as being at its end, so a loop that reads until the end stops instead of
// spinning on reads of 0 bytes.
bool FlashResourceFile::flashAtEnd(void* appdata) {
  MemoryStream* stream = flashFileStream(appdata);
  return !stream || stream->tell() >= stream->size();
}

int FlashResourceFile::flashClose(void* appdata) {
  auto* holder = static_cast<FlashResourceStream*>(appdata);
  if (holder && holder->stream) {
    holder->stream->releaseBuffer();
    delete holder->stream;
    // Clearing the pointer makes a second close harmless and sends later callbacks down their
    // "open first" path instead of to a deleted stream.
    holder->stream = nullptr;
  }
  return 0;
}

gameswf::tu_file* openFlashResource(const char* name) {
  const char* shown = name ? name : "";
  PathParts parts(shown);
  if (parts.empty()) {
    logError("Can't open FLASH resource file [%s]", shown);
    return nullptr;
  }
  // File names are looked up lower-cased.
  std::string extension = parts.extension();
  // The extension has to be taken before stripExtension removes it. A bare "Menu" is thus looked
  // up as ".flash" and "menu".
  if (extension.empty()) extension = ".flash";
  parts.stripExtension();
  std::string resource = parts.last();
  for (char& c : extension) c = platform::toLowerAnsi(c);
  for (char& c : resource) c = platform::toLowerAnsi(c);
  // Without a database the id is 0, the same as for a name not found, so the check below also
  // protects the readResource call.
  const uint32_t id =
      g_fileDatabase ? g_fileDatabase->findFile(extension.c_str(), resource.c_str(), nullptr) : 0;
  if (!id) {
    logError("Can't open FLASH resource file [%s]", shown);
    return nullptr;
  }
  auto* stream = new MemoryStream();
  if (!g_fileDatabase->readResource(*stream, id)) {
    delete stream;
    logError("Can't load FLASH resource [%s]", shown);
    return nullptr;
  }
  // Rewinds after loading, so that the kit's first read starts at byte 0.
  stream->seekTo(0);
  // The new file object takes over the stream, which flashClose later deletes; the caller owns the
  // returned object.
  return new FlashResourceFile(stream);
}
