// An item's scroll controller: the ranges and the show, hide and limit
// events, the script values, assigning and setting up handles, the handle
// drags and the cursor limits they set, the backgrounds' cut values, the
// handles that follow the scroll, the item's share (update, init, clear,
// deletion) and the stored block.
#include "ui/still_frame_scroll_controller.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "core/game_time.h"
#include "core/memory_stream.h"
#include "input/input_system.h"
#include "tests/modules/sf_module_fixture.h"
#include "tests/support/golden_bytes.h"
#include "tests/support/test_streams.h"
#include "tests/support/test_support.h"
#include "tests/ui/item_event_host.h"
#include "ui/still_frame_data.h"
#include "ui/still_frame_script_data_item.h"

namespace {

using ScrollTestItem = StillFrameScriptDataItem;
using Notes = std::vector<std::string>;

// The eight events both event tests subscribe to. The whole set is registered even where one axis
// has no handle, so an event fired for the wrong axis also lands in the notes and fails the
// comparison. At namespace scope the list's backing array lives as long as the program.
const std::initializer_list<int> kScrollTestEvents = {
    ON_SCROLL_X_SHOW,        ON_SCROLL_X_HIDE,        ON_SCROLL_Y_SHOW,
    ON_SCROLL_Y_HIDE,        ON_SCROLL_X_LIMIT_ENTER, ON_SCROLL_X_LIMIT_LEAVE,
    ON_SCROLL_Y_LIMIT_ENTER, ON_SCROLL_Y_LIMIT_LEAVE};

// Writes the transform directly and tells no controller about it, so a changed size reaches the
// ranges at the next update(), not here.
void scrollTestPlace(ScrollTestItem& item, float x, float y, float w, float h) {
  item.transform.x = x;
  item.transform.y = y;
  item.transform.width = w;
  item.transform.height = h;
}

// A registry whose items call event handlers in a real script state, and
// an input whose pointer the drags limit. The owner is 200 x 100 at
// (100, 50); its content, one child, is at the owner's corner.
class StillFrameScrollTest : public ::testing::Test {
 protected:
  // The global input is swapped for the fixture's own before the items are made, and the pointer
  // is reset so that each test starts with the cursor limits of the full screen. The log is
  // cleared last, so messages from creating the items don't enter a test's counts.
  StillFrameScrollTest() : savedInput(g_input) {
    g_input = &input;
    input.pointer().reset();
    owner = make("owner", 100, 50, 200, 100);
    content = make("content", 100, 50, 600, 300);
    content->link.attach(owner);
    log.clear();
  }
  ~StillFrameScrollTest() override {
    // The items go first, while g_input still points at the fixture's input: deleting a handle
    // that is being dragged releases the cursor limits. The input member is declared after data
    // and is therefore destroyed before it, so leaving this to the member destructors would be too
    // late.
    data.clear();
    g_input = savedInput;
  }

  ScrollTestItem* make(const char* name, float x, float y, float w, float h) {
    ScrollTestItem* item = data.create(name);
    // A non-fatal check: a failed creation is reported and null is returned, so a test that goes
    // on to dereference the item can still crash.
    EXPECT_NE(nullptr, item) << name;
    if (item) scrollTestPlace(*item, x, y, w, h);
    return item;
  }
  // The handles of the owner, 20 x 10 (X), 10 x 20 (Y) and 20 x 20 (XY).
  void makeHandles() {
    // The X handle lies below the owner's bottom edge (150) and the Y handle right of its right
    // edge (300). update() rewrites the coordinate along a handle's track and leaves the other
    // one, so the 160 and the 310 survive and can be checked later.
    hx = make("hx", 0, 160, 20, 10);
    hy = make("hy", 310, 0, 10, 20);
    hxy = make("hxy", 0, 0, 20, 20);
  }
  StillFrameScrollController& scroll() { return owner->scroll; }
  // Goes through the pointer's set(), which holds the position inside the current limits. During a
  // drag the cursor may thus end up elsewhere than asked: x 1000 becomes 305 in the dragging test.
  void cursor(float x, float y) { input.pointer().set(x, y); }
  // A free cursor has the limits 0, 0, 1024, 768. A one-way handle narrows its own axis and leaves
  // the other at these values.
  void expectLimits(float minX, float minY, float maxX, float maxY, const char* what) {
    const InputVirtualPointer& p = input.pointer();
    EXPECT_FLOAT_EQ(minX, p.minX) << what;
    EXPECT_FLOAT_EQ(minY, p.minY) << what;
    EXPECT_FLOAT_EQ(maxX, p.maxX) << what;
    EXPECT_FLOAT_EQ(maxY, p.maxY) << what;
  }

  LogCapture log;
  ItemEventHost host;
  StillFrameData data;
  InputSystem input;
  // The input that was global before the fixture took over, put back by the destructor.
  InputSystem* savedInput;
  // These items belong to data. After data.deleteItem() the matching pointer here still holds the
  // old address and must not be used.
  ScrollTestItem* owner = nullptr;
  ScrollTestItem* content = nullptr;
  ScrollTestItem* hx = nullptr;
  ScrollTestItem* hy = nullptr;
  ScrollTestItem* hxy = nullptr;
};

// The range is the size of the box around the visible children minus the owner's size, clamped at
// 0. It is -1 until the first update(), which tells "not measured" apart from "fits".
TEST_F(StillFrameScrollTest, TheRangesAreTheContentBeyondTheOwner) {
  makeHandles();
  ASSERT_TRUE(scroll().assign(hx, hy, nullptr));
  EXPECT_EQ(-1.0f, scroll().rangeX());  // not measured yet
  EXPECT_EQ(-1.0f, scroll().rangeY());
  // First row: 600 - 200 = 400 and 300 - 100 = 200. Second row: 150 - 200 = -50 and 80 - 100 =
  // -20, both clamped to 0.
  const struct {
    float x, y, w, h;
    bool visible;
    float rangeX, rangeY;
  } cases[] = {
      {100, 50, 600, 300, true, 400, 200},
      {40, 50, 150, 80, true, 0, 0},     // smaller: clamped to 0
      {100, 50, 600, 300, false, 0, 0},  // no visible child
  };
  for (const auto& c : cases) {
    scrollTestPlace(*content, c.x, c.y, c.w, c.h);
    // Changes the one flag bit and keeps the others, so visibility is the sole flag that differs
    // between the rows.
    content->flags = c.visible ? (content->flags | ScrollTestItem::kVisible)
                               : (content->flags & ~ScrollTestItem::kVisible);
    scroll().update();
    EXPECT_EQ(c.rangeX, scroll().rangeX()) << c.w;
    EXPECT_EQ(c.rangeY, scroll().rangeY()) << c.w;
  }
  // A second child widens the box.
  content->flags |= ScrollTestItem::kVisible;
  // The first child now spans x 100 to 200 and y 50 to 150, the second x 450 to 500 and y 120 to
  // 170. The joint box is 400 x 120, which leaves 200 and 20 beyond the owner.
  scrollTestPlace(*content, 100, 50, 100, 100);
  ScrollTestItem* far = make("far", 450, 120, 50, 50);
  far->link.attach(owner);
  scroll().update();
  EXPECT_EQ(200.0f, scroll().rangeX());
  EXPECT_EQ(20.0f, scroll().rangeY());
}

// Show and hide fire when the range changes between positive and not positive, not at each change
// of its size. An axis without a handle that serves it fires nothing.
TEST_F(StillFrameScrollTest, ShowAndHideFireOnceAsTheContentFitsOrNot) {
  ASSERT_TRUE(host.opened);
  makeHandles();
  ItemEventHost::handle(*owner, kScrollTestEvents);
  ASSERT_TRUE(scroll().assign(hx, nullptr, nullptr));
  // First updates: the ranges start at -1 and the previous scroll at 1.
  scrollTestPlace(*content, 100, 50, 150, 80);
  // The range goes from -1 to 0, which counts as a change and fires hide. The scroll is 0 while
  // the previous one is still 1, so the limit counts as newly entered.
  scroll().update();
  EXPECT_EQ((Notes{"owner onScrollXHide", "owner onScrollXLimitEnter"}), host.take());
  scroll().update();
  EXPECT_EQ(Notes{}, host.take());
  // 450 - 200 gives a range of 250, up from 0, so show fires. The scroll has stayed at 0, hence no
  // second limit event.
  content->transform.width = 450;
  scroll().update();
  EXPECT_EQ(Notes{"owner onScrollXShow"}, host.take());
  // The range grows from 250 to 300 and stays positive, so nothing fires.
  content->transform.width = 500;
  scroll().update();
  EXPECT_EQ(Notes{}, host.take());
  // Content exactly as wide as the owner has a range of 0 and counts as fitting.
  content->transform.width = 200;
  scroll().update();
  EXPECT_EQ(Notes{"owner onScrollXHide"}, host.take());

  // A fresh controller over content that does not fit shows at once.
  ScrollTestItem* other = make("other", 100, 50, 100, 100);
  ScrollTestItem* wide = make("wide", 100, 50, 300, 100);
  wide->link.attach(other);
  ItemEventHost::handle(*other, kScrollTestEvents);
  // The content is 300 x 100 in an owner of 100 x 100, so X has 200 to scroll and Y has nothing.
  // With the Y handle alone, that X range must stay silent.
  ASSERT_TRUE(other->scroll.assign(nullptr, make("ohy", 0, 0, 10, 10), nullptr));
  other->scroll.update();
  // Only the Y handle: the X range shows nothing, Y fits.
  EXPECT_EQ((Notes{"other onScrollYHide", "other onScrollYLimitEnter"}), host.take());
  // reset() brings back the unmeasured range and the initial previous scroll. Without that the
  // limit event would not come again, as the scroll was at 0 before the reset too.
  other->scroll.reset();
  ASSERT_TRUE(other->scroll.assign(make("ohx", 0, 0, 10, 10), nullptr, nullptr));
  other->scroll.update();
  EXPECT_EQ((Notes{"other onScrollXShow", "other onScrollXLimitEnter"}), host.take());
}

TEST_F(StillFrameScrollTest, TheEventsComeInTheirOrder) {
  ASSERT_TRUE(host.opened);
  makeHandles();
  ItemEventHost::handle(*owner, kScrollTestEvents);
  // The two-way handle alone is enough to switch on the events of both axes.
  ASSERT_TRUE(scroll().assign(nullptr, nullptr, hxy));  // both axes
  scroll().update();
  EXPECT_EQ((Notes{"owner onScrollXShow", "owner onScrollYShow", "owner onScrollXLimitEnter",
                   "owner onScrollYLimitEnter"}),
            host.take());

  // The steps form a chain: each is compared with the scroll and ranges left by the one before, so
  // reordering or removing a row changes what the next must expect. Within an update show and hide
  // come first, then limit enters, then limit leaves, with X before Y inside a kind. The fourth
  // step shows it: Y enters before X leaves.
  const struct {
    float x, y;      // script scroll values
    float contentW;  // content width (its height is 300)
    Notes expected;
  } steps[] = {
      {0.5f, 0.5f, 600, {"owner onScrollXLimitLeave", "owner onScrollYLimitLeave"}},
      {0.25f, 0.75f, 600, {}},  // inside: nothing
      {1.0f, 0.5f, 600, {"owner onScrollXLimitEnter"}},
      {0.5f, 0.0f, 600, {"owner onScrollYLimitEnter", "owner onScrollXLimitLeave"}},
      {0.5f, 0.0f, 150, {"owner onScrollXHide"}},
      {0.0f,
       0.5f,
       600,
       {"owner onScrollXShow", "owner onScrollXLimitEnter", "owner onScrollYLimitLeave"}},
  };
  for (const auto& s : steps) {
    // Setting the scroll fires nothing by itself; update() compares it with the previous value.
    // The fifth step leaves the scroll alone and shrinks the content to 150, so it gives a hide
    // and no limit event.
    scroll().setScrollX(s.x);
    scroll().setScrollY(s.y);
    content->transform.width = s.contentW;
    scroll().update();
    EXPECT_EQ(s.expected, host.take()) << s.x << " " << s.y << " " << s.contentW;
  }
}

// Script values run from 0 (start) to 1 (end). NaN is the special case: it fails ordered
// comparisons, so a plain min/max clamp could let it through, and here it must read back as 0.
TEST_F(StillFrameScrollTest, ScriptScrollValuesAreClamped) {
  const struct {
    float written, read;
  } cases[] = {{2.0f, 1.0f}, {-3.0f, 0.0f}, {0.25f, 0.25f},
               {1.0f, 1.0f}, {0.0f, 0.0f},  {std::numeric_limits<float>::quiet_NaN(), 0.0f}};
  for (const auto& c : cases) {
    scroll().setScrollX(c.written);
    scroll().setScrollY(c.written);
    EXPECT_EQ(c.read, scroll().scrollX()) << c.written;
    EXPECT_EQ(c.read, scroll().scrollY()) << c.written;
  }
}

// Converts a distance in pixels to a share of the range. With ranges of 400 and 200, 50 pixels are
// 50 / 400 = 0.125 in X and 50 / 200 = 0.25 in Y. A range of -1 or 0 gives 0 instead of a
// division.
TEST_F(StillFrameScrollTest, WrapDividesByTheRangeAndIsZeroWhileTheContentFits) {
  makeHandles();
  ASSERT_TRUE(scroll().assign(hx, hy, nullptr));
  EXPECT_EQ(0.0f, scroll().wrapScrollX(50));  // not measured yet
  scroll().update();
  EXPECT_FLOAT_EQ(0.125f, scroll().wrapScrollX(50));
  EXPECT_FLOAT_EQ(0.25f, scroll().wrapScrollY(50));
  scrollTestPlace(*content, 100, 50, 200, 100);
  scroll().update();
  EXPECT_EQ(0.0f, scroll().wrapScrollX(50));
  EXPECT_EQ(0.0f, scroll().wrapScrollY(50));
}

// assign() takes the three handles together or none of them: one handle held by another controller
// leaves the earlier assignment as it was.
TEST_F(StillFrameScrollTest, AHandleOfAnotherControllerIsRefused) {
  makeHandles();
  ASSERT_TRUE(scroll().assign(hx, hy, hxy));
  ScrollTestItem* second = make("second", 0, 0, 10, 10);
  ScrollTestItem* own[3] = {make("p", 0, 0, 1, 1), make("q", 0, 0, 1, 1), make("r", 0, 0, 1, 1)};
  // The second controller gets handles of its own first, so the refusals below can be seen to keep
  // them rather than merely to leave empty slots.
  ASSERT_TRUE(second->scroll.assign(own[0], own[1], own[2]));
  log.clear();
  // The first handle is acceptable and the second is not. The X slot must not change either, and
  // the message names the handle, the refused item and the present owner.
  EXPECT_FALSE(second->scroll.assign(own[0], hy, nullptr));
  EXPECT_EQ(1, log.count("Can't assign scroll controller [hy] to [second] : Already assigned to "
                         "[owner]"));
  EXPECT_EQ(own[0], second->scroll.handleX());
  EXPECT_EQ(own[1], second->scroll.handleY());
  EXPECT_EQ(own[2], second->scroll.handleXY());
  // Every taken handle is reported.
  log.clear();
  // Two of the arguments are taken, so two messages are expected: checking goes on after the first
  // refusal.
  EXPECT_FALSE(second->scroll.assign(hxy, nullptr, hx));
  EXPECT_EQ(2u, log.messages().size());
  EXPECT_EQ(own[2], second->scroll.handleXY());
  // The owner may assign its own handles again, nulls included.
  EXPECT_TRUE(scroll().assign(hy, nullptr, hx));
  EXPECT_EQ(hy, scroll().handleX());
  EXPECT_EQ(nullptr, scroll().handleY());
  EXPECT_EQ(hx, scroll().handleXY());
  EXPECT_EQ(owner, data.findScrollOwner(hy));
  EXPECT_EQ(nullptr, data.findScrollOwner(hxy));
  EXPECT_EQ(nullptr, data.findScrollOwner(nullptr));
}

// An empty or null name means "no handle" and is not an error; a name that finds no item is. The
// lookup ignores case, as "HX" finds "hx".
TEST_F(StillFrameScrollTest, SetupFindsTheHandlesByName) {
  makeHandles();
  const struct {
    const char* x;
    const char* y;
    const char* xy;
    const char* message;
  } failures[] = {
      {"nothing", "hy", "", "Fail setup scroll [owner]: controller sf X [nothing] not found"},
      {"hx", "gone", nullptr, "Fail setup scroll [owner]: controller sf Y [gone] not found"},
      {"", "", "lost", "Fail setup scroll [owner]: controller sf XY [lost] not found"},
  };
  // In the first two rows one of the other names is valid, yet the controller stays inactive:
  // setup() assigns nothing unless the given names are found. One message per row shows that empty
  // and null names are not reported.
  for (const auto& f : failures) {
    log.clear();
    EXPECT_FALSE(scroll().setup(f.x, f.y, f.xy)) << f.message;
    EXPECT_EQ(1, log.count(f.message));
    EXPECT_EQ(1u, log.messages().size()) << f.message;
    EXPECT_FALSE(scroll().active()) << f.message;
  }
  log.clear();
  EXPECT_TRUE(scroll().setup("HX", "", "hxy"));
  EXPECT_EQ(hx, scroll().handleX());
  EXPECT_EQ(nullptr, scroll().handleY());
  EXPECT_EQ(hxy, scroll().handleXY());
  EXPECT_TRUE(log.messages().empty());
}

// A one-way drag maps the cursor's travel across the owner's extent to a scroll of 0 to 1. What
// counts is the distance from the grab point, not the cursor's position, so a handle grabbed off
// its centre doesn't jump.
TEST_F(StillFrameScrollTest, DraggingAHandleAcrossTheOwnerScrollsTheChildren) {
  makeHandles();
  const struct {
    const char* name;
    bool vertical;
    float grabX, grabY;  // the cursor when the handle is grabbed
    float limits[4];     // min x, min y, max x, max y
    float midX, midY;    // the cursor half-way
    float farX, farY;    // the cursor past the end, and where it stays
    float stayX, stayY;
    float handleEnd;  // the handle's x (y) once let go at the end
  } cases[] = {
      // Grabbed 5 pixels right of the handle's centre.
      {"x", false, 105, 165, {105, 0, 305, 768}, 205, 700, 1000, 5, 305, 5, 290},
      {"y", true, 315, 50, {0, 50, 1024, 150}, 900, 100, 3, 1000, 3, 150, 140},
  };
  for (const auto& c : cases) {
    ScrollTestItem* handle = c.vertical ? hy : hx;
    ASSERT_TRUE(scroll().assign(c.vertical ? nullptr : hx, c.vertical ? hy : nullptr, nullptr));
    // The previous case ended at scroll 1, and both the expected track and the untouched axis
    // assume 0. The update() then measures the range and moves the handle to the start before it
    // is grabbed.
    scroll().setScrollX(0);
    scroll().setScrollY(0);
    scroll().update();
    // Not dragged: at the start of its track.
    EXPECT_FLOAT_EQ(c.vertical ? 40.0f : 90.0f,
                    c.vertical ? handle->transform.y : handle->transform.x)
        << c.name;
    // The cursor is placed before followCursor(), because the drag records the grab position at
    // that moment and derives the limits from it.
    cursor(c.grabX, c.grabY);
    ASSERT_TRUE(handle->link.followCursor(true, nullptr)) << c.name;
    EXPECT_TRUE(handle->link.followsCursor()) << c.name;
    expectLimits(c.limits[0], c.limits[1], c.limits[2], c.limits[3], c.name);

    cursor(c.midX, c.midY);
    EXPECT_FLOAT_EQ(c.midX, input.pointer().x) << c.name;  // the other axis is free
    EXPECT_FLOAT_EQ(c.midY, input.pointer().y) << c.name;
    scroll().update();
    EXPECT_FLOAT_EQ(c.vertical ? 0.0f : 0.5f, scroll().scrollX()) << c.name;
    EXPECT_FLOAT_EQ(c.vertical ? 0.5f : 0.0f, scroll().scrollY()) << c.name;
    // The children move by scroll times range: 100 - 0.5 * 400 = -100 in X and 50 - 0.5 * 200 =
    // -50 in Y. At the far end below they reach -300 and -150.
    EXPECT_FLOAT_EQ(c.vertical ? 100.0f : -100.0f, content->link.worldLeft(false)) << c.name;
    EXPECT_FLOAT_EQ(c.vertical ? -50.0f : 50.0f, content->link.worldTop(false)) << c.name;

    cursor(c.farX, c.farY);
    EXPECT_FLOAT_EQ(c.stayX, input.pointer().x) << c.name;
    EXPECT_FLOAT_EQ(c.stayY, input.pointer().y) << c.name;
    scroll().update();
    EXPECT_FLOAT_EQ(c.vertical ? 0.0f : 1.0f, scroll().scrollX()) << c.name;
    EXPECT_FLOAT_EQ(c.vertical ? 1.0f : 0.0f, scroll().scrollY()) << c.name;
    EXPECT_FLOAT_EQ(c.vertical ? 100.0f : -300.0f, content->link.worldLeft(false)) << c.name;
    EXPECT_FLOAT_EQ(c.vertical ? -150.0f : 50.0f, content->link.worldTop(false)) << c.name;

    // Letting go frees the cursor; the handle then follows the scroll.
    ASSERT_TRUE(handle->link.followCursor(false, nullptr)) << c.name;
    EXPECT_FALSE(handle->link.followsCursor()) << c.name;
    expectLimits(0, 0, 1024, 768, c.name);
    scroll().update();
    // At scroll 1 the centre is on the owner's far edge: 300 - 10 = 290 in X and 150 - 10 = 140 in
    // Y. The 5 pixels between the grab point and the centre in the X case are gone.
    EXPECT_FLOAT_EQ(c.handleEnd, c.vertical ? handle->transform.y : handle->transform.x) << c.name;
  }
}

// The limits depend on the scroll at the grab: the cursor minus 0.5 * 200 and plus 0.5 * 200, here
// -50 and 150. The lower one is cut to the screen's 0.
TEST_F(StillFrameScrollTest, ATrackStartingLeftOfTheScreenStartsAtItsEdge) {
  makeHandles();
  ASSERT_TRUE(scroll().assign(hx, nullptr, nullptr));
  scroll().setScrollX(0.5f);
  scroll().update();
  ASSERT_FLOAT_EQ(190.0f, hx->transform.x);  // its centre at 200
  // Grabbed 150 pixels left of its centre: the track would start at -50.
  cursor(50, 160);
  ASSERT_TRUE(hx->link.followCursor(true, nullptr));
  expectLimits(0, 0, 150, 768, "grab");
  cursor(10, 160);
  EXPECT_FLOAT_EQ(10.0f, input.pointer().x);
  // The cursor went 40 pixels left of the grab, so the scroll is 0.5 - 40 / 200 = 0.3. Cutting the
  // limit at the screen edge doesn't change the scale.
  scroll().update();
  EXPECT_FLOAT_EQ(0.3f, scroll().scrollX());
}

// The two-way handle works the other way round from the one-way ones: the content follows the
// cursor pixel for pixel, so moving right lowers the scroll, and the travel is divided by the
// range and not by the owner's size.
TEST_F(StillFrameScrollTest, TheTwoWayHandlePansTheContent) {
  makeHandles();
  ASSERT_TRUE(scroll().assign(hx, hy, hxy));
  scroll().setScrollX(0.25f);
  scroll().update();  // ranges 400 x 200
  // The handle sits under the cursor, which grabs it at its centre.
  const float grabX = hxy->transform.x + 10, grabY = hxy->transform.y + 10;
  ASSERT_FLOAT_EQ(150.0f, grabX);
  ASSERT_FLOAT_EQ(50.0f, grabY);
  cursor(grabX, grabY);
  // Starting the second drag must end this one, since the two would set different limits on the
  // same cursor.
  hx->link.followCursor(true, nullptr);  // a drag of the X handle first
  cursor(grabX, grabY);
  ASSERT_TRUE(hxy->link.followCursor(true, nullptr));
  EXPECT_FALSE(hx->link.followsCursor());  // let go, keeping its place
  EXPECT_FLOAT_EQ(140.0f, hx->transform.x);
  // Left to the end (-1) and up to it, right to the start (0): 300 and 200
  // pixels left and up, 100 right, inside the owner.
  expectLimits(100, 50, 250, 50, "both");
  // 50 pixels right with a range of 400 is 0.125 less scroll: 0.25 - 0.125 = 0.125. The content's
  // left edge is then at 100 - 0.125 * 400 = 50.
  cursor(200, 50);
  scroll().update();
  EXPECT_FLOAT_EQ(0.125f, scroll().scrollX());
  EXPECT_FLOAT_EQ(50.0f, content->link.worldLeft(false));
  EXPECT_EQ(0.0f, scroll().scrollY());

  // Without the one-way handles the axes do not move.
  hxy->link.followCursor(false, nullptr);
  // With the X and Y slots empty neither axis may move, so both limits of each axis collapse to
  // the grab point.
  ASSERT_TRUE(scroll().assign(nullptr, nullptr, hxy));
  cursor(180, 90);
  ASSERT_TRUE(hxy->link.followCursor(true, nullptr));
  expectLimits(180, 90, 180, 90, "alone");
}

// The scroll must stay put where the drag's divisor is 0: the owner's width or height for the
// one-way handles, the range for the two-way one. The first two rows have content to scroll, so it
// is the missing extent that stops them.
TEST_F(StillFrameScrollTest, ADragOverAnOwnerWithoutExtentChangesNothing) {
  makeHandles();
  const struct {
    const char* name;
    float ownerW, ownerH;
    float contentW, contentH;
    int handle;  // 0 X, 1 Y, 2 XY
  } cases[] = {
      {"x over width 0", 0, 100, 600, 300, 0},
      {"y over height 0", 200, 0, 600, 300, 1},
      {"xy over fitting content", 200, 100, 200, 100, 2},
  };
  for (const auto& c : cases) {
    ScrollTestItem* handles[3] = {hx, hy, hxy};
    ScrollTestItem* handle = handles[c.handle];
    ASSERT_TRUE(scroll().assign(c.handle == 0 ? hx : nullptr, c.handle == 1 ? hy : nullptr,
                                c.handle == 2 ? hxy : nullptr));
    owner->transform.width = c.ownerW;
    owner->transform.height = c.ownerH;
    content->transform.width = c.contentW;
    content->transform.height = c.contentH;
    // A value other than 0 and 1 is used so that a drag that wrongly wrote either end would show
    // up.
    scroll().setScrollX(0.25f);
    scroll().setScrollY(0.25f);
    scroll().update();
    cursor(120, 60);
    ASSERT_TRUE(handle->link.followCursor(true, nullptr)) << c.name;
    cursor(400, 400);
    scroll().update();
    EXPECT_EQ(0.25f, scroll().scrollX()) << c.name;
    EXPECT_EQ(0.25f, scroll().scrollY()) << c.name;
    handle->link.followCursor(false, nullptr);
  }
}

// Slots 0 and 1 set cutX, slots 2 and 3 cutY. The even slot gets the scroll minus 1 and the odd
// one the scroll itself: for X at 0.25 that is -0.75 and 0.25.
TEST_F(StillFrameScrollTest, BackgroundsCutByTheScroll) {
  makeHandles();
  ASSERT_TRUE(scroll().assign(hx, nullptr, nullptr));
  ScrollTestItem* b[4];
  for (int i = 0; i < 4; ++i) b[i] = make(("b" + std::to_string(i)).c_str(), 0, 0, 10, 10);
  scroll().setBackgrounds(b[0], b[1], nullptr, b[3]);
  // The marker value shows that an item outside the slots keeps its cut; b[2] is made a background
  // further down.
  b[2]->transform.cutY = 7.0f;
  scroll().setScrollX(0.25f);
  scroll().setScrollY(0.75f);
  scroll().update();
  EXPECT_FLOAT_EQ(-0.75f, b[0]->transform.cutX);
  EXPECT_FLOAT_EQ(0.25f, b[1]->transform.cutX);
  EXPECT_EQ(7.0f, b[2]->transform.cutY);  // not a background
  EXPECT_FLOAT_EQ(0.75f, b[3]->transform.cutY);
  EXPECT_EQ(0.0f, b[0]->transform.cutY);
  EXPECT_EQ(0.0f, b[3]->transform.cutX);
  // The call replaces the four slots together, nulls included. Slot 2 now gives 0.75 - 1 = -0.25,
  // and an index past the last slot, 4, reads as null.
  scroll().setBackgrounds(nullptr, nullptr, b[2], nullptr);
  scroll().update();
  EXPECT_FLOAT_EQ(-0.25f, b[2]->transform.cutY);
  EXPECT_EQ(b[2], scroll().background(2));
  EXPECT_EQ(nullptr, scroll().background(4));
}

// Here the scroll drives the handles. The position is the owner's edge plus scroll times the
// owner's size minus half the handle: 100 + 0.5 * 200 - 10 = 190 in X and 50 + 0.25 * 100 - 10 =
// 65 in Y. The two-way handle follows both axes.
TEST_F(StillFrameScrollTest, HandlesThatAreNotDraggedFollowTheScroll) {
  makeHandles();
  ASSERT_TRUE(scroll().assign(hx, hy, hxy));
  const struct {
    float sx, sy;
    float hxX, hyY, hxyX, hxyY;
  } cases[] = {
      {0.0f, 0.0f, 90, 40, 90, 40},
      {0.5f, 0.25f, 190, 65, 190, 65},
      {1.0f, 1.0f, 290, 140, 290, 140},
  };
  for (const auto& c : cases) {
    scroll().setScrollX(c.sx);
    scroll().setScrollY(c.sy);
    scroll().update();
    EXPECT_FLOAT_EQ(c.hxX, hx->transform.x) << c.sx;
    EXPECT_FLOAT_EQ(160.0f, hx->transform.y) << c.sx;  // its other axis stays
    EXPECT_FLOAT_EQ(310.0f, hy->transform.x) << c.sx;
    EXPECT_FLOAT_EQ(c.hyY, hy->transform.y) << c.sx;
    EXPECT_FLOAT_EQ(c.hxyX, hxy->transform.x) << c.sx;
    EXPECT_FLOAT_EQ(c.hxyY, hxy->transform.y) << c.sx;
  }
}

// The item runs its controller's step from the registry's update, and just when a handle is
// assigned. init() and clear() must both return the controller to its unassigned state.
TEST_F(StillFrameScrollTest, TheItemsUpdateRunsTheStepAndInitAndClearReset) {
  makeHandles();
  TimeFrame frame;
  owner->scroll.setScrollX(0.5f);
  ASSERT_TRUE(data.update(frame, false));
  EXPECT_EQ(-1.0f, scroll().rangeX());  // no handle: no step
  ASSERT_TRUE(scroll().assign(hx, nullptr, nullptr));
  ASSERT_TRUE(data.update(frame, false));
  EXPECT_EQ(400.0f, scroll().rangeX());
  EXPECT_FLOAT_EQ(190.0f, hx->transform.x);

  // The first pass empties the controller through clear(), so the second has to assign the handles
  // and backgrounds again before it tries init().
  for (bool viaInit : {false, true}) {
    ASSERT_TRUE(scroll().assign(hx, hy, hxy));
    scroll().setBackgrounds(hx, hx, hx, hx);
    scroll().setScrollY(0.5f);
    cursor(100, 165);
    ASSERT_TRUE(hx->link.followCursor(true, nullptr));  // a drag in progress
    // Makes sure the drag has really narrowed the cursor; otherwise the check for free limits
    // after the reset would prove nothing.
    EXPECT_NE(1024.0f, input.pointer().maxX);
    if (viaInit) {
      owner->init();
    } else {
      owner->clear();
    }
    EXPECT_FALSE(scroll().active()) << viaInit;
    EXPECT_EQ(nullptr, scroll().handleX()) << viaInit;
    EXPECT_EQ(nullptr, scroll().background(0)) << viaInit;
    EXPECT_EQ(0.0f, scroll().scrollX()) << viaInit;
    EXPECT_EQ(0.0f, scroll().scrollY()) << viaInit;
    EXPECT_EQ(-1.0f, scroll().rangeX()) << viaInit;
    expectLimits(0, 0, 1024, 768, viaInit ? "init" : "clear");  // the cursor goes free
  }
}

// Deleting an item empties the slots that refer to it and leaves the others. The background is put
// in slots 0 and 3 to show that one item may fill several slots and that both are emptied.
TEST_F(StillFrameScrollTest, ADeletedItemLeavesTheController) {
  makeHandles();
  ScrollTestItem* bg = make("bg", 0, 0, 10, 10);
  ASSERT_TRUE(scroll().assign(hx, hy, nullptr));
  scroll().setBackgrounds(bg, nullptr, nullptr, bg);
  scroll().update();
  cursor(100, 165);
  ASSERT_TRUE(hx->link.followCursor(true, nullptr));
  expectLimits(100, 0, 300, 768, "dragging");
  // The handle is deleted in the middle of its drag, when nobody can let it go any more, so the
  // deletion itself has to free the cursor.
  ASSERT_TRUE(data.deleteItem(hx));
  EXPECT_EQ(nullptr, scroll().handleX());
  expectLimits(0, 0, 1024, 768, "deleted while dragged");
  ASSERT_TRUE(data.deleteItem(bg));
  EXPECT_EQ(nullptr, scroll().background(0));
  EXPECT_EQ(nullptr, scroll().background(3));
  EXPECT_EQ(hy, scroll().handleY());
  scroll().update();  // nothing of the deleted items is touched
  EXPECT_FLOAT_EQ(40.0f, hy->transform.y);
}

// The stored block: without a module the ten floats, little-endian.
TEST_F(StillFrameScrollTest, TheBlockWithoutAModuleIsTheTenFloats) {
  MemoryStream fresh;
  // The scroll is stored with its sign turned: script values 0 to 1 are kept as 0 to -1. The
  // previous scroll starts at +1, outside that span, so the first update() sees a change.
  EXPECT_EQ(40, scroll().write(fresh));
  EXPECT_EQ(hexOf(hex("00000000 00000000 000080bf 000080bf "  // scroll, range -1
                      "00000000 00000000 00000000 00000000 "  // grab cursor, grab scroll
                      "0000803f 0000803f")),                  // previous: none yet
            hexOf(streamBytes(fresh)));

  makeHandles();
  ASSERT_TRUE(scroll().assign(nullptr, nullptr, hxy));
  scroll().setScrollX(0.5f);
  scroll().setScrollY(0.25f);
  scroll().update();
  cursor(150, 80);
  // The drag is started directly, without the item's link. It records the cursor and the scroll of
  // that moment.
  ASSERT_TRUE(scroll().startDrag(hxy, true));
  // The scroll is changed after the grab and without an update(), so that the current, grab and
  // previous values differ in the block and a swapped pair of fields would show. A scroll of 0
  // must be written as plain zero bits, not as negative zero.
  scroll().setScrollX(1.0f);
  scroll().setScrollY(0.0f);
  MemoryStream stream;
  EXPECT_EQ(40, scroll().write(stream));
  EXPECT_EQ(hexOf(hex("000080bf 00000000 "    // scroll -1, 0
                      "0000c843 00004843 "    // range 400, 200
                      "00001643 0000a042 "    // grab cursor 150, 80
                      "000000bf 000080be "    // grab scroll -0.5, -0.25
                      "000000bf 000080be")),  // previous -0.5, -0.25
            hexOf(streamBytes(stream)));

  // Read into another item: the values, not the handles.
  ScrollTestItem* copy = make("copy", 100, 50, 200, 100);
  // The stream stands at its end after writing, so it is rewound first. read() returns the number
  // of bytes it took, the same 40 that write() reported.
  stream.seekTo(0);
  EXPECT_EQ(40, copy->scroll.read(stream));
  EXPECT_EQ(1.0f, copy->scroll.scrollX());
  EXPECT_EQ(400.0f, copy->scroll.rangeX());
  EXPECT_FALSE(copy->scroll.active());
  MemoryStream again;
  // Writing the copy again compares the grab and previous values too, which have no check of their
  // own here.
  EXPECT_EQ(40, copy->scroll.write(again));
  EXPECT_EQ(streamBytes(stream), streamBytes(again));
}

TEST_F(StillFrameScrollTest, ATruncatedOrNonFiniteBlockFails) {
  scroll().setScrollX(0.5f);
  MemoryStream source;
  ASSERT_EQ(40, scroll().write(source));
  const std::string bytes = streamBytes(source);
  ScrollTestItem* target = make("target", 0, 0, 10, 10);
  // The lengths run from 0 to 39 in steps of 3, so cuts fall both between floats and inside them;
  // none reaches the full 40 bytes.
  for (size_t length = 0; length < bytes.size(); length += 3) {
    MemoryStream cut(bytes.data(), int32_t(length));
    log.clear();
    EXPECT_LT(target->scroll.read(cut), 0) << length;
    EXPECT_EQ(1, log.count("StillFrame [target] scroll block is truncated or invalid")) << length;
  }
  const float bad[] = {std::numeric_limits<float>::quiet_NaN(),
                       std::numeric_limits<float>::infinity()};
  // Samples fields 0, 3, 6 and 9, one each from the scroll, the range, the grab scroll and the
  // previous scroll. Each is overwritten in a copy, so the other nine stay valid.
  for (size_t field = 0; field < 10; field += 3) {
    for (float value : bad) {
      std::string broken = bytes;
      std::memcpy(&broken[field * 4], &value, 4);
      MemoryStream stream(broken.data(), int32_t(broken.size()));
      EXPECT_LT(target->scroll.read(stream), 0) << field;
    }
  }
  // The source holds a scroll of 0.5 in its first float, which many of the cut and broken blocks
  // still contain intact. The target stays at 0, so the values are taken over after the whole
  // block has passed.
  EXPECT_EQ(0.0f, target->scroll.scrollX());  // nothing taken from a failed block
}

// In a module the seven references come first, written by name.
class StillFrameScrollModuleTest : public SFModuleTest {};

TEST_F(StillFrameScrollModuleTest, TheBlockInAModuleStartsWithSevenReferences) {
  SFModuleScript& m = open("m");
  ScrollTestItem* owner = m.createItem("owner");
  ASSERT_NE(nullptr, owner);
  MemoryStream stream;
  // An empty reference is a 2-byte length of 0, so seven of them take 14 bytes and the ten floats
  // 40, which makes 54.
  EXPECT_EQ(54, owner->scroll.write(stream));
  EXPECT_EQ(hexOf(hex("0000 0000 0000 "       // X, Y, XY handles: none
                      "0000 0000 0000 0000 "  // backgrounds: none
                      "00000000 00000000 000080bf 000080bf "
                      "00000000 00000000 00000000 00000000 "
                      "0000803f 0000803f")),
            hexOf(streamBytes(stream)));
}

// References are stored as names and looked up in a second step, so a block can refer to items
// that are restored after it.
TEST_F(StillFrameScrollModuleTest, TheReferencesResolveAfterTheModulesRestore) {
  SFModuleScript& m = open("m");
  ScrollTestItem* owner = m.createItem("owner");
  ScrollTestItem* copy = m.createItem("copy");
  std::vector<ScrollTestItem*> refs;
  for (const char* name : {"hx", "hy", "hxy", "b1", "b2", "b3", "b4"}) {
    refs.push_back(m.createItem(name));
    ASSERT_NE(nullptr, refs.back()) << name;
  }
  ASSERT_TRUE(owner && copy);
  ASSERT_TRUE(owner->scroll.assign(refs[0], nullptr, refs[2]));
  owner->scroll.setBackgrounds(refs[3], refs[4], nullptr, refs[6]);
  owner->scroll.setScrollX(0.5f);
  MemoryStream stream;
  const int32_t written = owner->scroll.write(stream);
  // 7 references (four names of 4 bytes, three empty) and 40 bytes.
  EXPECT_EQ(7 * 2 + (4 + 5 + 4 + 4 + 4) + 40, written);
  // The length is given because the text contains zero bytes. The 15 bytes are 2 + 4 for the X
  // handle, 2 for the empty Y handle and 2 + 5 for the two-way one.
  EXPECT_EQ(std::string("\x04\x00m:hx\x00\x00\x05\x00m:hxy", 15),
            streamBytes(stream).substr(0, 15));

  // Fills the three slots with a handle that isn't in the block, so the checks below show that
  // reading drops old handles, also for the slot stored as empty.
  ASSERT_TRUE(copy->scroll.assign(refs[1], refs[1], refs[1]));
  stream.seekTo(0);
  ASSERT_EQ(written, copy->scroll.read(stream));
  EXPECT_EQ(nullptr, copy->scroll.handleX());  // queued, not yet resolved
  EXPECT_EQ(0.5f, copy->scroll.scrollX());
  // Resolves the queued names. Until this runs the handle slots are null, while the plain values
  // are already in place.
  m.restoreItemLinks();
  EXPECT_EQ(refs[0], copy->scroll.handleX());
  EXPECT_EQ(nullptr, copy->scroll.handleY());
  EXPECT_EQ(refs[2], copy->scroll.handleXY());
  EXPECT_EQ(refs[3], copy->scroll.background(0));
  EXPECT_EQ(refs[4], copy->scroll.background(1));
  EXPECT_EQ(nullptr, copy->scroll.background(2));
  EXPECT_EQ(refs[6], copy->scroll.background(3));
  MemoryStream again;
  // The same length and bytes show that the resolved references write back to the names they were
  // read from.
  EXPECT_EQ(written, copy->scroll.write(again));
  EXPECT_EQ(streamBytes(stream), streamBytes(again));
}

}  // namespace
