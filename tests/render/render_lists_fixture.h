// Render lists under test: contexts that record what the lists ask of them
// (into one shared trace) and file the entries a test gives them, a fake
// render core for the camera, the detail level and the shader reset, and a
// fixture that makes its lists the current ones.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "render/render_list_services.h"
#include "render/render_lists.h"

struct FiledEntry {
  int32_t row;
  int32_t key;
  float distance;
  int32_t instance;
};

// The shared trace; `onStep` runs after every line is added.
struct Trace {
  void add(const std::string& line) {
    lines.push_back(line);
    if (onStep) onStep();
  }
  std::vector<std::string> lines;
  std::function<void()> onStep;
};

class TraceContext : public ObjectContext {
 public:
  TraceContext(RenderObjectLink* owner, std::string tag, Trace* trace)
      : ObjectContext(owner), tag(std::move(tag)), trace(trace) {}
  ~TraceContext() override { trace->add("delete " + tag); }

  void collect(const Matrix34& camera) override {
    trace->add("collect " + tag);
    lastCamera = camera;
    for (const FiledEntry& f : files) {
      RenderDrawEntry entry{owner, f.instance, {0, 0, 0}, f.distance, 0.0f};
      lists->fileEntry(f.row, f.key, entry);
    }
  }
  bool updateInstances() override {
    trace->add("update " + tag);
    if (deleteSelfInUpdate) {
      delete this;  // the way a context that loses its last instance goes
      return false;
    }
    return visibleAnswer;
  }
  // Draws `run` consecutive own entries (at least one).
  int32_t renderRange(RenderDrawBucket& bucket, int32_t index, int32_t step) override {
    trace->add("range " + tag + " key " + std::to_string(bucket.key) + " at " +
                     std::to_string(index) + " inst " +
                     std::to_string(bucket.entries[index].instance));
    if (stuck) return index;
    int32_t next = index;
    for (int32_t n = 0; n < run; ++n) {
      next += step;
      if (next < 0 || next >= bucket.count || bucket.entries[next].link != owner) break;
    }
    return next;
  }
  bool renderDepthPass() override {
    trace->add("depth " + tag);
    return true;
  }
  bool renderShadowPass(float x, float z, float a) override {
    trace->add("shadow " + tag + " " + std::to_string(int(x)) + " " +
                     std::to_string(int(z)) + " " + std::to_string(int(a)));
    return true;
  }

  std::string tag;
  Trace* trace;
  RenderLists* lists = nullptr;
  std::vector<FiledEntry> files;
  bool visibleAnswer = true;
  bool deleteSelfInUpdate = false;
  bool stuck = false;  // a faulty context that never moves on
  int32_t run = 1;
  Matrix34 lastCamera;
};

class FakeRenderCore : public RenderListCoreService {
 public:
  bool sceneCameraView(Matrix34& view) override {
    if (!hasCamera) return false;
    view = camera;
    return true;
  }
  bool detailsMinimum() override { return minimum; }
  void resetCurrentShaders() override { trace->add("reset shaders"); }

  bool hasCamera = false;
  Matrix34 camera;
  bool minimum = false;
  Trace* trace = nullptr;
};

class RenderListsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_renderLists = &lists;
    core.trace = &traceLog;
    renderListServices().core = &core;
  }
  void TearDown() override {
    renderListServices() = RenderListServices{};
    g_renderLists = nullptr;
  }

  // A named link with a recording context attached.
  RenderObjectLink& addObject(const std::string& tag) {
    links.push_back(std::make_unique<RenderObjectLink>());
    RenderObjectLink& link = *links.back();
    link.setName(tag.c_str());
    TraceContext* context = new TraceContext(&link, tag, &traceLog);
    context->lists = &lists;
    EXPECT_TRUE(link.attach(context));
    return link;
  }
  static TraceContext& contextOf(RenderObjectLink& link) {
    return *static_cast<TraceContext*>(link.context());
  }
  std::vector<std::string> linkOrder() const {
    std::vector<std::string> names;
    for (RenderObjectLink* l = lists.firstLink(); l; l = RenderLists::nextLink(l)) {
      names.push_back(l->name());
    }
    return names;
  }

  Trace traceLog;
  std::vector<std::string>& trace = traceLog.lines;
  FakeRenderCore core;
  RenderLists lists;
  std::vector<std::unique_ptr<RenderObjectLink>> links;
};
