// The compiled quest records read field by field, the call-record writer and
// the bisections over a group's object names and actions.
#include "logic/quest_data.h"

#include <algorithm>
#include <cstring>

#include "core/field_io.h"
#include "core/log.h"

namespace {

// The smallest record of each kind (every text empty, every list empty), for
// checking a count against the bytes that are left.
constexpr int32_t kQuestMinCallBytes = 2 * 5;
constexpr int32_t kQuestMinEventBytes = 1 + 4;
constexpr int32_t kQuestMinLineBytes = 4;
constexpr int32_t kQuestMinCaseBytes = 1 + 4 + 4;
constexpr int32_t kQuestMinActionBytes = 1 + 4;
constexpr int32_t kQuestMinGroupBytes = 4 + 4;
constexpr int32_t kQuestMinRecordBytes = 1 + 4 + 4;

// The fields are character arrays: a stored text ends at its first zero.
void questCutAtZero(std::string& text) {
  const size_t zero = text.find('\0');
  if (zero != std::string::npos) text.resize(zero);
}

FieldReader& questText8(FieldReader& r, std::string& text, size_t maxLength) {
  if (r.text8(text, maxLength)) questCutAtZero(text);
  return r;
}

FieldReader& questText16(FieldReader& r, std::string& text, size_t maxLength = 65535) {
  if (r.text16(text, maxLength)) questCutAtZero(text);
  return r;
}

// Byte-wise order, a shorter name before its extensions (std::string's own
// order compares unsigned bytes).
template <typename T, typename Key>
const T* questBisect(const std::vector<T>& list, const std::string& name, Key key) {
  auto at = std::lower_bound(list.begin(), list.end(), name,
                             [&](const T& item, const std::string& n) { return key(item) < n; });
  return at != list.end() && key(*at) == name ? &*at : nullptr;
}

}  // namespace

int32_t QuestCall::read(DataStream& stream, const char** field) {
  static const char* const kArgumentFields[3] = {"call argument 1", "call argument 2",
                                                 "call argument 3"};
  FieldReader r(stream);
  auto next = [&](const char* name) {
    if (field && r) *field = name;
  };
  next("call function");
  questText16(r, function, kQuestShortNameMax);
  next("call module");
  questText16(r, module, kQuestLongNameMax);
  for (int i = 0; i < 3; ++i) {
    next(kArgumentFields[i]);
    questText16(r, args[i]);
  }
  return r.result();
}

int32_t writeQuestCall(const QuestCall& call, DataStream& stream) {
  // The reader refuses longer names, so they are not written either.
  if (call.function.size() > kQuestShortNameMax || call.module.size() > kQuestLongNameMax) {
    logError("Can't write quest call [%.*s]: a name is longer than its field", 63,
             call.function.c_str());
    return -1;
  }
  FieldWriter w(stream);
  w.text16(call.function).text16(call.module);
  for (const std::string& arg : call.args) w.text16(arg);
  return w.result();
}

int32_t QuestEvent::read(DataStream& stream) {
  FieldReader r(stream);
  questText8(r, name, kQuestShortNameMax);
  readCountedRecords(r, calls, kQuestMinCallBytes);
  return r.result();
}

int32_t QuestCase::read(DataStream& stream) {
  FieldReader r(stream);
  questText8(r, name, kQuestShortNameMax);
  std::vector<std::vector<QuestCall>> list;
  readCountedList(r, list, kQuestMinLineBytes,
                  [](FieldReader& reader, std::vector<QuestCall>& line) {
                    readCountedRecords(reader, line, kQuestMinCallBytes);
                  });
  readCountedRecords(r, calls, kQuestMinCallBytes);
  if (r) lines.swap(list);
  return r.result();
}

int32_t QuestAction::read(DataStream& stream) {
  FieldReader r(stream);
  questText8(r, name, kQuestShortNameMax);
  readCountedRecords(r, cases, kQuestMinCaseBytes);
  return r.result();
}

int32_t QuestActionGroup::read(DataStream& stream) {
  FieldReader r(stream);
  std::vector<std::string> names;
  readCountedList(r, names, kQuestObjectNameBlock, [](FieldReader& reader, std::string& name) {
    char block[kQuestObjectNameBlock];
    if (!reader.bytes(block, kQuestObjectNameBlock)) return;
    // The name ends within its block: without a zero it is cut at 127.
    const void* zero = std::memchr(block, 0, kQuestLongNameMax);
    name.assign(block, zero ? static_cast<const char*>(zero) - block : kQuestLongNameMax);
  });
  readCountedRecords(r, actions, kQuestMinActionBytes);
  if (r) objects.swap(names);
  return r.result();
}

bool QuestActionGroup::hasObject(const std::string& object) const {
  return questBisect(objects, object, [](const std::string& s) -> const std::string& {
           return s;
         }) != nullptr;
}

const QuestAction* QuestActionGroup::findAction(const std::string& name) const {
  return questBisect(actions, name, [](const QuestAction& a) -> const std::string& {
    return a.name;
  });
}

int32_t QuestRecord::read(DataStream& stream) {
  FieldReader r(stream);
  questText8(r, name, kQuestLongNameMax);
  readCountedRecords(r, events, kQuestMinEventBytes);
  readCountedRecords(r, groups, kQuestMinGroupBytes);
  return r.result();
}

int32_t QuestPackage::read(DataStream& stream) {
  quests.clear();
  FieldReader r(stream);
  readCountedRecords(r, quests, kQuestMinRecordBytes);
  return r.result();
}
