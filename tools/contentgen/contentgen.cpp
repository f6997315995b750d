// The content writer's command line and its JPEG and PNG output.
#include "tools/contentgen/contentgen.h"

#include <cstdlib>
#include <vector>

#include "core/folders.h"
#include "core/memory_stream.h"
#include "core/win_file_stream.h"
#include "files/image_buffer.h"
#include "files/png_image.h"
#include "platform/files.h"
#include "tools/contentgen/actions_command.h"
#include "tools/contentgen/adb_command.h"
#include "tools/contentgen/amap_command.h"
#include "tools/contentgen/anim_command.h"
#include "tools/contentgen/dialog_command.h"
#include "tools/contentgen/effect_command.h"
#include "tools/contentgen/flash_command.h"
#include "tools/contentgen/font_command.h"
#include "tools/contentgen/grid_command.h"
#include "tools/contentgen/lightset_compiler.h"
#include "tools/contentgen/lip_command.h"
#include "tools/contentgen/model_command.h"
#include "tools/contentgen/ogg_command.h"
#include "tools/contentgen/quest_command.h"
#include "tools/contentgen/rain_command.h"
#include "tools/contentgen/scene_command.h"
#include "tools/contentgen/sf_command.h"
#include "tools/contentgen/sky_command.h"
#include "tools/contentgen/sprite_command.h"
#include "tools/contentgen/trk_command.h"
#include "tools/contentgen/wp_command.h"

namespace {

// Large enough for any texture the engine takes; bounds the memory a typo
// on the command line can ask for.
constexpr uint32_t kMaxSide = 8192;
constexpr int kJpegQuality = 90;

// Filled by parseOptions, then read by writeDds for "dds" or by contentgenMain itself for "jpg".
// The layout also carries the picture size of a jpg, whose other layout fields stay at their
// defaults.
struct Request {
  std::string command;  // "dds" or "jpg"
  std::string path;     // host path
  DdsLayout layout;
  // Needed because the layout starts at 1 level, which is also what "--levels 1" asks for. Only
  // this flag tells "no mips wanted" from "nothing said", and the latter gets the full chain.
  bool levelsGiven = false;
  bool sizeGiven = false;
  PatternSpec pattern;
  // DDS only: the shape the pattern's alpha takes: "radial" fades out from
  // the centre (a soft spot, as particles want), "streaks" and "ring" are
  // the rain's drops and splashes (rgba_image.h).
  std::string alphaShape;
};

// Takes plain decimal digits only, so a sign, a blank or a "0x" prefix is refused here, although
// strtoul would take them. `out` is written only on success; both bounds are inclusive.
bool parseNumber(const std::string& text, uint32_t low, uint32_t high, uint32_t& out) {
  // At most nine digits means at most 999999999, which fits a 32-bit unsigned long and uint32_t,
  // so the conversion below can't overflow. Leading zeros count towards the nine.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos ||
      text.size() > 9) {
    return false;
  }
  const unsigned long v = std::strtoul(text.c_str(), nullptr, 10);
  if (v < low || v > high) return false;
  out = uint32_t(v);
  return true;
}

// "256" gives 256x256 and "256x128" gives 256 wide, 128 high. Only the first "x" splits, so in
// "1x2x3" the height text is "2x3", which parseNumber refuses, as it does the missing side of
// "256x". A bad height leaves `width` already changed, so the outputs count only when this returns
// true.
bool parseSize(const std::string& text, uint32_t& width, uint32_t& height) {
  const size_t x = text.find('x');
  if (x == std::string::npos) {
    if (!parseNumber(text, 1, kMaxSide, width)) return false;
    height = width;
    return true;
  }
  return parseNumber(text.substr(0, x), 1, kMaxSide, width) &&
         parseNumber(text.substr(x + 1), 1, kMaxSide, height);
}

// Six digits are red, green and blue; eight add alpha at the end. The length and digit checks come
// first, so strtoul sees no sign or prefix and its value fits in 32 bits.
bool parseColour(const std::string& text, Rgba& out) {
  if ((text.size() != 6 && text.size() != 8) ||
      text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
    return false;
  }
  const unsigned long v = std::strtoul(text.c_str(), nullptr, 16);
  // Six digits move up one byte to make room for an opaque alpha: "FF8000" becomes 0xFF8000FF,
  // that is red 255, green 128, blue 0, alpha 255. From here both forms unpack alike.
  const unsigned long rgba = text.size() == 6 ? (v << 8 | 0xFF) : v;
  out = Rgba{uint8_t(rgba >> 24), uint8_t(rgba >> 16), uint8_t(rgba >> 8), uint8_t(rgba)};
  return true;
}

// `end` must be given in lower case, because only the characters of `text` are folded, and only A
// to Z. "A.JPG" ends with ".jpg", but nothing would match ".JPG".
bool endsWithCaseBlind(const std::string& text, const std::string& end) {
  if (text.size() < end.size()) return false;
  for (size_t i = 0; i < end.size(); ++i) {
    char c = text[text.size() - end.size() + i];
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (c != end[i]) return false;
  }
  return true;
}

void usage(std::ostream& err) {
  err << "usage: contentgen dds FILE --size W[xH] [--format dxt1|a8r8g8b8] [--cube] [--levels N]\n"
         "                  [--pattern checker|gradient|wave|planks|stone] [--cell N]\n"
         "                  [--colors RRGGBB,RRGGBB] [--alpha radial|streaks|ring]\n"
         "       contentgen jpg FILE.jpg --size W[xH] [--pattern checker|gradient|wave|planks|stone] [--cell N]\n"
         "                  [--colors RRGGBB,RRGGBB]\n"
         "       contentgen lightset SOURCE.txt FILE.ls [--name NAME]\n"
         "       contentgen model DESCRIPTION.txt OUTDIR [--name NAME]\n"
         "       contentgen describe FILE.mh4|FILE.sprite|FILE.ms4|FILE.ani4|FILE.amap|FILE.grid\n"
         "                          |FILE.sf|FILE.dlg|FILE.quest\n"
         "       contentgen sprite DESCRIPTION.txt OUTDIR [--name NAME]\n"
         "       contentgen effect DESCRIPTION.txt OUTDIR [--name NAME]\n"
         "       contentgen scene DESCRIPTION.txt OUTDIR [--name NAME]\n"
         "       contentgen sky SOURCE.txt FILE.sky [--name NAME]\n"
         "       contentgen wp SOURCE.txt FILE.wp\n"
         "       contentgen actions SOURCE.txt FILE.as\n"
         "       contentgen anim DESCRIPTION.txt FILE.ani4 [--events EVENTS.txt]\n"
         "       contentgen amap TABLE.txt FILE.amap\n"
         "       contentgen adb RULES.txt FILE.adb [--animations DIR]\n"
         "       contentgen lip TRACK.trk FILE.lip\n"
         "       contentgen trk VOICE.ogg TRACK.trk [--rate N]\n"
         "       contentgen grid MAP.txt FILE.grid\n"
         "       contentgen rain DESCRIPTION.txt OUTDIR [--name NAME]\n"
         "       contentgen ogg DESCRIPTION.txt FILE.ogg\n"
         "       contentgen sf DESCRIPTION.txt OUTDIR [--name NAME]\n"
         "       contentgen dialog SOURCE.txt OUT.dlg   (also writes OUT.xml)\n"
         "         SOURCE lines: label ID | phrase ID DELAY | cmd DELAY KIND OBJECT|- [TEXT]\n"
         "                       | skip DELAY KIND OBJECT|- [TEXT]\n"
         "         KIND: camera voice anim face teleport hide show script look sound play\n"
         "               stop reset; \"-\": no object; TEXT: the rest of the line\n"
         "       contentgen quest SOURCE.txt OUT.quest\n"
         "         SOURCE lines: quest NAME | event NAME | call CALL | group [OBJECT...]\n"
         "                       | action NAME | case NAME | rule [CALL] | or [CALL]\n"
         "                       | and CALL | do CALL\n"
         "         CALL: FUNCTION MODULE [ARG1 [ARG2 [ARG3]]]; \"-\": empty (absent);\n"
         "               \"TEXT\" in double quotes may hold blanks (\\\" and \\\\ inside)\n"
         "       contentgen font DESCRIPTION.txt OUTDIR [--name NAME]   (NAME.font4, NAME.png)\n"
         "         DESCRIPTION lines: cell W H | spacing N | line-gap N | range FIRST LAST\n"
         "       contentgen flash DESCRIPTION FILE   (a movie; see flash_description.h)\n";
}

// Reads the options after the command and the file; false (reported) on
// anything it does not know or cannot use.
bool parseOptions(const std::vector<std::string>& args, Request& request, std::ostream& err) {
  // The options for format, levels, alpha and cube exist for "dds" alone; with "jpg" they are
  // reported as unknown rather than ignored.
  const bool dds = request.command == "dds";
  // args[0] is the command and args[1] the file, so options start at 2. They may come in any
  // order, and a repeated option overrides the earlier one.
  for (size_t i = 2; i < args.size(); ++i) {
    const std::string& option = args[i];
    // The one option without a value, so it must be dealt with before the code below takes the
    // next argument as its value.
    if (dds && option == "--cube") {
      request.layout.cube = true;
      continue;
    }
    const bool known = option == "--size" || option == "--pattern" || option == "--cell" ||
                       option == "--colors" || (dds && (option == "--format" || option == "--levels" || option == "--alpha"));
    if (!known) {
      err << "contentgen: unknown option [" << option << "] for " << request.command << "\n";
      return false;
    }
    if (i + 1 >= args.size()) {
      err << "contentgen: option [" << option << "] needs a value\n";
      return false;
    }
    // Steps over the value so that the loop doesn't read it as an option. The value is taken
    // whatever it looks like: in "--size --cube" the text "--cube" is the size, and parseSize
    // refuses it.
    const std::string& value = args[++i];
    bool ok = true;
    if (option == "--size") {
      ok = parseSize(value, request.layout.width, request.layout.height);
      request.sizeGiven = ok;
    } else if (dds && option == "--format") {
      if (value == "dxt1") {
        request.layout.format = DdsFormat::Dxt1;
      } else if (value == "a8r8g8b8") {
        request.layout.format = DdsFormat::A8R8G8B8;
      } else {
        ok = false;
      }
    } else if (dds && option == "--levels") {
      // 32 is only a loose limit. The real one depends on the picture's size, which may stand
      // later on the command line, so it is checked after the loop.
      ok = parseNumber(value, 1, 32, request.layout.levels);
      request.levelsGiven = ok;
    } else if (option == "--pattern") {
      if (value == "checker") {
        request.pattern.kind = PatternKind::Checker;
      } else if (value == "gradient") {
        request.pattern.kind = PatternKind::Gradient;
      } else if (value == "wave") {
        request.pattern.kind = PatternKind::Wave;
      } else if (value == "planks") {
        request.pattern.kind = PatternKind::Planks;
      } else if (value == "stone") {
        request.pattern.kind = PatternKind::Stone;
      } else {
        ok = false;
      }
    } else if (dds && option == "--alpha") {
      ok = value == "radial" || value == "streaks" || value == "ring";
      request.alphaShape = value;
    } else if (option == "--cell") {
      ok = parseNumber(value, 1, kMaxSide, request.pattern.cell);
    } else {
      // Only "--colors" gets this far, since `known` has refused the rest. Both colours are
      // required; a second comma ends up in the second colour's text and fails there, not being a
      // hex digit.
      const size_t comma = value.find(',');
      ok = comma != std::string::npos && parseColour(value.substr(0, comma), request.pattern.first) &&
           parseColour(value.substr(comma + 1), request.pattern.second);
    }
    if (!ok) {
      err << "contentgen: bad value [" << value << "] for " << option << "\n";
      return false;
    }
  }
  // Without this check the sides would stay 0, as the layout has no default size.
  if (!request.sizeGiven) {
    err << "contentgen: --size is required\n";
    return false;
  }
  // contentgenMain makes the PNG's path by cutting the last four characters off this one, so the
  // ending must be checked before it gets there. The cube and level checks further down don't
  // concern a jpg.
  if (!dds) {
    if (!endsWithCaseBlind(request.path, ".jpg")) {
      err << "contentgen: the jpg command writes a file named *.jpg, not [" << request.path << "]\n";
      return false;
    }
    return true;
  }
  DdsLayout& layout = request.layout;
  // Checked after the loop because "--cube" and "--size" may come in either order.
  if (layout.cube && layout.width != layout.height) {
    err << "contentgen: a cube map needs square faces, not " << layout.width << "x"
        << layout.height << "\n";
    return false;
  }
  // For example, 256x64 has 9 levels: the longer side goes 256, 128, 64 and so on to 1. That is
  // the default, and a larger "--levels" is refused rather than cut down.
  const uint32_t full = fullMipCount(layout.width, layout.height);
  if (!request.levelsGiven) {
    layout.levels = full;
  } else if (layout.levels > full) {
    err << "contentgen: a " << layout.width << "x" << layout.height << " texture has at most "
        << full << " levels\n";
    return false;
  }
  return true;
}

// Makes the top-level pictures, encodes the whole file in memory and only then touches the disk,
// so a failed encoding leaves no partial file behind. Expects a request that parseOptions has
// accepted; returns the process exit code.
int writeDds(const Request& request, std::ostream& out, std::ostream& err) {
  const DdsLayout& layout = request.layout;
  std::vector<RgbaImage> faces;
  for (int face = 0; face < (layout.cube ? 6 : 1); ++face) {
    // A cube's faces are numbered 0 to 5, in the order in which writeDdsFile stores them; -1 marks
    // a flat picture.
    faces.push_back(makePattern(request.pattern, layout.width, layout.height, layout.cube ? face : -1));
    // At most one of these three applies, as the request holds a single shape; without "--alpha"
    // the pattern's own alpha stays. They change the top-level picture, so the smaller levels,
    // halved from it, follow the shape too.
    if (request.alphaShape == "radial") fadeAlphaRadially(faces.back());
    if (request.alphaShape == "streaks") shapeAlphaAsStreaks(faces.back(), request.pattern.cell);
    if (request.alphaShape == "ring") shapeAlphaAsRing(faces.back());
  }
  const uint64_t bytes = ddsFileBytes(layout);
  // The stream counts in int32_t, so this must come before the cast below. An 8192x8192 A8R8G8B8
  // cube with all 14 levels needs 2147483768 bytes and is refused; with one level it needs
  // 1610612864 and passes.
  if (bytes >= uint64_t(INT32_MAX)) {
    err << "contentgen: [" << request.path << "] would not fit in 2 GiB\n";
    return 1;
  }
  MemoryStream content;
  if (!content.reserve(int32_t(bytes)) || writeDdsFile(content, layout, faces) < 0) {
    err << "contentgen: can't encode [" << request.path << "]\n";
    return 1;
  }
  if (!writeHostFile(request.path, content, err)) return 1;
  out << "contentgen: " << request.path << ": " << layout.width << "x" << layout.height << " "
      << (layout.format == DdsFormat::Dxt1 ? "DXT1" : "A8R8G8B8") << ", " << layout.levels
      << (layout.levels == 1 ? " level" : " levels") << (layout.cube ? ", cube" : "") << ", "
      << content.size() << " bytes\n";
  return 0;
}

}  // namespace

// The path is converted for the engine's file functions, but messages show it as the caller gave
// it.
bool writeHostFile(const std::string& hostPath, MemoryStream& content, std::ostream& err) {
  const std::string path = platform::toEnginePath(hostPath);
  // Must come before the open, which needs the folders to exist. Its result isn't looked at here:
  // a folder that is still missing shows up as a failed open.
  createFoldersForFile(path);
  std::unique_ptr<WinFileStream> file = WinFileStream::openFileForWrite(path);
  if (!file || file->writeExact(content.buffer(), content.size()) < 0) {
    err << "contentgen: can't write [" << hostPath << "]\n";
    return false;
  }
  return true;
}

// `bytes` stays untouched when the open or the size check fails, but may hold partial data after a
// failed read, so use it only when this returns true.
bool readHostBytes(const std::string& hostPath, std::string& bytes, std::ostream& err,
                   int32_t maxBytes) {
  std::unique_ptr<WinFileStream> file =
      WinFileStream::openFileForRead(platform::toEnginePath(hostPath));
  if (!file) {
    err << "contentgen: can't read [" << hostPath << "]\n";
    return false;
  }
  const int32_t size = file->size();
  // Checked before the buffer grows, so that the limit bounds memory as well as reading. A
  // negative size is refused too, as the cast to size_t would turn it into a huge one.
  if (size < 0 || size > maxBytes) {
    err << "contentgen: [" << hostPath << "] is not a file of at most " << maxBytes / (1024 * 1024)
        << " MiB\n";
    return false;
  }
  bytes.assign(size_t(size), '\0');
  // An empty file succeeds with an empty string and skips the read. Fewer bytes than the size
  // promised count as a failure.
  if (size > 0 && file->readExact(&bytes[0], size) != size) {
    err << "contentgen: can't read [" << hostPath << "]\n";
    return false;
  }
  return true;
}

// Takes both separators, so "a/b\c.txt" gives "c.txt". A path that ends in a separator gives an
// empty name.
std::string fileNameOf(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The folders are cut off first so that a dot in a folder's name doesn't count: "v1.2/readme"
// gives "readme". Only the last extension goes, so "a.tar.gz" gives "a.tar".
std::string stemOf(const std::string& path) {
  const std::string file = fileNameOf(path);
  const size_t dot = file.rfind('.');
  return dot == std::string::npos ? file : file.substr(0, dot);
}

void fadeAlphaRadially(RgbaImage& image) {
  const RgbaImage fade = makeRadialAlpha(image.width, image.height);
  for (uint32_t y = 0; y < image.height; ++y) {
    for (uint32_t x = 0; x < image.width; ++x) {
      Rgba& p = image.at(x, y);
      // Adding 127 rounds to the nearest value instead of down: alpha 150 under fade 100 is 15000
      // / 255 = 58.8, and 15127 / 255 gives 59. The products need more than 8 bits, hence the
      // uint32_t. Red serves as the fade value because makeRadialAlpha writes the same number to
      // red, green and blue.
      p.a = uint8_t((uint32_t(p.a) * fade.at(x, y).r + 127) / 255);
    }
  }
}

RgbaImage makeRadialAlpha(uint32_t width, uint32_t height) {
  RgbaImage alpha(width, height);
  // Distances in doubled pixel units from the centre, so odd and even sizes
  // both stay in integers.
  const int64_t cx = int64_t(width) - 1, cy = int64_t(height) - 1;
  // The squared distance of a corner pixel, which is the largest in the picture and so the divisor
  // that maps the corners to 0. It is 0 only for a 1x1 picture, which the test below makes opaque
  // instead of dividing by it.
  const int64_t corner = cx * cx + cy * cy;
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      // In a 4x4 picture cx and cy are 3 and `corner` is 18. Pixel (0,0) has dx = dy = -3, squared
      // distance 18 and value 0; pixel (1,1) has dx = dy = -1, distance 2, and 255 - (510 + 9) /
      // 18 = 227. Half of `corner` is added to round to the nearest.
      const int64_t dx = 2 * int64_t(x) - cx, dy = 2 * int64_t(y) - cy;
      // Linear in the squared distance: cheap, smooth and exact.
      const int64_t value = corner == 0 ? 255 : 255 - (255 * (dx * dx + dy * dy) + corner / 2) / corner;
      const uint8_t a = uint8_t(value < 0 ? 0 : value);
      alpha.at(x, y) = Rgba{a, a, a, 255};
    }
  }
  return alpha;
}

// Encodes both pictures in memory before writing either, so an encoding failure leaves no file.
// The PNG holds makeRadialAlpha's picture; the alpha stored in `colour` itself is not used.
bool writeJpegWithAlpha(const RgbaImage& colour, const std::string& jpgPath,
                        const std::string& pngPath, std::ostream& err) {
  const RgbaImage alpha = makeRadialAlpha(colour.width, colour.height);
  ImageBuffer image;
  if (!image.allocate(int32_t(colour.width), int32_t(colour.height), 3)) {
    err << "contentgen: can't allocate a " << colour.width << "x" << colour.height << " image\n";
    return false;
  }
  PngImage grey;
  if (!grey.allocate(colour.width, colour.height, PngImage::kGrey)) {
    err << "contentgen: can't allocate a " << colour.width << "x" << colour.height << " image\n";
    return false;
  }
  for (uint32_t y = 0; y < colour.height; ++y) {
    for (uint32_t x = 0; x < colour.width; ++x) {
      // The channels are turned round here because Rgba starts with red and the image buffer with
      // blue. Copying straight through would swap red and blue in the JPEG.
      const Rgba& p = colour.at(x, y);
      uint8_t* target = image.pixelAt(int(x), int(y));  // images keep B, G, R
      target[0] = p.b;
      target[1] = p.g;
      target[2] = p.r;
      grey.rows[y][x] = alpha.at(x, y).r;
    }
  }
  MemoryStream jpeg, png;
  if (!image.save(jpeg, ImageBuffer::SAVE_JPEG, kJpegQuality) || !writePngStream(png, grey)) {
    err << "contentgen: can't encode [" << jpgPath << "]\n";
    return false;
  }
  // The JPEG goes first, and if it fails the PNG isn't tried. If only the PNG fails, the JPEG is
  // already on disk although the result is false.
  return writeHostFile(jpgPath, jpeg, err) && writeHostFile(pngPath, png, err);
}

// Picks a handler by the first argument. Other commands get the whole argument list and do their
// own checking; only "dds" and "jpg" go through Request and parseOptions here.
int contentgenMain(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  // Drops the program's name, so args[0] is the command. With argc 0 there is no name to drop, and
  // the range must stay empty rather than start past its end.
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (!args.empty() && args[0] == "lightset") return lightsetCommand(args, out, err);
  if (!args.empty() && args[0] == "model") return modelCommand(args, out, err);
  // "describe" is shared by several file kinds. Each of these tests claims its own kind, and only
  // when exactly one file is given.
  if (args.size() == 2 && args[0] == "describe" && isSceneFile(args[1])) {
    return describeSceneCommand(args, out, err);
  }
  if (args.size() == 2 && args[0] == "describe" && isAnimationFile(args[1])) {
    return describeAnimationCommand(args, out, err);
  }
  if (args.size() == 2 && args[0] == "describe" && isBoneMapFile(args[1])) {
    return describeBoneMapCommand(args, out, err);
  }
  if (args.size() == 2 && args[0] == "describe" && isGridFile(args[1])) {
    return describeGridCommand(args, out, err);
  }
  if (args.size() == 2 && args[0] == "describe" && isSfModuleFile(args[1])) {
    return describeSfCommand(args, out, err);
  }
  if (args.size() == 2 && args[0] == "describe" && isDialogFile(args[1])) {
    return describeDialogCommand(args, out, err);
  }
  if (args.size() == 2 && args[0] == "describe" && isQuestFile(args[1])) {
    return describeQuestCommand(args, out, err);
  }
  if (!args.empty() && args[0] == "grid") return gridCommand(args, out, err);
  // Must stay below the "describe" tests above, since it takes whatever they leave: other file
  // kinds and a wrong number of arguments. Placed earlier, it would hide them.
  if (!args.empty() && args[0] == "describe") return describeCommand(args, out, err);
  if (!args.empty() && args[0] == "amap") return amapCommand(args, out, err);
  if (!args.empty() && args[0] == "adb") return adbCommand(args, out, err);
  if (!args.empty() && args[0] == "lip") return lipCommand(args, out, err);
  if (!args.empty() && args[0] == "trk") return trkCommand(args, out, err);
  if (!args.empty() && args[0] == "ogg") return oggCommand(args, out, err);
  if (!args.empty() && args[0] == "sf") return sfCommand(args, out, err);
  if (!args.empty() && args[0] == "dialog") return dialogCommand(args, out, err);
  if (!args.empty() && args[0] == "quest") return questCommand(args, out, err);
  if (!args.empty() && args[0] == "font") return fontCommand(args, out, err);
  if (!args.empty() && args[0] == "flash") return flashCommand(args, out, err);
  if (!args.empty() && args[0] == "anim") return animCommand(args, out, err);
  if (!args.empty() && args[0] == "scene") return sceneCommand(args, out, err);
  if (!args.empty() && args[0] == "sky") return skyCommand(args, out, err);
  if (!args.empty() && args[0] == "wp") return wpCommand(args, out, err);
  if (!args.empty() && args[0] == "actions") return actionsCommand(args, out, err);
  if (!args.empty() && args[0] == "rain") return rainCommand(args, out, err);
  if (!args.empty() && args[0] == "effect") return effectCommand(args, out, err);
  if (!args.empty() && args[0] == "sprite") return spriteCommand(args, out, err);
  // The size is tested first, so args[0] isn't read from an empty list. An unknown command ends
  // here as well, with the usage text and exit code 2.
  if (args.size() < 2 || (args[0] != "dds" && args[0] != "jpg")) {
    usage(err);
    return 2;
  }
  Request request;
  request.command = args[0];
  request.path = args[1];
  if (!parseOptions(args, request, err)) {
    usage(err);
    return 2;
  }
  if (request.command == "dds") return writeDds(request, out, err);
  const RgbaImage colour = makePattern(request.pattern, request.layout.width, request.layout.height);
  // Cutting four characters can't run short, because parseOptions has made sure that the path ends
  // in ".jpg" in some mix of cases: "out/a.JPG" gives "out/a.png".
  const std::string pngPath = request.path.substr(0, request.path.size() - 4) + ".png";
  if (!writeJpegWithAlpha(colour, request.path, pngPath, err)) return 1;
  out << "contentgen: " << request.path << " and " << pngPath << ": " << colour.width << "x"
      << colour.height << "\n";
  return 0;
}
