// Points every package root of a paths table at one folder, as a run-time
// root with its packages side by side lays them out, with the language "en".
#pragma once

#include <string>

#include "core/path_table.h"

inline void setPackageRoots(PathTable& paths, const std::string& folder) {
  for (int slot : {PATH_EXE_FOLDER, PATH_RULES_MAIN_ROOT, PATH_EXTERNAL_ROOT, PATH_RULES_ROOT,
                   PATH_RULES_ALT_ROOT}) {
    paths.set(slot, folder);
  }
  paths.set(PATH_LANGUAGE, "en");
}
