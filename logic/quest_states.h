// The quests' object states: per quest a table of records, one per object
// (a model name, or a model name and an action point joined by ':'), each
// with a mode, a state, a tag, an action and three numbers for the scripts.
// Only the action acts on the scene: it turns the object's action points
// on (0 or more) or off (negative).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class DataStream;
class FieldReader;
class FieldWriter;
class Model;

struct QuestObjectState {
  std::string object;
  std::string mode;  // at most 63 characters
  int32_t state = 0;
  int32_t tag = 0;
  int32_t action = -1;
  float numbers[3] = {0.0f, 0.0f, 0.0f};

  // The action on the model's action points (none for an object named
  // "action.<...>"); the model is found silently in the current scene.
  void apply() const;
  // The same on a model already at hand.
  void applyTo(Model& model, const std::string& point) const;

  // u16 + object, u16 + mode, state, tag, action, three numbers. A failed
  // read names the field it stopped at in `field` when one is given.
  void write(FieldWriter& w) const;
  void read(FieldReader& r, const char** field = nullptr);
};

class QuestStateTable {
 public:
  explicit QuestStateTable(std::string quest = std::string()) : quest(std::move(quest)) {}

  // The record of the object, made at its sorted place when missing.
  QuestObjectState& record(const std::string& object);
  // The record, or null; nothing is made.
  const QuestObjectState* find(const std::string& object) const;
  // Applies the record named like the model and every "<model>:..." record,
  // in table order, to that model.
  void applyToModel(const char* modelName) const;
  // Every record, in table order.
  void applyAll() const;

  std::string quest;
  std::vector<QuestObjectState> records;  // sorted by object name
};

// Byte-wise orders of names (quest and object names compare exactly).
bool questNameLess(const std::string& a, const std::string& b);
