// The file object the Flash player kit reads movies and their images
// through: the whole resource copied from the file database into memory,
// with the kit's seven callbacks over it.
#pragma once

#include "platform/flash/gameswf.h"

class MemoryStream;

// The stream sits in a base of its own, so that it still exists while the
// kit's file object closes it from its destructor.
struct FlashResourceStream {
  // Owned; null once closed.
  MemoryStream* stream = nullptr;
};

class FlashResourceFile : private FlashResourceStream, public gameswf::tu_file {
 public:
  // Takes the stream (null gives a file on which every call reports that
  // it was not opened).
  explicit FlashResourceFile(MemoryStream* stream);
  ~FlashResourceFile() override = default;

  static int flashRead(void* bytes, int count, void* appdata);
  static int flashWrite(const void* bytes, int count, void* appdata);
  static int flashSeek(int position, void* appdata);
  static int flashSeekToEnd(void* appdata);
  static int flashTell(const void* appdata);
  static bool flashAtEnd(void* appdata);
  static int flashClose(void* appdata);
};

// The kit's file opener: the movie (or image) of that name in any group of
// the file database, by the extension of its last path component (".flash"
// without one). Null, logged, when it is missing or cannot be read.
gameswf::tu_file* openFlashResource(const char* name);
