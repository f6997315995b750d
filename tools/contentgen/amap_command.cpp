// The content writer's "amap" and bone-map "describe" commands.
#include "tools/contentgen/amap_command.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "animation/bone_map.h"
#include "core/memory_stream.h"
#include "tools/contentgen/contentgen.h"
#include "tools/contentgen/description_lines.h"

namespace {

// A table is a few hundred lines; a map a few hundred records.
constexpr int32_t kMaxTableBytes = 1024 * 1024;
constexpr int32_t kMaxMapBytes = 16 * 1024 * 1024;

// The order matches BoneMapEntry::weights and so fixes the column order of a table line; each
// label is handed to the line reader together with its number.
const char* const kWeightNames[BoneMapEntry::kWeights] = {"layer 0", "layer 1", "spare",
                                                          "no layer 0", "tracker"};

}  // namespace

// The size test refuses a bare ".amap" and keeps the subtraction from wrapping; the match is
// case-sensitive.
bool isBoneMapFile(const std::string& path) {
  return path.size() > 5 && path.compare(path.size() - 5, 5, ".amap") == 0;
}

bool parseBoneMapTable(const std::string& text, const std::string& label, AnimationMapData& map,
                       std::ostream& err) {
  map.entries.clear();
  // Lives outside the lambda so that a bone repeated on a later line is still found.
  std::set<std::string> seen;
  const bool ok = parseDescriptionLines(
      text, label, err, [&](const std::vector<std::string>& words, std::string& error) {
        DescriptionLine line(words);
        if (words[0] != "bone") {
          error = "unknown statement [" + words[0] + "]";
          return false;
        }
        BoneMapEntry entry;
        for (int k = 0; k < BoneMapEntry::kWeights; ++k) line.number(entry.weights[k], kWeightNames[k]);
        std::string name;
        std::string word;
        // Takes every remaining word, so "bone 1 0 0 0 1 Left Hand" gives the name "Left Hand",
        // and a run of blanks in the table shrinks to one.
        while (!line.failed() && !line.atEnd() && line.word(word, "the bone name")) {
          name += (name.empty() ? "" : " ") + word;
        }
        // Only a name that passes checkName enters the set. The memcpy below relies on that check
        // for the length, as it has no bound of its own and adds no NUL.
        if (!line.failed() && line.checkName(name) && !seen.insert(name).second) {
          line.fail("the bone [" + name + "] is listed twice");
        }
        if (!line.finish(true, "bone")) {
          error = line.error();
          return false;
        }
        std::memcpy(entry.name, name.data(), name.size());
        map.entries.push_back(entry);
        return true;
      });
  // strcmp orders by byte value, so "Zed" comes before "arm". Accepted names are unique, so the
  // unstable sort still gives one fixed order. It also runs after a refused line, when the map
  // holds just the entries accepted before it.
  std::sort(map.entries.begin(), map.entries.end(), [](const BoneMapEntry& a, const BoneMapEntry& b) {
    return std::strcmp(a.name, b.name) < 0;
  });
  return ok;
}

void describeBoneMap(const AnimationMapData& map, std::ostream& out) {
  out << "# " << map.entries.size() << " bones: layer 0, layer 1, spare, no layer 0, tracker\n";
  for (const BoneMapEntry& entry : map.entries) {
    // The weights go first because the name may contain blanks and has to be the rest of the line.
    out << "bone";
    for (float weight : entry.weights) out << " " << weight;
    out << " " << entry.name << "\n";
  }
}

int amapCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.size() != 3 || !isBoneMapFile(args[2])) {
    err << "usage: contentgen amap TABLE.txt FILE.amap\n";
    return 2;
  }
  std::string text;
  if (!readHostBytes(args[1], text, err, kMaxTableBytes)) return 1;
  AnimationMapData map;
  if (!parseBoneMapTable(text, fileNameOf(args[1]), map, err)) return 1;
  // The map is serialised in memory first, so a refused table or a failed writer leaves the target
  // file untouched.
  MemoryStream content;
  if (map.write(content) < 0) {
    err << "contentgen: the bone map writer failed for [" << args[2] << "]\n";
    return 1;
  }
  if (!writeHostFile(args[2], content, err)) return 1;
  out << "contentgen: " << args[2] << ": " << map.entries.size() << " bones\n";
  return 0;
}

int describeBoneMapCommand(const std::vector<std::string>& args, std::ostream& out,
                           std::ostream& err) {
  if (args.size() != 2 || !isBoneMapFile(args[1])) {
    err << "usage: contentgen describe FILE.amap\n";
    return 2;
  }
  std::string bytes;
  if (!readHostBytes(args[1], bytes, err, kMaxMapBytes)) return 1;
  MemoryStream stream(bytes.data(), int32_t(bytes.size()));
  AnimationMapData map;
  const int32_t read = map.read(stream);
  if (read < 0) {
    err << "contentgen: [" << args[1] << "] is not a readable bone map\n";
    return 1;
  }
  // A successful read must also use up the whole file. The count is not negative here, so the
  // size_t cast below cannot wrap.
  if (read != int32_t(bytes.size())) {
    err << "contentgen: [" << args[1] << "] holds " << bytes.size() - size_t(read)
        << " bytes after the bone map\n";
    return 1;
  }
  describeBoneMap(map, out);
  return 0;
}
