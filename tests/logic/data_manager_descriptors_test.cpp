// The application's data managers carry the descriptors of their databases.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "geometry/light_set_library.h"
#include "logic/dialog_data_manager.h"
#include "logic/quest_data_manager.h"
#include "render/world_data_managers.h"

// Builds one manager of each of six kinds and compares its descriptors with a table row, reading
// them through the DataManager base. Four values that are equal for all six are written as
// constants in the loop instead of table columns.
TEST(DataManagerDescriptors, EachManagerNamesItsDatabase) {
  struct Case {
    std::unique_ptr<DataManager> manager;
    const char* source;
    const char* package;
    int kind;
    const char* title;
    const char* prefix;
  };
  Case cases[] = {
      {std::make_unique<LightSetLibrary>(), ".txt", ".ls", 47, "Lightset DB", ""},
      {std::make_unique<SkyDataManager>(), ".txt", ".sky", 48, "Sky colors DB", ""},
      {std::make_unique<WaypointDataManager>(), ".txt", ".wp", 50, "Game waypoints data", ""},
      {std::make_unique<SceneActionDataManager>(), ".txt", ".as", 51, "Screen actions data", ""},
      {std::make_unique<QuestDataManager>(), ".xls", ".quest", 42, "Game quests data", ""},
      {std::make_unique<DialogDataManager>(), ".xls", ".dlg", 43, "Game dialogs data", "@"},
  };
  // A row owns its manager through a unique_ptr and can't be copied, so the loop takes it by
  // reference.
  for (const Case& c : cases) {
    // Puts the row's title into a failure message, since the expectations are shared by all rows.
    SCOPED_TRACE(c.title);
    const DataManager& m = *c.manager;
    EXPECT_STREQ(c.source, m.sourceExtension());
    EXPECT_STREQ(c.package, m.packageExtension());
    EXPECT_EQ(c.kind, m.kindNumber());
    EXPECT_STREQ(c.title, m.title());
    EXPECT_STREQ("", m.group());
    EXPECT_STREQ(c.prefix, m.namePrefix());
    EXPECT_EQ(0, m.valueFlag());
    EXPECT_TRUE(m.isEnabled());
    EXPECT_FALSE(m.hasSingleFile());
  }
}
