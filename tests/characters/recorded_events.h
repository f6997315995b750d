// The script events the world effects queue, recorded: label, then the
// call's entries, and each call's delay.
#pragma once

#include <string>
#include <vector>

#include "objects/world_effects.h"
#include "script/script_call.h"

class RecordedEvents : public WorldEffects {
 public:
  RecordedEvents() { setWorldEffects(this); }
  ~RecordedEvents() override { setWorldEffects(nullptr); }
  RecordedEvents(const RecordedEvents&) = delete;
  RecordedEvents& operator=(const RecordedEvents&) = delete;

  bool queueScriptEvent(const ScriptCall& call, const char* label) override {
    std::vector<std::string> entry{label ? label : ""};
    for (const std::string& arg : call.args) entry.push_back(arg);
    delays.push_back(call.delay);
    events.push_back(entry);
    return true;
  }

  std::vector<std::vector<std::string>> events;
  std::vector<double> delays;
};
