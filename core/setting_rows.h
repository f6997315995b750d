// Settings as rows of a table. A settings reader lists its settings once,
// each as a row: the field it fills (whose type is the setting's), its key,
// its code default and what the field keeps of a value read (its clamp),
// grouped by section. One loop reads a table from the configuration store
// (readSettingTable), and the same rows give a settings object its values
// before any read (setSettingDefaults), so a setting's default is written in
// one place only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class ConfigStore;
class SettingRow;

// What a field keeps of the value read for its row (a clamp, or the stored
// form of the value); also applied to the code default.
using SettingIntKeep = int32_t (*)(int32_t value, const SettingRow& row);
using SettingFloatKeep = float (*)(float value, const SettingRow& row);
// For a value read as a float and kept in a double field.
using SettingDoubleKeep = double (*)(float value, const SettingRow& row);

enum class SettingType { kInt, kFloat, kDouble, kBool, kText };

class SettingRow {
 public:
  SettingRow(int32_t* field, const char* key, int32_t def, SettingIntKeep keep = nullptr);
  SettingRow(float* field, const char* key, float def, SettingFloatKeep keep = nullptr);
  SettingRow(double* field, const char* key, float def, SettingDoubleKeep keep = nullptr);
  SettingRow(bool* field, const char* key, bool def);
  SettingRow(std::string* field, const char* key, const char* def);

  SettingType type() const { return m_type; }
  const char* key() const { return m_key; }
  // The code default, in the unit the value is read in.
  int32_t intDefault() const { return m_default.i; }
  float floatDefault() const { return m_default.f; }
  bool boolDefault() const { return m_default.b; }
  const char* textDefault() const { return m_default.text; }

  // Reads the key of `section` with the code default (the store's
  // settings-reader lookup) into the field.
  void read(ConfigStore& config, const char* section) const;
  // Puts the code default into the field.
  void setDefault() const;

 private:
  SettingType m_type;
  void* m_field;
  const char* m_key;
  union {
    int32_t i;
    float f;
    bool b;
    const char* text;
  } m_default;
  union {
    SettingIntKeep i;
    SettingFloatKeep f;
    SettingDoubleKeep d;
  } m_keep;
};

// The rows of one section.
struct SettingSection {
  const char* name;
  std::vector<SettingRow> rows;
};
using SettingTable = std::vector<SettingSection>;

// Every row of the table, section by section, in order.
void readSettingTable(ConfigStore& config, const SettingTable& table);
void setSettingDefaults(const SettingTable& table);

// Keeps an int between `Low` and `High`.
template <int32_t Low, int32_t High>
int32_t keepSettingBetween(int32_t value, const SettingRow&) {
  return value < Low ? Low : value > High ? High : value;
}
