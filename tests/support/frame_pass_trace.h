// A frame-pass observer for tests: while it lives it writes "begin <pass>"
// and "end <pass>" for every pass it hears, to its own lines or to the sink
// it is given (so that they fall among a test's other trace lines).
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "render/frame_passes.h"

class FramePassTrace : public FramePassObserver {
 public:
  using Sink = std::function<void(const std::string&)>;
  explicit FramePassTrace(Sink sink = {}) : m_sink(std::move(sink)) {
    render_test::setFramePassObserver(this);
  }
  ~FramePassTrace() override { render_test::setFramePassObserver(nullptr); }
  FramePassTrace(const FramePassTrace&) = delete;
  FramePassTrace& operator=(const FramePassTrace&) = delete;

  void passBegins(FramePass pass) override { add(std::string("begin ") + framePassName(pass)); }
  void passEnds(FramePass pass) override { add(std::string("end ") + framePassName(pass)); }

  std::vector<std::string> lines;

 private:
  void add(const std::string& line) {
    if (m_sink) {
      m_sink(line);
    } else {
      lines.push_back(line);
    }
  }
  Sink m_sink;
};
