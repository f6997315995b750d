// A model a pose lookup marks keeps animating as if in view, so that its
// bones are there while it is off screen.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "tests/objects/model_motion_fixture.h"

namespace {

// Records the out-of-view argument of every animation update.
class ViewRecordingAnimation : public RootMotionAnimation {
 public:
  using RootMotionAnimation::RootMotionAnimation;
  bool update(const TimeFrame&, bool outOfView) override {
    updates.push_back(outOfView);
    return true;
  }
  std::vector<bool> updates;
};

class ModelAlwaysEvaluateTest : public ModelMotionTest {
 protected:
  ModelAlwaysEvaluateTest() { setModelAnimationFactory(&makeRecording); }
  static std::unique_ptr<ModelAnimation> makeRecording(Model&) {
    return std::make_unique<ViewRecordingAnimation>(skeleton());
  }
};

TEST_F(ModelAlwaysEvaluateTest, AMarkedModelAnimatesAsInViewWhenOutOfIt) {
  ModelResource& r = resource("crate", {"box"});
  Model* m = placed(r, "crate_1");
  ASSERT_NE(nullptr, m);
  auto* animation = dynamic_cast<ViewRecordingAnimation*>(m->animation());
  ASSERT_NE(nullptr, animation);
  const struct {
    bool inView;
    bool marked;
    bool outOfView;
  } cases[] = {
      {true, false, false},
      {false, false, true},
      {false, true, false},
      {true, true, false},
  };
  for (const auto& c : cases) {
    if (c.inView) m->flags |= Model::kInView;
    else m->flags &= ~Model::kInView;
    if (c.marked) m->flags |= Model::kAlwaysEvaluate;
    else m->flags &= ~Model::kAlwaysEvaluate;
    animation->updates.clear();
    EXPECT_TRUE(m->updateStep(frame, 0));
    ASSERT_EQ(1u, animation->updates.size()) << c.inView << c.marked;
    EXPECT_EQ(c.outOfView, animation->updates[0]) << c.inView << c.marked;
  }
}

}  // namespace
