// The model rule block: its record (u8-length texts, counts checked against
// the bytes left) and its XML description.
#include "geometry/model_property.h"

#include "core/field_io.h"
#include "core/log.h"
#include "core/text_fields.h"
#include "core/xml_writer.h"

namespace {

// The smallest stored rule and animation: empty texts and no entries.
constexpr int32_t kMinRuleBytes = 1 + 4;
// Nine bytes: a zero length byte, the flags and the speed. A stored count of 10 animations
// therefore needs at least 90 bytes left in the stream, or the count check refuses it.
constexpr int32_t kMinRuleAnimationBytes = 1 + 4 + 4;

// Each text is preceded by one length byte. The reading and writing sides share this constant and
// have to agree on it, or every later field shifts.
constexpr int kCutTextPrefix = 1;

// Works on the caller's reader, so a result that is not negative covers everything read through
// that reader so far, not just this animation. The caller tests only its sign.
int32_t readRuleAnimation(FieldReader& r, ModelRuleAnimation& animation) {
  readCutText(r, kCutTextPrefix, animation.name);
  r.u32(animation.flags).f32(animation.speed);
  return r.result();
}

// Keeps the rule's animations read so far when the record breaks off.
void readRule(FieldReader& r, ModelAnimationRule& rule) {
  readCutText(r, kCutTextPrefix, rule.id);
  uint32_t count = 0;
  // The check has to come before the reserve below, because the count is taken from the stream and
  // would otherwise size the list unchecked.
  r.count(count, kMinRuleAnimationBytes);
  if (!r) return;
  rule.animations.reserve(count);
  for (uint32_t i = 0; i < count && r; ++i) {
    ModelRuleAnimation animation;
    // An animation that breaks off is dropped whole, so the list holds only complete ones.
    if (readRuleAnimation(r, animation) < 0) break;
    rule.animations.push_back(animation);
  }
}

}  // namespace

// The position is the index into `lightRules` and also the order in the stored record. Reordering
// the names would relabel the data already saved.
const char* const kTimeOfDayNames[ModelProperty::kTimesOfDay] = {"morning", "day", "evening",
                                                                 "nighttime"};

const char* ruleAnimationFlagName(int bit) {
  static const char* const kNames[] = {"loop",    "rnd-position", "rnd-dir", "back-dir",
                                       "stopped", "updated",      "restore", "encode"};
  // `describeXml` walks all 32 bits and depends on null to skip those without a name.
  if (bit < 0 || bit >= int(sizeof(kNames) / sizeof(kNames[0]))) return nullptr;
  return kNames[bit];
}

// The slots have no initializer of their own; with no rules yet, this sets all of them to -1.
ModelProperty::ModelProperty() { resetRuleSlots(); }

ModelProperty::~ModelProperty() {
  // The owner is expected to clear the rules on release; what remains here
  // points at a release path that was skipped.
  if (!rules.empty()) logError(" model property is not released");
  clearEntries();
}

// The texture set and the rule slots keep their values; `resetRuleSlots` has to be called
// separately.
void ModelProperty::reset() {
  for (std::string& name : lightRules) name.clear();
  clearEntries();
}

void ModelProperty::clearEntries() {
  for (ModelAnimationRule& rule : rules) rule.animations.clear();
  rules.clear();
}

// The slots do not follow the list by themselves, so call this again after the rules change. With
// three rules, slot 0 becomes 2 and the others -1.
void ModelProperty::resetRuleSlots() {
  for (int32_t& slot : ruleSlots) slot = -1;
  if (!rules.empty()) ruleSlots[0] = int32_t(rules.size()) - 1;
}

void ModelProperty::describeXml(XmlNode& node) const {
  XmlNode* property = node.addChild("property");
  property->addTextChild("texture-set", "%i", int(textureSet));

  XmlNode* lights = property->addChild("light-rules");
  for (int i = 0; i < kTimesOfDay; ++i) {
    XmlNode* time = lights->addChild(kTimeOfDayNames[i]);
    // A time of day without a rule name still gets its child, left without text.
    if (!lightRules[i].empty()) time->setText("%s", lightRules[i].c_str());
  }

  XmlNode* animationRules = property->addChild("animation-rules");
  animationRules->setAttribute("rules-count", "%i", int(rules.size()));
  for (const ModelAnimationRule& rule : rules) {
    XmlNode* ruleNode = animationRules->addChild("rule");
    ruleNode->setAttribute("id", "%s", rule.id.c_str());
    ruleNode->setAttribute("animation-count", "%i", int(rule.animations.size()));
    for (const ModelRuleAnimation& animation : rule.animations) {
      XmlNode* animationNode = ruleNode->addChild("animation");
      animationNode->setAttribute("id", "%s", animation.name.c_str());
      animationNode->setAttribute("speed", "%f", double(animation.speed));
      for (int bit = 0; bit < 32; ++bit) {
        const char* flag = ruleAnimationFlagName(bit);
        // One child is added for each named bit that is set: flags 0x81 give "loop" and "encode",
        // while 0x100 gives nothing.
        if (flag && (animation.flags & (1u << bit))) {
          animationNode->addTextChild("flag", "%s", flag);
        }
      }
    }
  }
}

int32_t readModelProperty(ModelProperty& property, DataStream& stream) {
  // The rules go before the magic is checked, so a wrong magic leaves the list empty but the light
  // names and texture set untouched.
  property.clearEntries();
  FieldReader r(stream);
  uint32_t magic = 0;
  r.u32(magic);
  // Tested before the magic, so that a stream error is returned as itself and not as the -1 of a
  // wrong magic.
  if (!r) return r.result();
  if (magic != ModelProperty::kMagic) return -1;
  r.u32(property.textureSet);
  for (std::string& name : property.lightRules) readCutText(r, kCutTextPrefix, name);
  uint32_t count = 0;
  // At 5 bytes for the smallest rule, a count of 20 needs at least 100 bytes left.
  r.count(count, kMinRuleBytes);
  if (!r) return r.result();
  property.rules.reserve(count);
  for (uint32_t i = 0; i < count && r; ++i) {
    // A rule that breaks off stays with what it read, as every other field
    // read before the failure does.
    property.rules.emplace_back();
    readRule(r, property.rules.back());
  }
  return r.result();
}

// Writes the fields in exactly the order `readModelProperty` takes them. Each count precedes its
// entries, and the loops stop at the first write error, which becomes the result.
int32_t writeModelProperty(const ModelProperty& property, DataStream& stream) {
  FieldWriter w(stream);
  w.u32(ModelProperty::kMagic).u32(property.textureSet);
  for (const std::string& name : property.lightRules) writeCutText(w, kCutTextPrefix, name);
  w.u32(uint32_t(property.rules.size()));
  for (const ModelAnimationRule& rule : property.rules) {
    if (!w) break;
    writeCutText(w, kCutTextPrefix, rule.id);
    w.u32(uint32_t(rule.animations.size()));
    for (const ModelRuleAnimation& animation : rule.animations) {
      if (!w) break;
      writeCutText(w, kCutTextPrefix, animation.name);
      w.u32(animation.flags).f32(animation.speed);
    }
  }
  return w.result();
}
