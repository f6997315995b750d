#include "core/setting_rows.h"

#include "core/config_store.h"

SettingRow::SettingRow(int32_t* field, const char* key, int32_t def, SettingIntKeep keep)
    : m_type(SettingType::kInt), m_field(field), m_key(key) {
  m_default.i = def;
  m_keep.i = keep;
}

SettingRow::SettingRow(float* field, const char* key, float def, SettingFloatKeep keep)
    : m_type(SettingType::kFloat), m_field(field), m_key(key) {
  m_default.f = def;
  m_keep.f = keep;
}

SettingRow::SettingRow(double* field, const char* key, float def, SettingDoubleKeep keep)
    : m_type(SettingType::kDouble), m_field(field), m_key(key) {
  m_default.f = def;
  m_keep.d = keep;
}

SettingRow::SettingRow(bool* field, const char* key, bool def)
    : m_type(SettingType::kBool), m_field(field), m_key(key) {
  m_default.b = def;
  m_keep.i = nullptr;
}

SettingRow::SettingRow(std::string* field, const char* key, const char* def)
    : m_type(SettingType::kText), m_field(field), m_key(key) {
  m_default.text = def ? def : "";
  m_keep.i = nullptr;
}

void SettingRow::read(ConfigStore& config, const char* section) const {
  switch (m_type) {
    case SettingType::kInt: {
      const int32_t v = config.readInt(section, m_key, m_default.i);
      *static_cast<int32_t*>(m_field) = m_keep.i ? m_keep.i(v, *this) : v;
      break;
    }
    case SettingType::kFloat: {
      const float v = config.readFloat(section, m_key, m_default.f);
      *static_cast<float*>(m_field) = m_keep.f ? m_keep.f(v, *this) : v;
      break;
    }
    case SettingType::kDouble: {
      const float v = config.readFloat(section, m_key, m_default.f);
      *static_cast<double*>(m_field) = m_keep.d ? m_keep.d(v, *this) : double(v);
      break;
    }
    case SettingType::kBool:
      *static_cast<bool*>(m_field) = config.readBool(section, m_key, m_default.b);
      break;
    case SettingType::kText:
      *static_cast<std::string*>(m_field) = config.readString(section, m_key, m_default.text);
      break;
  }
}

void SettingRow::setDefault() const {
  switch (m_type) {
    case SettingType::kInt:
      *static_cast<int32_t*>(m_field) = m_keep.i ? m_keep.i(m_default.i, *this) : m_default.i;
      break;
    case SettingType::kFloat:
      *static_cast<float*>(m_field) = m_keep.f ? m_keep.f(m_default.f, *this) : m_default.f;
      break;
    case SettingType::kDouble:
      *static_cast<double*>(m_field) =
          m_keep.d ? m_keep.d(m_default.f, *this) : double(m_default.f);
      break;
    case SettingType::kBool:
      *static_cast<bool*>(m_field) = m_default.b;
      break;
    case SettingType::kText:
      *static_cast<std::string*>(m_field) = m_default.text;
      break;
  }
}

void readSettingTable(ConfigStore& config, const SettingTable& table) {
  for (const SettingSection& section : table) {
    for (const SettingRow& row : section.rows) row.read(config, section.name);
  }
}

void setSettingDefaults(const SettingTable& table) {
  for (const SettingSection& section : table) {
    for (const SettingRow& row : section.rows) row.setDefault();
  }
}
