// The configuration store: every setting of the program as text, in named
// categories of named variables, both kept sorted by name (byte order). It
// is filled from the built-in default configuration (binary form, all
// locked) and from the options file "setup.ini" (text form), read by the
// settings readers with code defaults, and written back through the save
// request. The same class holds stand-alone INI documents of other code.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/config_variable.h"

class DataStream;

// Whether a category or variable name can stand in the text form: a line
// break, "=" or a stray "[" or "]" would let a name add lines or categories
// to "setup.ini", so such names are refused where they enter the store. A
// variable may end in one bracketed index ("render_cache_time[CacheRenderTime_MESH]");
// a category may not.
bool isConfigName(const std::string& name);

class ConfigCategory {
 public:
  explicit ConfigCategory(const std::string& name);

  const std::string& name() const { return m_name; }
  const std::string& comment() const { return m_comment; }
  void setComment(const std::string& comment) { m_comment = comment; }
  // Replaces the comment with CR LF and the comment line.
  void writeComment(const char* format, ...) LOG_PRINTF(2, 3);

  // The variable of that name (cut to 127 characters), created at its
  // sorted place when missing; a created variable is locked when `lock` is
  // 1 (settings readers) and unlocked for 0 (the options object). An
  // existing variable keeps its lock flag. A name that `isConfigName`
  // refuses is logged and gets a detached variable that is never stored.
  ConfigVariable& variable(const std::string& name, int lock);
  // The variable, or null when missing.
  const ConfigVariable* find(const std::string& name) const;
  const std::vector<std::unique_ptr<ConfigVariable>>& variables() const { return m_variables; }

 private:
  std::string m_name;
  std::string m_comment;
  std::vector<std::unique_ptr<ConfigVariable>> m_variables;
  std::unique_ptr<ConfigVariable> m_refused;
};

class ConfigStore {
 public:
  ConfigStore() = default;
  ConfigStore(const ConfigStore&) = delete;
  ConfigStore& operator=(const ConfigStore&) = delete;

  // When set, the next commit writes "setup.ini" / re-reads it.
  uint8_t saveRequest = 0;
  uint8_t reloadRequest = 0;
  // Leaves out the "Read INI file" and "Write INI file" messages.
  uint8_t quiet = 0;

  // The category of that name (cut to 127 characters), created at its
  // sorted place when missing. The empty name is a name like any other; a
  // name that `isConfigName` refuses is logged and gets a detached category
  // that is never stored.
  ConfigCategory& category(const std::string& name);
  const ConfigCategory* findCategory(const std::string& name) const;
  const std::vector<std::unique_ptr<ConfigCategory>>& categories() const { return m_categories; }
  void clear() { m_categories.clear(); }

  // Replaces the content with the built-in default configuration.
  bool loadDefaults();
  // Test hook: `loadDefaults` unpacks this block instead of the built-in one
  // (null puts the built-in one back). The caller keeps the bytes alive.
  static void setDefaultsBlock(const uint8_t* data, int32_t size);
  // Replaces the content with the binary form; the bytes read, or a
  // negative error (logged).
  int32_t readBinary(DataStream& stream);
  // Writes the content in the binary form: the bytes written, or a negative
  // error (a text too long for its length field).
  int32_t writeBinary(DataStream& stream) const;
  // Reads a text-form file on top of the content: 1, or -1 (logged) when it
  // cannot be opened. Syntax errors are logged line by line and the rest of
  // the file still applies.
  int32_t readFile(const std::string& path, bool force, bool ignoreLocks);
  // Parses text-form lines on top of the content. Locked variables keep
  // their values unless `force` or `ignoreLocks` is given.
  void parseText(const std::vector<std::string>& lines, bool force, bool ignoreLocks);
  // Writes the variables whose lock flag equals `lock`, creating the file's
  // missing folders: the bytes written, or -1 (logged). The text goes to a
  // temporary file beside the target, which then replaces the target in one
  // step, so a failed write leaves the previous file as it was.
  int32_t writeFile(int lock, const std::string& path);
  // The text form of the variables whose lock flag equals `lock`.
  std::string iniText(int lock) const;
  // Writes "setup.ini" when a save was asked for, then re-reads it when a
  // reload was asked for.
  void commit();

  // The settings readers' form: the variable is looked up (created locked
  // and without a value when missing) and read with the code default.
  float readFloat(const char* section, const char* key, float def);
  int readInt(const char* section, const char* key, int def);
  bool readBool(const char* section, const char* key, bool def);
  std::string readString(const char* section, const char* key, const std::string& def);

 private:
  std::vector<std::unique_ptr<ConfigCategory>> m_categories;
  std::unique_ptr<ConfigCategory> m_refused;
};

extern ConfigStore* g_config;
