// The application gives the pointer the interface's registry: items that the
// interface creates limit the pointer, and the connection ends with the
// application.
#include <gtest/gtest.h>

#include "app/application.h"
#include "input/input_system.h"
#include "input/pointer_limit_items.h"
#include "render/render_core.h"
#include "render/still_frame_services.h"
#include "tests/support/test_support.h"
#include "ui/still_frame_data.h"
#include "ui/still_frame_script_data_item.h"
#include "ui/still_frame_system.h"

TEST(PointerLimitConnections, ThePointerFindsTheInterfacesItems) {
  RunSurroundings surroundings;
  Application app;
  ASSERT_NE(nullptr, g_input);
  ASSERT_NE(nullptr, g_renderCore);
  ASSERT_NE(nullptr, g_renderCore->stillFrame);
  PointerLimitItemRegistry* registry = g_input->itemRegistry();
  ASSERT_NE(nullptr, registry);

  ASSERT_NE(nullptr, stillFrameSystem());
  StillFrameData& data = stillFrameSystem()->data();
  StillFrameScriptDataItem* dial = data.create("Dial");
  ASSERT_NE(nullptr, dial);
  dial->setItemRect(100, 100, 100, 100);
  EXPECT_EQ(static_cast<PointerLimitItem*>(dial), registry->findByName("DIAL"));

  InputVirtualPointer& pointer = g_input->pointer();
  pointer.x = 200;
  pointer.y = 150;
  pointer.setRotationLimitItem(dial);
  EXPECT_NE(0u, dial->flags & PointerLimitItem::kRotationLimitMark);
  pointer.set(150, 400);
  EXPECT_NEAR(150.0f, pointer.x, 1e-4);
  EXPECT_NEAR(200.0f, pointer.y, 1e-4);
  EXPECT_NEAR(90.0, dial->transform.angle, 0.02);  // near: the dial measures with truncated constants
  g_input->resetPointer();
  EXPECT_EQ(0u, dial->flags & PointerLimitItem::kRotationLimitMark);

  // Once the interface lets the item go, the pointer no longer finds it.
  pointer.setLimitItem(dial);
  data.deleteByName("dial");
  EXPECT_EQ(nullptr, registry->findByName("dial"));
}
