// The rule block of a model (`ModelProperty`): the light-set rule names by
// time of day, the texture set and the animation rules, with its binary
// record and XML description. Model data holds one; every model object
// keeps and saves its own copy, and scene placements embed the same record.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class DataStream;
class XmlNode;

struct ModelRuleAnimation {
  // Flag bits 0 to 7 have names (`ruleAnimationFlagName`); 8 to 11 none.
  enum Flag : uint32_t {
    kLoop = 0x1,
    kRandomPosition = 0x2,
    kRandomDirection = 0x4,
    kBackDirection = 0x8,
    kStopped = 0x10,
    kUpdated = 0x20,
    kRestore = 0x40,
    kEncode = 0x80,
  };
  std::string name;  // at most 127 characters
  uint32_t flags = 0;
  float speed = 0.0f;
};

struct ModelAnimationRule {
  std::string id;  // at most 127 characters
  std::vector<ModelRuleAnimation> animations;
};

// "loop", "rnd-position", ... for bits 0 to 7; null for any other bit.
const char* ruleAnimationFlagName(int bit);

class ModelProperty {
 public:
  static constexpr uint32_t kMagic = 0x983FFA05u;
  static constexpr int kTimesOfDay = 4;  // morning, day, evening, nighttime
  static constexpr int kRuleSlots = 16;

  ModelProperty();
  // Logs " model property is not released" when rules remain, then clears.
  ~ModelProperty();
  ModelProperty(const ModelProperty&) = default;
  ModelProperty& operator=(const ModelProperty&) = default;

  // Clears the four light-rule names and the rule list.
  void reset();
  // Frees every rule's animation list, then the rule list.
  void clearEntries();
  // Every slot -1; with rules, slot 0 then names the last rule.
  void resetRuleSlots();
  // Adds the "property" child described with the model.
  void describeXml(XmlNode& node) const;

  std::string lightRules[kTimesOfDay];  // each at most 127 characters
  uint32_t textureSet = 0;
  std::vector<ModelAnimationRule> rules;
  int32_t ruleSlots[kRuleSlots];
};

// The names of the times of day in rule order.
extern const char* const kTimeOfDayNames[ModelProperty::kTimesOfDay];

// The stored record: the bytes read or written, or the first negative
// result; a wrong magic gives -1. The reader clears the rules first; a
// rule or animation count that the bytes left cannot hold fails before
// anything is sized. Texts longer than 127 characters are cut.
int32_t readModelProperty(ModelProperty& property, DataStream& stream);
int32_t writeModelProperty(const ModelProperty& property, DataStream& stream);
