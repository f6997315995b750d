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
constexpr int32_t kMaxDescriptionBytes = 1024 * 1024;

std::string stemOf(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  const std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = file.rfind('.');
  return dot == std::string::npos ? file : file.substr(0, dot);
}

std::string fileNameOf(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool readDescription(const std::string& hostPath, std::string& text, std::ostream& err) {
  std::unique_ptr<WinFileStream> file =
      WinFileStream::openFileForRead(platform::toEnginePath(hostPath));
  if (!file) {
    err << "contentgen: can't read [" << hostPath << "]\n";
    return false;
  }
  const int32_t size = file->size();
  if (size < 0 || size > kMaxDescriptionBytes) {
    err << "contentgen: [" << hostPath << "] is not a file of at most 1 MiB\n";
    return false;
  }
  text.assign(size_t(size), '\0');
  if (size > 0 && file->readExact(&text[0], size) != size) {
    err << "contentgen: can't read [" << hostPath << "]\n";
    return false;
  }
  return true;
}

}  // namespace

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
  if (args.size() != 3 && !(args.size() == 5 && args[3] == "--name")) {
    err << "usage: contentgen sprite DESCRIPTION.txt OUTDIR [--name NAME]\n";
    return 2;
  }
  const std::string name = args.size() == 5 ? args[4] : stemOf(args[1]);
  if (name.empty() || name.size() > 127 || name.find_first_of("/\\") != std::string::npos) {
    err << "contentgen: a sprite name has 1 to 127 characters and no path separator\n";
    return 2;
  }
  std::string text;
  if (!readDescription(args[1], text, err)) return 1;
  SpriteDescription description;
  if (!parseSpriteDescription(text, fileNameOf(args[1]), description, err)) return 1;

  ZelkModelSprite sprite;
  buildSprite(description, sprite);
  std::string bytes;
  if (!writeSpriteBytes(sprite, bytes, err)) return 1;
  MemoryStream content;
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
