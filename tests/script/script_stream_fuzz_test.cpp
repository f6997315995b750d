// Mutation loops over the script host's readers of saved data: the event
// table, the event stack, a timer core and the engine's saved section. Every
// mutated input is read without a crash or a read outside the data, and a
// read either fails or reports at most the bytes it was given. Run under
// AddressSanitizer with -DENGINE_SANITIZE=ON.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>

#include "core/memory_stream.h"
#include "script/event_stack.h"
#include "script/script_world.h"
#include "script/timer_core.h"
#include "tests/script/script_host.h"
#include "tests/support/test_support.h"

namespace {

// Byte flips, truncations, inserted bytes and length fields forced to
// extreme values: what a damaged saved game holds.
std::string mutate(std::string data, std::mt19937& random) {
  auto pick = [&](size_t bound) { return bound ? size_t(random() % bound) : 0; };
  for (int steps = 1 + int(pick(3)); steps > 0; --steps) {
    const size_t at = pick(data.size());
    switch (pick(5)) {
      case 0:
        if (!data.empty()) data[at] = char(random());
        break;
      case 1:
        data.resize(at);
        break;
      case 2:
        data.insert(at, std::string(1 + pick(8), char(random())));
        break;
      case 3:
        if (at + 2 <= data.size()) std::memset(&data[at], 0xFF, 2);
        break;
      default:
        if (at + 4 <= data.size()) std::memset(&data[at], pick(2) ? 0xFF : 0x7F, 4);
        break;
    }
  }
  return data;
}

// With `explained`, every refused input must have logged an error line
// saying why.
void fuzz(const std::string& valid, const std::function<int32_t(DataStream&)>& read,
          bool explained = false) {
  std::mt19937 random(4357);
  for (int i = 0; i < 3000; ++i) {
    const std::string input = mutate(valid, random);
    MemoryStream stream(input.data(), int32_t(input.size()));
    LogCapture log;
    const int32_t n = read(stream);
    EXPECT_LE(n, int32_t(input.size())) << i;
    EXPECT_LE(stream.tell(), int32_t(input.size())) << i;
    if (explained && n < 0) {
      bool said = false;
      for (const LogMessage& m : log.messages()) said = said || m.level <= LOG_ERROR;
      EXPECT_TRUE(said) << i;
    }
  }
}

std::string bytes(MemoryStream& stream) {
  return std::string(reinterpret_cast<const char*>(stream.buffer()), size_t(stream.size()));
}

const EventOwner kFuzzOwner{"TimerItem", "fuzz"};

TEST(ScriptStreamFuzz, EventTable) {
  ScriptEventTable table;
  table.set(ON_ACTION, "handler", kFuzzOwner);
  table.set(ON_SCROLL_Y_LIMIT_LEAVE, "last", kFuzzOwner);
  MemoryStream valid;
  table.write(valid);
  fuzz(bytes(valid), [](DataStream& s) {
    ScriptEventTable back;
    return back.read(s);
  });
}

TEST(ScriptStreamFuzz, EventStack) {
  EventStack stack;
  ScriptEventTable active;
  stack.push(active, "menu");
  stack.setEvent(active, "menu", ON_MOUSE_DOWN, "press", kFuzzOwner);
  stack.push(active, "$top");
  MemoryStream valid;
  stack.write(valid);
  fuzz(bytes(valid), [](DataStream& s) {
    EventStack back;
    return back.read(s);
  });
}

TEST(ScriptStreamFuzz, TimerCore) {
  MemoryStream valid;
  {
    TimerCoreAPI api;
    api.core()->create("one", 1.0f)->events().set(ON_ACTION, "tick", kFuzzOwner);
    api.core()->createSystem("two", 2.0f);
    api.write(valid);
    api.deleteAll();
  }
  LogCapture quiet;  // the refusals are expected
  fuzz(bytes(valid), [](DataStream& s) {
    TimerCoreAPI back;
    const int32_t n = back.read(s);
    back.deleteAll();
    return n;
  });
}

TEST(ScriptStreamFuzz, EngineSavedSection) {
  ScriptHost host;
  host.engine().bindings().triggers().onEnter = "enter";
  host.engine().bindings().world().events().set(ON_PLAY, "play", ScriptWorld::owner());
  MemoryStream valid;
  host.engine().saveState(valid);
  fuzz(bytes(valid), [&](DataStream& s) { return host.engine().loadState(s); }, true);
}

}  // namespace
