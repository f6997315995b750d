/*
 * Packs a source tree into package files and prints the index of an existing one. A build loads
 * the main rules, joins the listed extra kinds to them and takes one package at a time: collect()
 * gathers the files of each rule whose folder exists into a PackageBuild, then write() stores
 * their bytes and the index after them. Where a file lies and how long it is stored are known only
 * once it is written, so the entries are completed in that second step. The command line at the
 * end turns the results into exit codes.
 */
#include "tools/respack/respack.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "core/compressed_block.h"
#include "core/field_io.h"
#include "core/folders.h"
#include "core/memory_stream.h"
#include "core/path_table.h"
#include "core/win_file_stream.h"
#include "files/package_index.h"
#include "files/package_store.h"
#include "files/resource_rules.h"
#include "files/resource_store.h"
#include "files/rule_folder_walk.h"
#include "platform/files.h"
#include "platform/text.h"
#include "tools/respack/extra_kinds.h"

namespace {

// One file to pack.
struct SourceFile {
  // collect() fills in the name, folder, parent levels and time; write() adds the package number,
  // set, offset and stored size.
  PackageIndexEntry entry;
  std::string path;  // engine path of the source file
};

// One group of the package while it is gathered. The positions in `byName` hold only until write()
// sorts `files`, so collecting must be over by then.
struct SectionBuild {
  PackageSection section;  // its entries are filled when the files are written
  std::vector<SourceFile> files;
  std::map<std::string, size_t> byName;  // position in `files`
};

// A package being put together: its sections by key in rule order.
struct PackageBuild {
  std::vector<SectionBuild> sections;
  std::vector<std::string> folders;

  // Rules with the same key share one section, which keeps the prefix of the first of them; an
  // extra kind listed for two folders ends up here twice. The reference points into the vector, so
  // a later call that adds a section may leave it dangling.
  SectionBuild& section(const ResourceRule& rule) {
    for (SectionBuild& s : sections) {
      if (s.section.key == rule.key) return s;
    }
    sections.emplace_back();
    SectionBuild& s = sections.back();
    s.section.key = rule.key;
    splitKey(rule.key, s.section.extension, s.section.groupName);
    s.section.prefix = rule.prefix;
    return s;
  }
  // Folders are numbered in the order they are first met, and that number is what an entry stores.
  uint32_t folderIndex(const std::string& folder) {
    auto at = std::find(folders.begin(), folders.end(), folder);
    if (at != folders.end()) return uint32_t(at - folders.begin());
    folders.push_back(folder);
    return uint32_t(folders.size() - 1);
  }
};

// True when bare bytes would read back as a block header that is not there:
// such a file is stored as an uncompressed block instead.
bool looksLikeBlock(MemoryStream& content) {
  // The test needs a first byte of 0 or 1 and a length that fits exactly. With the header written
  // below (a flag and two u32, 9 bytes), a 109-byte file whose bytes 1 to 4 spell 100 matches,
  // since 100 + 9 = 109. The sum is taken in 64 bits because the four bytes can spell almost 4
  // GiB.
  if (content.size() <= kBlockHeaderSize) return false;
  const uint8_t* b = content.buffer();
  uint32_t stored = uint32_t(b[1]) | uint32_t(b[2]) << 8 | uint32_t(b[3]) << 16 |
                    uint32_t(b[4]) << 24;
  return b[0] <= 1 && int64_t(stored) + kBlockHeaderSize == content.size();
}

// Sounds are stored bare: the engine maps a package entry as it is stored,
// and a sound is streamed from its mapping.
bool storedBare(const std::string& extension) { return extension == ".ogg"; }

// Writes one file's bytes as a compressed block when that saves space and
// the kind may be compressed, else bare (or as a stored block when bare
// bytes would be misread).
int32_t writeFileBytes(DataStream& package, MemoryStream& content, bool mayCompress) {
  if (mayCompress && content.size() > kBlockHeaderSize) {
    // The trial runs on a copy because compress() changes the stream it is called on, and
    // `content` is still needed whole. The header counts against the saving, so a file that would
    // only break even is not compressed.
    MemoryStream trial(content.size());
    if (content.size() > 0) std::memcpy(trial.buffer(), content.buffer(), size_t(content.size()));
    if (trial.compress(9) && int64_t(trial.size()) + kBlockHeaderSize < content.size()) {
      return content.writeBlock(package, true, 9);
    }
  }
  // What is returned on each path becomes the entry's size in write(), and a negative value its
  // failure.
  if (!looksLikeBlock(content)) return content.writeBlock(package, false, 0);
  // A stored block: flag 0, then the same length twice.
  const uint32_t size = uint32_t(content.size());
  FieldWriter w(package);
  w.u8(0).u32(size).u32(size).bytes(content.buffer(), content.size());
  return w.result();
}

// Null stands for any failure to open, size or read; an empty file gives an empty stream instead.
std::unique_ptr<MemoryStream> readWholeFile(const std::string& path) {
  std::unique_ptr<WinFileStream> file = WinFileStream::openFileForRead(path);
  if (!file || file->size() < 0) return nullptr;
  auto content = std::make_unique<MemoryStream>(file->size());
  if (content->size() != file->size()) return nullptr;
  if (content->size() > 0 && file->readExact(content->buffer(), content->size()) < 0) {
    return nullptr;
  }
  return content;
}

// Offsets are u32 and streams count in i32: a package stays below 2 GiB.
constexpr int64_t kMaxPackageBytes = INT32_MAX - 0xFFFF;

// Runs one build. The first failure ends it, and packages finished before that stay on disk.
class Packer {
 public:
  Packer(const RespackOptions& options, std::ostream& out, std::ostream& err)
      : m_options(options), m_out(out), m_err(err) {}

  bool run() {
    std::string sourceRoot = platform::toEnginePath(m_options.sourceRoot);
    std::string outputRoot = platform::toEnginePath(m_options.outputRoot);
    if (!isFolder(sourceRoot)) return fail("source root [" + m_options.sourceRoot + "] is not a folder");
    // Each entry keeps the set number in a single byte.
    if (m_options.set < 0 || m_options.set > 255) return fail("set number must lie in 0..255");
    ResourceRules rules(RULES_MAIN);
    if (!rules.load(false)) return fail("can't read the built-in resource rules");
    rules.filter();
    // The extra kinds join after filter() has run, so it does not see them.
    if (!m_options.extraKinds.empty() && !addExtraKinds(rules)) return false;
    // With this suffix "/art.dat#" becomes "/art.dat" for set 0 and "/art.dat2" for set 2.
    std::string suffix = m_options.set == 0 ? std::string() : std::to_string(m_options.set);
    int written = 0;
    // The position `g` is stored in the entries as the package number, so a package that is
    // skipped still uses up its number.
    for (size_t g = 0; g < rules.packages().size(); ++g) {
      const RulePackage& rulePackage = rules.packages()[g];
      PackageBuild build;
      bool anyFolder = false;
      for (const ResourceRule& rule : rulePackage.rules) {
        std::string folder = joinPath(
            sourceRoot, expandPlaceholders(rule.folder, suffix, m_options.language));
        // A missing folder is no error. A folder that exists but holds no matching file still
        // counts, and its package is written with an empty section.
        if (!isFolder(folder)) continue;
        anyFolder = true;
        if (!collect(build, rule, folder)) return false;
      }
      if (!anyFolder) continue;
      std::string name = expandPlaceholders(rulePackage.name, suffix, m_options.language);
      if (!write(build, joinPath(outputRoot, name), uint8_t(g))) return false;
      ++written;
    }
    if (written == 0) m_out << "respack: no source folder of the rules exists; nothing written\n";
    return true;
  }

 private:
  bool fail(const std::string& text) {
    m_err << "respack: " << text << "\n";
    return false;
  }

  // The listed kinds join the rules of their packages, after the built-in
  // ones, so their sections follow the built-in sections.
  bool addExtraKinds(ResourceRules& rules) {
    std::vector<ExtraKind> extra;
    if (!readExtraKinds(m_options.extraKinds, rules.packages(), extra, m_err)) return false;
    for (const ExtraKind& kind : extra) {
      for (RulePackage& p : rules.packages()) {
        if (p.name == kind.package) p.rules.push_back(kind.rule);
      }
    }
    return true;
  }

  // A file time (100 ns units since 1601) held to the latest time allowed.
  uint64_t entryTime(uint64_t time) const {
    if (!m_options.clampTimes) return time;
    constexpr uint64_t kUnixEpochInFileTime = 11644473600ull * 10000000ull;
    // The command line's limit of 100000000000 seconds keeps this within 64 bits: 10^18 plus about
    // 1.16 * 10^17.
    const uint64_t latest = kUnixEpochInFileTime + m_options.latestTime * 10000000ull;
    return time < latest ? time : latest;
  }

  bool collect(PackageBuild& build, const ResourceRule& rule, const std::string& folder) {
    if (rule.key.size() > kSectionTextMax || rule.prefix.size() > kSectionTextMax) {
      return fail("rule key or prefix [" + rule.key + "] longer than 127 characters");
    }
    SectionBuild& section = build.section(rule);
    // The callback returns nothing and so can't stop the walk. A failure is remembered here, later
    // files don't reset it, and it is acted on after the walk.
    bool ok = true;
    RuleFolder walk{rule.sourceExtension, rule.prefix, rule.parentLevels, rule.startDepth};
    bool walked = walkRuleFolder(folder, walk, [&](const FoundResourceFile& found) {
      std::string path = joinPath(found.folder, found.diskName);
      if (found.name.size() > kEntryNameMax) {
        ok = fail("resource name [" + found.name + "] of [" + platform::toHostPath(path) +
                  "] longer than 63 characters");
        return;
      }
      if (found.folder.size() > kFolderTextMax) {
        ok = fail("folder [" + platform::toHostPath(found.folder) + "] longer than 1023 characters");
        return;
      }
      // A name already taken is reported but doesn't fail the build: the file found first is kept.
      auto known = section.byName.find(found.name);
      if (known != section.byName.end()) {
        m_err << "respack: duplicate name [" << found.name << section.section.extension
              << "]: [" << platform::toHostPath(path) << "] left out, first used at ["
              << platform::toHostPath(section.files[known->second].path) << "]\n";
        return;
      }
      section.byName[found.name] = section.files.size();
      SourceFile file;
      file.path = path;
      file.entry.name = found.name;
      // The index may wrap here while the walk goes on, but the folder count is checked below,
      // before anything is written.
      file.entry.folderIndex = uint16_t(build.folderIndex(found.folder));
      file.entry.parentLevels = rule.parentLevels;
      file.entry.time = entryTime(found.time);
      section.files.push_back(file);
    });
    if (!walked) return fail("can't read the folder [" + platform::toHostPath(folder) + "]");
    if (!ok) return false;
    // Counts the whole section, with the files that earlier rules of the same key put there.
    if (section.files.size() > kMaxGroupEntries) {
      return fail("group [" + section.section.key + "] holds more than 99999 files");
    }
    if (build.folders.size() > 0xFFFF) return fail("more than 65535 source folders");
    return true;
  }

  bool write(PackageBuild& build, const std::string& path, uint8_t packageIndex) {
    if (build.sections.size() > kMaxStoreGroups) return fail("more than 150 groups in a package");
    createFoldersForFile(path);
    std::unique_ptr<WinFileStream> file = WinFileStream::openFileForWrite(path);
    if (!file) return fail("can't write the package [" + platform::toHostPath(path) + "]");
    PackageIndex index;
    index.folders = build.folders;
    size_t count = 0;
    for (SectionBuild& s : build.sections) {
      // Sorting by name makes the order of bytes and entries independent of the order in which the
      // folders were read.
      std::sort(s.files.begin(), s.files.end(), [](const SourceFile& a, const SourceFile& b) {
        return a.entry.name < b.entry.name;
      });
      for (SourceFile& f : s.files) {
        std::unique_ptr<MemoryStream> content = readWholeFile(f.path);
        if (!content) return fail("can't read [" + platform::toHostPath(f.path) + "]");
        int64_t offset = file->tell();
        // The stored size is not known yet, so the uncompressed one is counted, even if
        // compression would have made the file fit. The 0xFFFF bytes kept free below INT32_MAX
        // leave room for a block header.
        if (offset + content->size() > kMaxPackageBytes) {
          return fail("package [" + platform::toHostPath(path) + "] would reach 2 GiB");
        }
        int32_t n = writeFileBytes(*file, *content, !storedBare(s.section.extension));
        if (n < 0) {
          return fail("can't write [" + platform::toHostPath(path) + "]");
        }
        f.entry.packageIndex = packageIndex;
        f.entry.setNumber = uint8_t(m_options.set);
        f.entry.offset = uint32_t(offset);
        f.entry.size = uint32_t(n);
        s.section.entries.push_back(f.entry);
        ++count;
      }
      // The section is copied, so this has to follow the loop that fills its entries.
      index.sections.push_back(s.section);
    }
    if (writePackageIndex(*file, index) < 0) {
      return fail("can't write the index of [" + platform::toHostPath(path) + "]");
    }
    m_out << "respack: " << platform::toHostPath(path) << ": " << count << " files in "
          << index.sections.size() << " groups\n";
    return true;
  }

  const RespackOptions& m_options;
  std::ostream& m_out;
  std::ostream& m_err;
};

void usage(std::ostream& err) {
  err << "usage: respack build SOURCE_ROOT OUTPUT_ROOT [--lang LANG] [--set N]\n"
         "                     [--extra-kinds LIST] [--latest-time SECONDS]\n"
         "       respack list PACKAGE\n";
}

}  // namespace

bool buildPackages(const RespackOptions& options, std::ostream& out, std::ostream& err) {
  return Packer(options, out, err).run();
}

bool listPackage(const std::string& hostPath, std::ostream& out, std::ostream& err) {
  std::string path = platform::toEnginePath(hostPath);
  std::unique_ptr<WinFileStream> file = WinFileStream::openFileForRead(path);
  if (!file) {
    err << "respack: can't open [" << hostPath << "]\n";
    return false;
  }
  Package package;
  package.path = path;
  MemoryStream header;
  std::vector<PackageSection> sections;
  // Stands when readIndex() fails, as that call is given no text to fill. It must run first: it
  // supplies the header and section count that readIndexSections() works on.
  std::string error = "unreadable index";
  if (package.readIndex(header, *file) < 0 ||
      readIndexSections(header, package.sectionCount, sections, error) < 0) {
    err << "respack: [" << hostPath << "] is not a valid package: " << error << "\n";
    return false;
  }
  out << "package " << hostPath << ": " << package.fileSize << " bytes, index at "
      << package.indexOffset << ", " << sections.size() << " sections, "
      << package.folders.size() << " folders\n";
  for (size_t i = 0; i < package.folders.size(); ++i) {
    out << "folder " << i << ": " << platform::ansiToUtf8(package.folders[i]) << "\n";
  }
  for (const PackageSection& s : sections) {
    out << "section " << s.key << " (extension " << s.extension << ", group " << s.groupName
        << ", prefix " << s.prefix << "): " << s.entries.size() << " entries\n";
    for (const PackageIndexEntry& e : s.entries) {
      out << "  " << e.name << " offset " << e.offset << " size " << e.size << " folder "
          << e.folderIndex << " package " << int(e.packageIndex) << " set " << int(e.setNumber)
          << "\n";
    }
  }
  return true;
}

int respackMain(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  // The program name is dropped only when there is one; argc may be 0.
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (args.size() == 2 && args[0] == "list") return listPackage(args[1], out, err) ? 0 : 1;
  if (args.size() >= 3 && args[0] == "build") {
    RespackOptions options;
    options.sourceRoot = args[1];
    options.outputRoot = args[2];
    for (size_t i = 3; i < args.size(); i += 2) {
      if (i + 1 >= args.size()) {
        usage(err);
        return 2;
      }
      if (args[i] == "--lang") {
        options.language = args[i + 1];
      } else if (args[i] == "--extra-kinds") {
        options.extraKinds = args[i + 1];
      } else if (args[i] == "--set") {
        char* end = nullptr;
        long set = std::strtol(args[i + 1].c_str(), &end, 10);
        // "12x" stops at the "x" and is refused; a number too large for a long is clamped by
        // strtol and fails the range test.
        if (!end || *end || set < 0 || set > 255) {
          err << "respack: --set takes a number from 0 to 255\n";
          return 2;
        }
        options.set = int(set);
      } else if (args[i] == "--latest-time") {
        char* end = nullptr;
        const unsigned long long seconds = std::strtoull(args[i + 1].c_str(), &end, 10);
        // strtoull would wrap "-5" to a huge number and read an empty text as 0, so both are
        // tested for.
        if (!end || *end || args[i + 1].empty() || args[i + 1][0] == '-' ||
            seconds > 100000000000ull) {
          err << "respack: --latest-time takes the seconds since 1970\n";
          return 2;
        }
        // A flag of its own, because 0 is a valid latest time.
        options.clampTimes = true;
        options.latestTime = seconds;
      } else {
        usage(err);
        return 2;
      }
    }
    return buildPackages(options, out, err) ? 0 : 1;
  }
  usage(err);
  return 2;
}
