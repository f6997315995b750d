// The content writer's "sprite" command.
#include "tools/contentgen/sprite_command.h"

#include <memory>

#include "core/memory_stream.h"
#include "core/win_file_stream.h"
#include "geometry/model_files.h"
#include "geometry/zelk_model_sprite.h"
#include "platform/files.h"
#include "tools/contentgen/contentgen.h"
#include "tools/contentgen/sprite_description.h"

namespace {

// A description is a few lines; this bounds what a wrong path makes the
// tool read.
constexpr int32_t kMaxSpriteDescriptionBytes = 1024 * 1024;

}  // namespace

// Lets writeModelHeader fill a memory stream and copies the stream's bytes out. A negative result
// counts as failure and leaves `bytes` as it was.
bool writeSpriteBytes(ZelkModelSprite& sprite, std::string& bytes, std::ostream& err) {
  MemoryStream stream;
  if (writeModelHeader(sprite, stream) < 0) {
    err << "contentgen: the sprite writer failed\n";
    return false;
  }
  bytes.assign(reinterpret_cast<const char*>(stream.buffer()), size_t(stream.size()));
  return true;
}

int spriteCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  // args[0] is the command word, so three words are the plain form and five the one with a name.
  if (args.size() != 3 && !(args.size() == 5 && args[3] == "--name")) {
    err << "usage: contentgen sprite DESCRIPTION.txt OUTDIR [--name NAME]\n";
    return 2;
  }
  const std::string name = args.size() == 5 ? args[4] : stemOf(args[1]);
  // The name becomes part of the output path, so a separator in it would lead out of OUTDIR.
  if (name.empty() || name.size() > 127 || name.find_first_of("/\\") != std::string::npos) {
    err << "contentgen: a sprite name has 1 to 127 characters and no path separator\n";
    return 2;
  }
  std::string text;
  if (!readHostBytes(args[1], text, err, kMaxSpriteDescriptionBytes)) return 1;
  SpriteDescription description;
  if (!parseSpriteDescription(text, fileNameOf(args[1]), description, err)) return 1;

  ZelkModelSprite sprite;
  buildSprite(description, sprite);
  std::string bytes;
  // The whole header is made in memory before the output path is used, so a bad description or a
  // failed writer leaves an existing file untouched.
  if (!writeSpriteBytes(sprite, bytes, err)) return 1;
  MemoryStream content;
  // "out" becomes "out/" and "out/" stays; an empty folder stays empty, which makes the path
  // relative to the current directory rather than to the root.
  const std::string folder = args[2].empty() || args[2].back() == '/' ? args[2] : args[2] + "/";
  const std::string path = folder + name + ".sprite";
  if (!content.assign(bytes.data(), int32_t(bytes.size()))) {
    err << "contentgen: can't write [" << path << "]\n";
    return 1;
  }
  if (!writeHostFile(path, content, err)) return 1;
  out << "contentgen: " << path << ": " << sprite.elements.size() << " elements\n";
  return 0;
}
