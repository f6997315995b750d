// The manager's section read back while a module of a saved name is open
// already. Ending a game closes every module but the instance ones, so a
// non-instance module open at that point was opened while the game objects
// came back (a particle effect opens its frames' module as its header
// loads): the saved module takes its place. An instance module of that name
// stays, and the saved one is dropped.
#include <algorithm>
#include <string>
#include <vector>

#include "core/memory_stream.h"
#include "modules/sf_module_script_manager.h"
#include "tests/modules/sf_module_bytes.h"
#include "tests/modules/sf_module_fixture.h"

namespace {

class SFModuleManagerLoadTest : public SFModuleTest {
 protected:
  // The section listing these handles, with no scene name, flags, signals
  // or variables; the load's result.
  int32_t loadListing(const std::vector<uint32_t>& handles) {
    std::string bytes;
    sf_bytes::put(bytes, uint32_t(handles.size()));
    for (uint32_t handle : handles) sf_bytes::put(bytes, handle);
    sf_bytes::putName(bytes, "");
    sf_bytes::put(bytes, uint32_t(0));  // flags
    sf_bytes::put(bytes, uint32_t(0));  // signals
    sf_bytes::put(bytes, uint32_t(0));  // variables
    MemoryStream stream(bytes.data(), int32_t(bytes.size()));
    const int32_t read = manager.load(stream);
    EXPECT_EQ(int32_t(bytes.size()), read);
    return read;
  }
  bool listed(const SFModule* module) const {
    const std::vector<SFModule*>& open = manager.modules();
    return std::find(open.begin(), open.end(), module) != open.end();
  }
};

TEST_F(SFModuleManagerLoadTest, ASavedModuleReplacesOneOpenedWhileTheObjectsCameBack) {
  provide("particles");
  provide("menu");
  // The records' modules, made under their saved handles.
  SFModule* saved = manager.createForLoading("particles");
  SFModule* menu = manager.createForLoading("menu");
  ASSERT_TRUE(saved && menu);
  // The module a particle effect opened on the way, by name.
  SFModule* onTheWay = manager.open("particles", true);
  ASSERT_NE(nullptr, onTheWay);
  ASSERT_NE(saved, onTheWay);
  const uint32_t onTheWayIndex = onTheWay->handle().index();
  ASSERT_NE(0u, onTheWayIndex);

  LogCapture log;
  loadListing({saved->handle().value(), menu->handle().value()});
  EXPECT_FALSE(log.contains("Saved sfmodule handle")) << ::testing::PrintToString(log.texts());
  EXPECT_EQ(2u, manager.modules().size());
  EXPECT_TRUE(listed(saved));
  EXPECT_TRUE(listed(menu));
  EXPECT_EQ(saved, manager.find("particles"));
  // The one opened on the way is gone, with its slot.
  EXPECT_EQ(nullptr, g_objects->liveObject(onTheWayIndex));
}

TEST_F(SFModuleManagerLoadTest, AnInstanceModuleOfTheSavedNameStaysAndTheSavedOneIsDropped) {
  SFModule* instance = &openInstance("particles").module();
  SFModule* saved = manager.createForLoading("particles");
  ASSERT_NE(nullptr, saved);
  const uint32_t handle = saved->handle().value();

  LogCapture log;
  loadListing({handle});
  EXPECT_TRUE(log.has("Saved sfmodule handle " + std::to_string(handle) + " dropped: already open"))
      << ::testing::PrintToString(log.texts());
  EXPECT_TRUE(listed(instance));
  EXPECT_FALSE(listed(saved));
  EXPECT_EQ(instance, manager.find("particles"));
  delete saved;
}

TEST_F(SFModuleManagerLoadTest, TwoSavedModulesOfOneNameKeepTheFirst) {
  provide("particles");
  SFModule* first = manager.createForLoading("particles");
  SFModule* second = manager.createForLoading("particles");
  ASSERT_TRUE(first && second);
  const uint32_t secondHandle = second->handle().value();

  LogCapture log;
  loadListing({first->handle().value(), secondHandle});
  EXPECT_TRUE(
      log.has("Saved sfmodule handle " + std::to_string(secondHandle) + " dropped: already open"))
      << ::testing::PrintToString(log.texts());
  EXPECT_TRUE(listed(first));
  EXPECT_FALSE(listed(second));
  delete second;
}

}  // namespace
