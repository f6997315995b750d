// Requests, loading, built-ins and compiling of the light-set library.
#include "geometry/light_set_library.h"

#include <algorithm>
#include <cstring>

#include "core/log.h"
#include "core/memory_stream.h"
#include "core/win_file_stream.h"
#include "files/file_database.h"
#include "render/video_system.h"

namespace {

// At the minimum details setting the device draws with fixed-function
// passes, which have their own light sets.
bool fixedFunctionSets() { return g_video && g_video->profile().details == 0; }

// Each argument becomes a grey, the same level in r, g and b of its term, in the record order of
// `LightSetTerms`. The call with 1, 0, 1, 0, 0, 1 below thus gives white global, ambient and env
// terms and black main, diffuse and specular ones.
void setTerms(LightSetTerms& t, float global, float main, float ambient, float diffuse,
              float specular, float env) {
  t.global = LightSetColour{global, global, global};
  t.main = LightSetColour{main, main, main};
  t.ambient = LightSetColour{ambient, ambient, ambient};
  t.diffuse = LightSetColour{diffuse, diffuse, diffuse};
  t.specular = LightSetColour{specular, specular, specular};
  t.env = LightSetColour{env, env, env};
}

}  // namespace

// Set by the application while it holds the library; the models below it
// look their sets up through it.
LightSetLibrary* g_lightSets = nullptr;

LightSetLibrary::~LightSetLibrary() = default;

// Refuses with a negative result, since `request` is the way in for a single set.
int32_t LightSetLibrary::readItem(MemoryStream&, const char*, int) {
  logError("This resource (LSL) loaded at request base only");
  return -1;
}

// Destroys the records themselves, so every pointer that `request` handed out before is invalid
// afterwards.
void LightSetLibrary::releaseAll() { m_sets.clear(); }

// Binary search by `strcmp`, so the order is by bytes and case counts. It relies on `m_sets` being
// sorted and returns the size of the list when every held name is smaller; callers check that
// before they index.
size_t LightSetLibrary::lowerBound(const char* name) const {
  auto it = std::lower_bound(m_sets.begin(), m_sets.end(), name,
                             [](const std::unique_ptr<LightSet>& set, const char* wanted) {
                               return std::strcmp(set->name, wanted) < 0;
                             });
  return size_t(it - m_sets.begin());
}

// The position and the raw pointer are taken before the move, which leaves `record` empty. Later
// insertions shift only the owning pointers, so the returned address stays good until
// `releaseAll`. Duplicates are not looked for here.
LightSet* LightSetLibrary::insertSorted(std::unique_ptr<LightSet> record) {
  size_t at = lowerBound(record->name);
  LightSet* kept = record.get();
  m_sets.insert(m_sets.begin() + std::ptrdiff_t(at), std::move(record));
  return kept;
}

// Answers from the held sets or loads and keeps a new one. A failed load is not remembered, so the
// next request for that name tries the file again. `quiet` silences only the warning for a missing
// file.
LightSet* LightSetLibrary::request(const char* name, bool quiet) {
  if (!name) name = "default";
  if (!*name) {
    logScriptError("Can't request lightset with empty NAME!! []");
    return nullptr;
  }
  // Held names are at most 127 characters, so a longer request looks for
  // its cut form.
  LightSet probe(name);
  size_t at = lowerBound(probe.name);
  if (at < m_sets.size() && std::strcmp(m_sets[at]->name, probe.name) == 0) {
    return m_sets[at].get();
  }
  auto record = std::make_unique<LightSet>(name);
  if (!load(*record, name, quiet)) return nullptr;
  return insertSorted(std::move(record));
}

bool LightSetLibrary::load(LightSet& record, const char* name, bool quiet) {
  std::string fileName = name;
  // The suffix goes on the file name only; the record keeps the requested name, so later lookups
  // match. The limit below counts the suffix too: a 123-character name plus "-ffp" just fits in
  // 127.
  if (fixedFunctionSets()) fileName += "-ffp";
  if (fileName.size() > 127) fileName.resize(127);

  MemoryStream content;
  if (!g_fileDatabase || !g_fileDatabase->loadResource(content, ".ls", fileName.c_str(), "")) {
    if (!quiet) {
      logWarning("Cannot find lightset with name [%s]. Created default lightset with used name",
                 fileName.c_str());
    }
    return false;
  }
  // The file holds one block, compressed or raw, around the record.
  content.seekTo(0);
  MemoryStream block;
  // Anything but the full 304 bytes counts as a failure, and `request` then drops the half-filled
  // record.
  if (!FileDatabase::readBlock(block, content, true) || !block.seekTo(0) ||
      record.read(block) != LightSet::kRecordSize) {
    return logError("Invalid data format in [%s]", fileName.c_str());
  }
  // The flag and the name are set after the read because the record in the file carries both
  // fields and overwrites them. The list is sorted by the requested name, whatever name the file
  // stored.
  record.flags |= LightSet::kLoadedFromFile;
  record.setName(name);
  return true;
}

bool LightSetLibrary::exists(const char* name) const {
  return g_fileDatabase && name && g_fileDatabase->findFile(".ls", name, "") != 0;
}

bool LightSetLibrary::afterLoad() {
  createBuiltins();
  return true;
}

// Starts from an empty list. A name that has a file is left for `request` to load; the others are
// made in memory. The names are not listed in sorted order, so each goes through `insertSorted`.
void LightSetLibrary::createBuiltins() {
  releaseAll();
  for (const char* name : {"selection_default", "default", "lsdefaultsprite"}) {
    if (exists(name)) continue;
    auto record = std::make_unique<LightSet>(name);
    // The sprite set alone gets its own terms; the other two keep the values of a new record.
    if (std::strcmp(name, "lsdefaultsprite") == 0) {
      setTerms(record->exterior, 1, 0, 1, 0, 0, 1);
      setTerms(record->interior, 1, 0, 1, 0, 0, 1);
    }
    insertSorted(std::move(record));
  }
}

// An empty file is a success with empty text.
bool LightSetLibrary::readSourceText(const char* source, std::string& text) {
  std::unique_ptr<WinFileStream> file = WinFileStream::openFileForRead(source ? source : "");
  if (!file) return logError("Cannot open lightset source file [%s]", source ? source : "");
  const int32_t size = file->size();
  // The string gets its full length first because the read writes straight into its buffer.
  text.assign(size_t(std::max(size, 0)), '\0');
  if (size > 0 && file->readExact(&text[0], size) != size) {
    return logError("Cannot open lightset source file [%s]", source);
  }
  return true;
}

// The record is written to memory first, and the file database then gets the finished bytes with
// the destination. The stream stays the caller's; `label` serves the log only.
bool LightSetLibrary::saveRecord(const LightSet& record, DataStream* destination,
                                 const char* label) {
  MemoryStream bytes;
  record.write(bytes);
  if (!g_fileDatabase || !g_fileDatabase->refuseStreamSave(bytes, destination, 1)) {
    return logError("Failed while write to file [%s]", label);
  }
  logSystem("Compiled lightset [%s]", record.name);
  return true;
}

// The source is read before the destination is opened, so an unreadable source leaves the
// destination untouched. Keys missing from the text keep the new-record values.
bool LightSetLibrary::compile(const char* source, const char* destination, const char* name) {
  std::string text;
  if (!readSourceText(source, text)) return false;
  LightSet record(name);
  record.parseSource(text);
  const char* label = destination ? destination : "";
  std::unique_ptr<WinFileStream> file = WinFileStream::openFileForWrite(label);
  if (!file) return logError("Can't open lightset destination file [%s]", label);
  return saveRecord(record, file.get(), label);
}

bool LightSetLibrary::compileSource(const char* source, DataStream& destination,
                                    const char* name) {
  std::string text;
  if (!readSourceText(source, text)) return false;
  LightSet record(name);
  record.parseSource(text);
  const std::string label = std::string(name ? name : "") + ".ls";
  return saveRecord(record, &destination, label.c_str());
}
