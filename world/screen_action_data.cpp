// Screen-actions content: the ".as" fields and the text form. Every count
// and name length comes from a file, so each is checked against the bytes
// left before anything is sized.
#include "world/screen_action_data.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

#include "core/data_stream.h"
#include "core/field_io.h"
#include "core/text_record.h"
#include "core/win_file_stream.h"

namespace {

// Name, order, help point, colour, cells and flags of the smallest layer.
constexpr int32_t kActionLayerMinBytes = 2 + 4 * 3 + 12 + ScreenActionLayer::kWords * 4 + 4;
constexpr int32_t kActionScreenMinBytes = 2 + 4;

// A u16-counted name: at most kMaxName bytes are kept, the rest skipped.
void readActionName(FieldReader& r, std::string& name) {
  uint16_t length = 0;
  r.u16(length);
  if (!r) return;
  r.check(r.remaining() >= int32_t(length));
  if (!r) return;
  std::string text(length, '\0');
  if (length) r.bytes(&text[0], int32_t(length));
  if (!r) return;
  if (text.size() > ScreenActionLayer::kMaxName) text.resize(ScreenActionLayer::kMaxName);
  name.swap(text);
}

void writeActionName(FieldWriter& w, const std::string& name) {
  w.text16(std::string_view(name).substr(0, ScreenActionLayer::kMaxName));
}

bool actionNameLess(const std::string& a, const char* b) { return std::strcmp(a.c_str(), b) < 0; }

template <class T>
int32_t findActionNamed(const std::vector<T>& items, const char* name) {
  if (!name) return -1;
  auto at = std::lower_bound(items.begin(), items.end(), name, [](const T& item, const char* key) {
    return actionNameLess(item.name, key);
  });
  return at != items.end() && at->name == name ? int32_t(at - items.begin()) : -1;
}

template <class T>
bool insertActionNamed(std::vector<T>& items, T item) {
  const char* name = item.name.c_str();
  auto at = std::lower_bound(items.begin(), items.end(), name, [](const T& entry, const char* key) {
    return actionNameLess(entry.name, key);
  });
  if (at != items.end() && at->name == item.name) return false;
  items.insert(at, std::move(item));
  return true;
}

// A name's place in the sort: its first eight bytes as a C string (zero
// after its end), the first in the highest bits, so that comparing keys
// compares those bytes as strcmp does without reaching into the records.
struct ActionNameKey {
  uint64_t prefix;
  uint32_t index;
  bool shortName;  // the name ends within the prefix
};

ActionNameKey actionNameKey(const std::string& name, uint32_t index) {
  const char* text = name.c_str();
  uint64_t prefix = 0;
  bool ended = false;
  for (int i = 0; i < 8; ++i) {
    if (!ended && text[i] == 0) ended = true;
    prefix = (prefix << 8) | (ended ? 0u : uint8_t(text[i]));
  }
  return {prefix, index, ended};
}

// Records in the order they were read become the list that inserting them
// one by one (insertActionNamed) into an empty list makes, in n log n
// rather than n^2 moves. Names that compare equal as C strings (equal up
// to an embedded zero) form one run of the list; each insert goes to the
// front of its run unless the run's front has the very same name, and is
// then dropped. So a run holds, last first, the records that differ from
// the one accepted before them; plain names keep the first of a repeat.
template <class T>
void sortActionNamed(std::vector<T>& items) {
  if (items.size() < 2) return;
  std::vector<ActionNameKey> order;
  order.reserve(items.size());
  for (size_t i = 0; i < items.size(); ++i) {
    order.push_back(actionNameKey(items[i].name, uint32_t(i)));
  }
  // Negative, zero or positive as strcmp of the two names.
  auto compare = [&items](const ActionNameKey& a, const ActionNameKey& b) {
    if (a.prefix != b.prefix) return a.prefix < b.prefix ? -1 : 1;
    if (a.shortName) return 0;  // both end at the same place
    return std::strcmp(items[a.index].name.c_str() + 8, items[b.index].name.c_str() + 8);
  };
  std::stable_sort(order.begin(), order.end(), [&compare](const ActionNameKey& a,
                                                          const ActionNameKey& b) {
    return compare(a, b) < 0;
  });
  // The kept records' old places in their new order, then moved there in
  // place, cycle by cycle; the dropped ones go to the end and are cut.
  std::vector<uint32_t> from;
  from.reserve(items.size());
  std::vector<uint32_t> run;
  for (size_t begin = 0; begin < order.size();) {
    size_t end = begin + 1;
    while (end < order.size() && compare(order[begin], order[end]) == 0) ++end;
    run.clear();
    for (size_t i = begin; i < end; ++i) {
      const uint32_t at = order[i].index;
      if (run.empty() || items[run.back()].name != items[at].name) run.push_back(at);
    }
    from.insert(from.end(), run.rbegin(), run.rend());
    begin = end;
  }
  const size_t kept = from.size();
  // The dropped records follow the kept ones, to be cut.
  std::vector<bool> moved(items.size(), false);
  for (uint32_t at : from) moved[at] = true;
  for (uint32_t i = 0; i < uint32_t(items.size()); ++i) {
    if (!moved[i]) from.push_back(i);
  }
  moved.assign(items.size(), false);
  // Slot i takes the record of slot from[i]: each cycle of the permutation
  // is walked once.
  for (size_t i = 0; i < from.size(); ++i) {
    if (moved[i] || from[i] == i) continue;
    T held = std::move(items[i]);
    size_t at = i;
    while (from[at] != i) {
      items[at] = std::move(items[from[at]]);
      moved[at] = true;
      at = from[at];
    }
    items[at] = std::move(held);
    moved[at] = true;
  }
  items.erase(items.begin() + std::ptrdiff_t(kept), items.end());
}

// A u32 count, then as many records of at least `minBytes` each, kept in
// name order; a record whose name is already there is dropped. The records
// are read first and sorted once.
template <class T>
void readActionList(FieldReader& r, DataStream& stream, int32_t minBytes, std::vector<T>& items) {
  uint32_t count = 0;
  r.count(count, minBytes);
  items.clear();
  for (uint32_t i = 0; i < count && r; ++i) {
    T item;
    r.add(item.read(stream));
    if (r) items.push_back(std::move(item));
  }
  sortActionNamed(items);
}

template <class T>
void writeActionList(FieldWriter& w, DataStream& stream, const std::vector<T>& items) {
  w.u32(uint32_t(items.size()));
  for (const T& item : items) {
    if (!w) break;
    w.add(item.write(stream));
  }
}

// One text record's value; the length read or negative (see readValidData).
// A wrong key is passed over, as the reader reports it, leaving `out` empty.
int32_t readActionField(DataStream& stream, const char* field, const char* alternative,
                        std::string& out, const char* label, bool allowEmpty) {
  char value[2048];
  int32_t consumed = 0;
  const int32_t got = readValidData(stream, field, alternative, &consumed, value,
                                    int32_t(sizeof value), label, allowEmpty);
  out.clear();
  if (got == -3) {
    // The reader went back to where it started; `consumed` counts the text
    // of the lines up to the wrong one, without their breaks.
    std::string line;
    for (int32_t skipped = 0; skipped < consumed && stream.tell() < stream.size();) {
      const int32_t length = readTextLine(stream, line);
      if (length < 0) break;
      skipped += length;
    }
  }
  if (got >= 0) out = value;
  return got;
}

int32_t actionInteger(const std::string& text) {
  return int32_t(std::strtol(text.c_str(), nullptr, 10));
}
float actionReal(const std::string& text) { return std::strtof(text.c_str(), nullptr); }

enum ActionLayerText { ACTION_LAYER_READ, ACTION_LAYER_FAILED, ACTION_SCREEN_ENDS };

ActionLayerText readActionLayerText(DataStream& stream, const char* label,
                                    ScreenActionLayer& layer) {
  std::string value;
  const int32_t grid = readActionField(stream, "grid", "screen", value, label, true);
  if (grid == -4 || grid == -2) return ACTION_SCREEN_ENDS;
  if (grid < 0) return ACTION_LAYER_FAILED;
  layer.name = value.substr(0, ScreenActionLayer::kMaxName);
  int32_t* integers[] = {&layer.order, &layer.helpX, &layer.helpY};
  const char* integerKeys[] = {"order", "help.x", "help.y"};
  for (int i = 0; i < 3; ++i) {
    readActionField(stream, integerKeys[i], nullptr, value, label, false);
    *integers[i] = actionInteger(value);
  }
  const char* colorKeys[] = {"color.r", "color.g", "color.b"};
  for (int i = 0; i < 3; ++i) {
    readActionField(stream, colorKeys[i], nullptr, value, label, false);
    layer.color[i] = actionReal(value);
  }
  readActionField(stream, "flags", nullptr, value, label, false);
  layer.flags = actionInteger(value);
  for (int32_t y = 0; y < ScreenActionLayer::kRows; ++y) {
    char key[16];
    std::snprintf(key, sizeof key, "d%02i", int(y));
    if (readActionField(stream, key, nullptr, value, label, false) < 0) {
      reportLineError(stream, label,
                      "broken screen action image character. Expected data field [%s]", key);
      return ACTION_LAYER_FAILED;
    }
    if (value.size() < size_t(ScreenActionLayer::kColumns)) {
      reportLineError(stream, label,
                      "broken screen action image character. Expected line len "
                      "%i, but found %i",
                      int(ScreenActionLayer::kColumns), int(value.size()));
      continue;
    }
    for (int32_t x = 0; x < ScreenActionLayer::kColumns; ++x) {
      const char c = value[size_t(x)];
      if (c != 'X' && c != '.') {
        reportLineError(stream, label,
                        "broken screen action image character. Expected [X] or "
                        "[.], but found [%02X]",
                        unsigned(uint8_t(c)));
        return ACTION_LAYER_FAILED;
      }
      layer.setCell(x, y, c == 'X');
    }
  }
  return ACTION_LAYER_READ;
}

}  // namespace

bool ScreenActionLayer::cell(int32_t x, int32_t y) const {
  if (x < 0 || x >= kColumns || y < 0 || y >= kRows) return false;
  return (cells[size_t((x / 32) * kRows + y)] >> (x % 32)) & 1u;
}

void ScreenActionLayer::setCell(int32_t x, int32_t y, bool value) {
  if (x < 0 || x >= kColumns || y < 0 || y >= kRows) return;
  uint32_t& word = cells[size_t((x / 32) * kRows + y)];
  const uint32_t bit = 1u << (x % 32);
  word = value ? (word | bit) : (word & ~bit);
}

int32_t ScreenActionLayer::read(DataStream& stream) {
  FieldReader r(stream);
  readActionName(r, name);
  r.i32(order).i32(helpX).i32(helpY).f32(color[0]).f32(color[1]).f32(color[2]);
  for (uint32_t& word : cells) r.u32(word);
  r.i32(flags);
  return r.result();
}

int32_t ScreenActionLayer::write(DataStream& stream) const {
  FieldWriter w(stream);
  writeActionName(w, name);
  w.i32(order).i32(helpX).i32(helpY).f32(color[0]).f32(color[1]).f32(color[2]);
  for (uint32_t word : cells) w.u32(word);
  w.i32(flags);
  return w.result();
}

int32_t ScreenActionScreen::findLayer(const char* wanted) const {
  return findActionNamed(layers, wanted);
}

bool ScreenActionScreen::insertLayer(ScreenActionLayer layer) {
  return insertActionNamed(layers, std::move(layer));
}

int32_t ScreenActionScreen::read(DataStream& stream) {
  FieldReader r(stream);
  readActionName(r, name);
  readActionList(r, stream, kActionLayerMinBytes, layers);
  return r.result();
}

int32_t ScreenActionScreen::write(DataStream& stream) const {
  FieldWriter w(stream);
  writeActionName(w, name);
  writeActionList(w, stream, layers);
  return w.result();
}

int32_t ScreenActionData::findScreen(const char* name) const {
  return findActionNamed(screens, name);
}

bool ScreenActionData::insertScreen(ScreenActionScreen screen) {
  return insertActionNamed(screens, std::move(screen));
}

int32_t ScreenActionData::read(DataStream& stream) {
  FieldReader r(stream);
  readActionList(r, stream, kActionScreenMinBytes, screens);
  if (!r) screens.clear();
  return r.result();
}

int32_t ScreenActionData::write(DataStream& stream) const {
  FieldWriter w(stream);
  writeActionList(w, stream, screens);
  return w.result();
}

int32_t ScreenActionData::readText(DataStream& stream, const char* label) {
  screens.clear();
  // Screens and layers are kept in the order read and sorted once each.
  for (;;) {
    std::string name;
    if (readActionField(stream, "screen", nullptr, name, label, true) < 0) break;
    ScreenActionScreen screen;
    screen.name = name.substr(0, ScreenActionLayer::kMaxName);
    bool screenEnds = false;
    while (!screenEnds) {
      ScreenActionLayer layer;
      switch (readActionLayerText(stream, label, layer)) {
        case ACTION_LAYER_READ:
          screen.layers.push_back(std::move(layer));
          break;
        case ACTION_LAYER_FAILED:
        case ACTION_SCREEN_ENDS:
          screenEnds = true;
          break;
      }
    }
    sortActionNamed(screen.layers);
    screens.push_back(std::move(screen));
  }
  sortActionNamed(screens);
  return 0;
}

namespace {

class SceneActionHeaderReader final : public WorldDataReader<ZelkSceneActionData> {
 public:
  int32_t readHeader(const char* name, DataStream& stream,
                     ResourceHolder<ZelkSceneActionData>& holder) override {
    return readSceneActionData(name, stream, holder);
  }
};

SceneActionHeaderReader g_sceneActionHeaderReader;

}  // namespace

int32_t readSceneActionData(const char* name, DataStream& stream,
                            ResourceHolder<ZelkSceneActionData>& holder) {
  (void)name;
  auto data = std::make_unique<ScreenActionData>();
  const int32_t result = data->read(stream);
  if (result < 0) return result;
  holder.resource = data.release();
  return result;
}

void installSceneActionReader() {
  ZelkSceneActionData::maker() = [] {
    return static_cast<ZelkSceneActionData*>(new ScreenActionData);
  };
  WorldDataReader<ZelkSceneActionData>::installed() = &g_sceneActionHeaderReader;
}

void removeSceneActionReader() {
  WorldDataReader<ZelkSceneActionData>*& installed =
      WorldDataReader<ZelkSceneActionData>::installed();
  if (installed == &g_sceneActionHeaderReader) installed = nullptr;
  ZelkSceneActionData::maker() = nullptr;
}
