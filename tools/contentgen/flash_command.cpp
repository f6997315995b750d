// The content writer's "flash" command.
#include "tools/contentgen/flash_command.h"

#include "core/memory_stream.h"
#include "tools/contentgen/contentgen.h"
#include "tools/contentgen/flash_description.h"
#include "tools/contentgen/flash_writer.h"

namespace {

// Runs the flash command as a chain in which each step needs the one before: read the description,
// parse it into a movie, write the movie to memory, then store those bytes in the target file. A
// failing step ends the chain with exit code 1.
constexpr int32_t kMaxFlashDescriptionBytes = 4 * 1024 * 1024;

}  // namespace

int flashCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.size() != 3) {
    err << "usage: contentgen flash DESCRIPTION FILE\n";
    return 2;
  }
  std::string text;
  if (!readHostBytes(args[1], text, err, kMaxFlashDescriptionBytes)) return 1;
  FlashMovie movie;
  if (!parseFlashDescription(text, fileNameOf(args[1]), movie, err)) return 1;
  MemoryStream content;
  std::string error;
  if (!writeFlashMovie(movie, content, error)) {
    err << "contentgen: " << fileNameOf(args[1]) << ": " << error << "\n";
    return 1;
  }
  // The target is touched only here, so a refused description leaves an existing file as it was.
  if (!writeHostFile(args[2], content, err)) return 1;
  out << "contentgen: " << args[2] << ": " << content.size() << " bytes, " << movie.count
      << (movie.count == 1 ? " frame" : " frames") << (movie.compressed ? ", compressed" : "")
      << "\n";
  return 0;
}
