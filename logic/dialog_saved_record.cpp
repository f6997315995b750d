// The dialog's saved record: the phrase number, the flags word, the alias
// table, the speakers, the six handler names and the label; a refused record
// logs one line naming the field.
#include <string>
#include <vector>

#include "core/field_io.h"
#include "core/log.h"
#include "logic/dialog.h"
#include "logic/dialog_package.h"

namespace {

// A saved name: a u16 length and its bytes; the field is a character
// array, so the name ends at its first zero, and a longer name than the
// field holds is cut (its rest skipped).
void readDialogSavedName(FieldReader& r, std::string& out) {
  if (!r.text16(out)) return;
  const size_t zero = out.find('\0');
  if (zero != std::string::npos) out.resize(zero);
  if (out.size() > kDialogNameMax) out.resize(kDialogNameMax);
}

}  // namespace

int32_t Dialog::write(DataStream& stream) {
  FieldWriter w(stream);
  w.i32(phrase).u32(flags).u32(uint32_t(aliases.items.size()));
  for (const DialogAlias& record : aliases.items) {
    w.text16(record.alias).text16(record.object).text16(record.lookTarget);
    w.u32(record.handle.value()).u32(record.lookMode);
  }
  w.u32(speaker.value()).u32(previousSpeaker.value());
  for (const std::string& function : m_handlers) w.text32(function);
  // The label, so that a restored dialog plays on and is found by name.
  w.text8(m_label);
  return w.result();
}

int32_t Dialog::read(DataStream& stream) {
  static const char* const kHandlerFields[kEventCount] = {
      "onStarted handler",        "onFinished handler",          "onPhraseStarted handler",
      "onPhraseFinished handler", "onSubtitleStarted handler", "onSubtitleFinished handler",
  };
  FieldReader r(stream);
  // What is read next, and the alias it belongs to (-1 = none), for the one
  // line a refused record logs.
  const char* field = "phrase number";
  int64_t aliasIndex = -1;
  auto next = [&](const char* name) {
    if (r) field = name;
  };
  // A value read whole but outside its range.
  bool outOfRange = false;
  int64_t badValue = 0;
  auto inRange = [&](bool ok, int64_t value) {
    if (r && !ok) {
      outOfRange = true;
      badValue = value;
      r.fail();
    }
  };
  int32_t savedPhrase = 0;
  uint32_t savedFlags = 0;
  uint32_t count = 0;
  r.i32(savedPhrase);
  inRange(savedPhrase >= kFinished && savedPhrase <= kPhraseMax, savedPhrase);
  next("flags");
  r.u32(savedFlags);
  next("alias count");
  // An alias is at least its three lengths, handle and mode.
  r.count(count, 14);
  std::vector<DialogAlias> records;
  records.reserve(count);
  for (uint32_t i = 0; r && i < count; ++i) {
    aliasIndex = i;
    DialogAlias record;
    next("alias name");
    readDialogSavedName(r, record.alias);
    next("object name");
    readDialogSavedName(r, record.object);
    next("look target");
    readDialogSavedName(r, record.lookTarget);
    uint32_t handle = 0;
    next("object handle");
    r.u32(handle);
    next("look mode");
    r.u32(record.lookMode);
    inRange(record.lookMode <= DialogAlias::kLookTarget, record.lookMode);
    record.handle = ObjectHandle(handle);
    if (r) records.push_back(std::move(record));
  }
  if (r) aliasIndex = -1;
  uint32_t savedSpeaker = 0, savedPrevious = 0;
  next("speaker");
  r.u32(savedSpeaker);
  next("previous speaker");
  r.u32(savedPrevious);
  std::string handlers[kEventCount];
  for (int i = 0; i < kEventCount; ++i) {
    next(kHandlerFields[i]);
    r.text32(handlers[i], kHandlerMax);
  }
  std::string label;
  next("label");
  r.text8(label, kDialogNameMax);
  if (!r) {
    std::string where = field;
    if (aliasIndex >= 0) where = "alias " + std::to_string(aliasIndex) + ", " + where;
    if (outOfRange) where += " [" + std::to_string(badValue) + "] out of range";
    logError("Can't load dialog [%s] from the saved game: %s", m_name.c_str(), where.c_str());
    return r.result();
  }
  phrase = savedPhrase;
  // The scene pushes its dialogs after loading: a saved pushed mark would
  // keep this one out of its resource's list.
  flags = savedFlags & ~kPushed;
  // The saved table is sorted; a damaged one is sorted again and keeps its
  // first record of each name.
  aliases.assign(std::move(records));
  speaker = ObjectHandle(savedSpeaker);
  previousSpeaker = ObjectHandle(savedPrevious);
  for (int i = 0; i < kEventCount; ++i) m_handlers[i] = std::move(handlers[i]);
  setLabel(label.c_str());
  m_player.clear();
  return r.result();
}
