// The compiled dialog file: reading and writing its records field by field,
// the label lookup, the XML dump and the loading of a dialog resource.
#include "logic/dialog_package.h"

#include <cstring>
#include <memory>

#include "core/field_io.h"
#include "core/log.h"
#include "core/xml_writer.h"

namespace {

// The smallest record of each kind, for checking a count against the bytes
// that are left: every text empty.
constexpr int32_t kDialogMinCommandBytes = 4 + 2 + 4 + 2;
// Id length, delay and two command counts make 13 bytes.
constexpr int32_t kDialogMinPhraseBytes = 1 + 4 + 4 + 4;
// Phrase count and id length make 5 bytes, so a file with 10 bytes left can hold at most two more
// labels.
constexpr int32_t kDialogMinLabelBytes = 4 + 1;

// Indexed by the command kind, so the order must follow DialogCommandKind. Done (15) lies outside
// the table and has no name.
const char* const kDialogKindNames[kDialogCommandKindCount] = {
    "-- invalid command --", "camera", "voice", "anim",  "face", "teleport", "hide",
    "show",                  "script", "look",  "sound", "play", "stop",     "reset",
};

// A text is stored up to its first zero byte.
std::string_view dialogStoredText(const std::string& text) {
  // A five-byte string with a zero as its third byte is stored as two bytes. The view points into
  // `text`, which must outlive it.
  return std::string_view(text.c_str(), std::strlen(text.c_str()));
}

// Ids and object names fit the engine's 128-byte name fields; a longer one
// is refused rather than written into a file the reader would reject.
bool dialogNameFits(std::string_view name, const char* what) {
  // 127 bytes pass and 128 are refused. The message prints just the first 32 bytes, which a
  // refused name is certain to have.
  if (name.size() <= kDialogNameMax) return true;
  return logError("Can't write dialog %s [%.*s...]: %u bytes, at most %u", what, 32, name.data(),
                  unsigned(name.size()), unsigned(kDialogNameMax));
}

// The count goes out before the records, so a command that fails leaves a list shorter than its
// count in the stream; the failure has to reach the caller through the writer.
void writeDialogCommands(FieldWriter& w, const std::vector<DialogCommand>& commands) {
  w.u32(uint32_t(commands.size()));
  for (const DialogCommand& command : commands) {
    if (!w.add(command.write(w.stream()))) return;
  }
}

void dumpDialogCommands(XmlNode& parent, const char* name,
                        const std::vector<DialogCommand>& commands) {
  XmlNode* list = parent.addChild(name);
  for (const DialogCommand& command : commands) {
    XmlNode* cmd = list->addChild("cmd");
    const char* kindName = dialogCommandKindName(command.kind);
    // Kinds without a name, such as a command already Done, are dumped with an empty name.
    cmd->setAttribute("name", "%s", kindName ? kindName : "");
    cmd->setAttribute("delay", "%f", double(command.delay));
    cmd->setAttribute("object", "%s", command.object.c_str());
    cmd->setText("%s", command.text.c_str());
  }
}

}  // namespace

const char* dialogCommandKindName(uint32_t kind) {
  return kind < kDialogCommandKindCount ? kDialogKindNames[kind] : nullptr;
}

// The kind is taken as it stands: an unknown number loads without complaint and fails only when
// executeCommand() reaches it. The field order must match write().
int32_t DialogCommand::read(DataStream& stream) {
  FieldReader r(stream);
  r.f32(delay).text16(object, kDialogNameMax).u32(kind).text16(text);
  return r.result();
}

// All checks come before the first field is written, so a refused command puts none of its own
// bytes into the stream.
int32_t DialogCommand::write(DataStream& stream) const {
  if (kind == DialogCommand_Invalid) {
    logError("Can't write invalid dialog command");
    return -1;
  }
  const std::string_view storedObject = dialogStoredText(object);
  if (!dialogNameFits(storedObject, "command object")) return -1;
  const std::string_view storedText = dialogStoredText(text);
  // The text's length is stored in 16 bits, so 65535 bytes is the most the file can express.
  if (storedText.size() > 0xFFFF) {
    logError("Can't write dialog command text: %u bytes, at most 65535",
             unsigned(storedText.size()));
    return -1;
  }
  FieldWriter w(stream);
  w.f32(delay).text16(storedObject).u32(kind).text16(storedText);
  return w.result();
}

int32_t DialogPhrase::read(DataStream& stream) {
  FieldReader r(stream);
  r.text8(id, kDialogNameMax).f32(delay);
  // Two lists of the same record follow each other, first the commands and then the skip program;
  // write() must keep that order, as nothing in the file tells them apart.
  readCountedRecords(r, commands, kDialogMinCommandBytes);
  readCountedRecords(r, skip, kDialogMinCommandBytes);
  return r.result();
}

int32_t DialogPhrase::write(DataStream& stream) const {
  const std::string_view storedId = dialogStoredText(id);
  if (!dialogNameFits(storedId, "phrase id")) return -1;
  FieldWriter w(stream);
  w.text8(storedId).f32(delay);
  writeDialogCommands(w, commands);
  writeDialogCommands(w, skip);
  return w.result();
}

int32_t DialogLabel::read(DataStream& stream) {
  FieldReader r(stream);
  // The phrases are read into a local list and swapped in only after the id has been read too, so
  // a failed read leaves the label's former phrases in place.
  std::vector<DialogPhrase> list;
  // The id comes after the phrases.
  if (!readCountedRecords(r, list, kDialogMinPhraseBytes).text8(id, kDialogNameMax)) {
    return r.result();
  }
  phrases.swap(list);
  return r.result();
}

int32_t DialogLabel::write(DataStream& stream) const {
  const std::string_view storedId = dialogStoredText(id);
  if (!dialogNameFits(storedId, "label id")) return -1;
  FieldWriter w(stream);
  w.u32(uint32_t(phrases.size()));
  for (const DialogPhrase& phrase : phrases) {
    // Each phrase writes to the same stream through a writer of its own; add() brings its result
    // into this one, and a failure ends the label before its id is written.
    if (!w.add(phrase.write(stream))) return w.result();
  }
  w.text8(storedId);
  return w.result();
}

int32_t DialogPackage::read(DataStream& stream) {
  // The old labels go first, so pointers from an earlier findLabel() are invalid after this call,
  // even when the read fails.
  labels.clear();
  FieldReader r(stream);
  readCountedList(r, labels, kDialogMinLabelBytes, [](FieldReader& reader, DialogLabel& label) {
    // The label whose read fails is reported.
    if (!reader.add(label.read(reader.stream()))) logError("Can't read dialog DATA");
  });
  return r.result();
}

int32_t DialogPackage::write(DataStream& stream) const {
  FieldWriter w(stream);
  w.u32(uint32_t(labels.size()));
  for (const DialogLabel& label : labels) {
    // The loop stops at the first label that fails, and what was written before it stays in the
    // stream.
    if (!w.add(label.write(stream))) break;
  }
  return w.result();
}

void DialogPackage::writeXml(XmlNode& parent) const {
  XmlNode* package = parent.addChild("package");
  for (const DialogLabel& label : labels) {
    XmlNode* labelNode = package->addChild("label");
    labelNode->setAttribute("id", "%s", label.id.c_str());
    for (const DialogPhrase& phrase : label.phrases) {
      XmlNode* phraseNode = labelNode->addChild("phrase");
      phraseNode->setAttribute("id", "%s", phrase.id.c_str());
      phraseNode->setAttribute("delay", "%f", double(phrase.delay));
      dumpDialogCommands(*phraseNode, "commands", phrase.commands);
      dumpDialogCommands(*phraseNode, "skip", phrase.skip);
    }
  }
}

// The result points into `labels` and lives only as long as that list is unchanged. The comparison
// is case-sensitive, and a null id finds nothing.
const DialogLabel* DialogPackage::findLabel(const char* id) const {
  if (!id) return nullptr;
  const size_t length = std::strlen(id);
  // Bytes compared unsigned, a shorter id before its extensions.
  auto compare = [&](const std::string& stored) {
    const size_t common = stored.size() < length ? stored.size() : length;
    const int c = std::memcmp(stored.data(), id, common);
    if (c != 0) return c;
    // When the common bytes are equal the length decides: stored "ab" against "abc" gives -1, so
    // the search goes on to the right.
    return stored.size() < length ? -1 : (stored.size() > length ? 1 : 0);
  };
  size_t low = 0;
  size_t high = labels.size();
  // The label lies in [low, high) if it exists. Looking for "d" among "a" to "e": middle 2 is "c",
  // so low becomes 3; middle 4 is "e", so high becomes 4; middle 3 is the match. If ids are
  // repeated, whichever is met first is returned.
  while (low < high) {
    const size_t middle = low + (high - low) / 2;
    const int c = compare(labels[middle].id);
    if (c == 0) return &labels[middle];
    if (c < 0) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return nullptr;
}

bool writeDialogXml(const DialogPackage& package, const std::string& path) {
  XmlDocument document;
  package.writeXml(*document.addRoot("root"));
  return document.write(true, path, "", "", nullptr);
}

int32_t ZelkDialogData::readHeader(const char* name, DataStream& stream,
                                   ResourceHolder<ZelkDialogData>& holder) {
  return readDialogPackage(name, stream, holder);
}

// The name serves only the error message; the data comes from the stream, which must already stand
// at the start of the package.
int32_t readDialogPackage(const char* name, DataStream& stream,
                          ResourceHolder<ZelkDialogData>& holder) {
  const int32_t result = readHolderResource<ZelkDialogData>(
      holder, [&](ZelkDialogData& data) { return data.package.read(stream); });
  if (result < 0) logError("Can't read dialog [%s]", name ? name : "");
  return result;
}
