// A resource kind for the resource-manager tests and the surroundings it
// runs in: a package with its header and data files, the clocks, and fake
// game-core and application services that record what they are asked.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/game_time.h"
#include "render/resource_manager.h"
#include "render/resource_object.h"
#include "render/resource_services.h"
#include "tests/files/database_fixture.h"

// What the test resources do, set per test, and what they were asked.
struct TestResourceScript {
  int32_t headerResult = 0;  // 0: the header's size
  bool headerCreates = true;
  bool headerThrows = false;
  int32_t dataResult = 0;  // 0: the data's size
  bool dataThrows = false;
  bool allocateOk = true;
  // Called inside the device allocation.
  std::function<void()> onAllocate;
  std::vector<std::string> calls;
};
inline TestResourceScript& testScript() {
  static TestResourceScript script;
  return script;
}

class TestResource : public ResourceObject {
 public:
  static int32_t readHeader(const char* name, DataStream& stream,
                            ResourceHolder<TestResource>& holder) {
    TestResourceScript& s = testScript();
    s.calls.push_back(std::string("header ") + name);
    if (s.headerThrows) throw std::runtime_error("bad header");
    if (!s.headerCreates) return 0;
    TestResource* resource = new TestResource();
    holder.resource = resource;
    resource->header.resize(size_t(stream.size()));
    if (!resource->header.empty()) stream.read(&resource->header[0], stream.size());
    return s.headerResult ? s.headerResult : stream.size();
  }
  ~TestResource() override { testScript().calls.push_back("delete"); }

  void freeData() override {
    testScript().calls.push_back("freeData");
    data.clear();
  }
  bool allocate(const char* name) override {
    TestResourceScript& s = testScript();
    s.calls.push_back(std::string("allocate ") + name);
    if (s.onAllocate) s.onAllocate();
    return s.allocateOk;
  }
  void releaseAllocation(int flag) override {
    testScript().calls.push_back("releaseAllocation " + std::to_string(flag));
  }
  void releaseSecondAllocation() override { testScript().calls.push_back("releaseSecond"); }
  int32_t readData(DataStream& stream, const char* name) override {
    TestResourceScript& s = testScript();
    s.calls.push_back(std::string("readData ") + name);
    if (s.dataThrows) throw std::runtime_error("bad data");
    data.resize(size_t(stream.size()));
    if (!data.empty()) stream.read(&data[0], stream.size());
    return s.dataResult ? s.dataResult : stream.size();
  }
  void prepareDelete(const char* name) override {
    testScript().calls.push_back(std::string("prepareDelete ") + name);
  }

  std::string header;
  std::string data;
};

// Header ".tsh", data ".tsd".
inline constexpr ResourceKind kTestKind{"test data", "thing", ".tsh", "", ".tsd", "", ""};
// Header only: the data step reads nothing.
inline constexpr ResourceKind kHeaderOnlyKind{"test header", "thing", ".tsh", "", "", "", ""};

using TestItem = ResourceItem<TestResource>;
using TestHolder = ResourceHolder<TestResource>;
// Stage numbers of a kind with progress of its own, as models have.
using TestManager = ZelkResourceManager<TestResource, 2, 8>;

class NamedReferrer : public ResourceReferrer {
 public:
  explicit NamedReferrer(std::string name) : m_name(std::move(name)) {}
  const char* referrerName() const override { return m_name.c_str(); }

 private:
  std::string m_name;
};

class FakeGameCore : public ResourceGameCoreService {
 public:
  platform::CriticalSection& loaderSection() override { return section; }
  void progressStep(int stage, float fraction) override { steps.emplace_back(stage, fraction); }
  platform::CriticalSection section;
  std::vector<std::pair<int, float>> steps;
};

class FakeApplication : public ResourceApplicationService {
 public:
  bool inDebugExit() const override { return debugExit; }
  bool debugExit = false;
};

// The package holds headers of "alpha" and "beta" and the data of "alpha".
class ResourceTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    testScript() = TestResourceScript();
    writePackage("game.dat", {{".tsh", {{"alpha", "HEAD-A"}, {"beta", "HEAD-B"}}},
                              {".tsd", {{"alpha", "DATA-A", true}}}});
    ASSERT_TRUE(db.init(false));
    g_fileDatabase = &db;
    savedTime = g_gameTime;
    g_gameTime = &time;
    savedStartup = clockStartupMode();
    setClockStartupMode(false);
    savedServices = resourceServices();
    resourceServices() = ResourceServices{&application, &gameCore};
  }
  void TearDown() override {
    resourceServices() = savedServices;
    setClockStartupMode(savedStartup);
    g_gameTime = savedTime;
    DatabaseTest::TearDown();
  }
  std::vector<std::string>& calls() { return testScript().calls; }

  FileDatabase db;
  GameTime time;
  FakeGameCore gameCore;
  FakeApplication application;

 private:
  GameTime* savedTime = nullptr;
  bool savedStartup = true;
  ResourceServices savedServices;
};
