// The light-set library (`LightSetLibrary`), the data manager of light sets:
// the sets asked for so far, sorted by name, each loaded from its compiled
// ".ls" file on first request ("-ffp" variants for the fixed-function
// renderer), and the three built-in sets.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "files/data_manager.h"
#include "geometry/light_set.h"

class LightSetLibrary : public DataManager {
 public:
  LightSetLibrary() = default;
  ~LightSetLibrary() override;

  const char* sourceExtension() const override { return ".txt"; }
  const char* packageExtension() const override { return ".ls"; }
  int kindNumber() const override { return 47; }
  const char* title() const override { return "Lightset DB"; }
  const char* group() const override { return ""; }
  const char* namePrefix() const override { return ""; }
  // Light sets are loaded one by one on request, never as a package.
  int32_t readItem(MemoryStream& stream, const char* name, int mode) override;
  // `compile` onto an open destination stream (labelled by the item name).
  bool compileSource(const char* source, DataStream& destination, const char* name) override;
  bool afterLoadInit() override { return afterLoad(); }
  void releaseAll() override;

  // The set of that name (null: "default"), loaded on first use; null when
  // the name is empty or the set cannot be had. The library keeps ownership.
  LightSet* request(const char* name, bool quiet = false);
  // Builds the record from the source text and saves it as the file
  // `destination`; in the engine the save itself is refused, so this ends
  // in failure after the destination was opened.
  bool compile(const char* source, const char* destination, const char* name);
  bool afterLoad();
  // The file database holds "<name>.ls".
  bool exists(const char* name) const;

  // The sets held, in name order.
  int32_t count() const { return int32_t(m_sets.size()); }
  const LightSet& at(int32_t index) const { return *m_sets[size_t(index)]; }

  // Reads a whole source file into `out` (lower-casing is the parser's);
  // false (logged) when it cannot be opened. Shared with the content tools.
  static bool readSourceText(const char* source, std::string& text);

 private:
  bool load(LightSet& record, const char* name, bool quiet);
  void createBuiltins();
  // The index of `name` or, when missing, where it would go.
  size_t lowerBound(const char* name) const;
  LightSet* insertSorted(std::unique_ptr<LightSet> record);
  bool saveRecord(const LightSet& record, DataStream* destination, const char* label);

  std::vector<std::unique_ptr<LightSet>> m_sets;
};

extern LightSetLibrary* g_lightSets;
