// The state the Direct3D objects of every device share and the test
// interface that reads and scripts it.
#include "platform/d3d9/shared_state.h"

namespace platform {
namespace d3d9 {

namespace {

// The record keeps this many calls; older ones are dropped.
constexpr size_t kRecordLimit = 100000;
// Draws carry a copy of the state, so fewer of them are kept.
constexpr size_t kDrawRecordLimit = 4096;

void append(test::D3D9Call call) {
  auto& calls = shared().calls;
  calls.push_back(std::move(call));
  if (calls.size() > kRecordLimit) calls.erase(calls.begin(), calls.begin() + kRecordLimit / 2);
}

}  // namespace

std::atomic<bool> g_recording{false};

SharedState& shared() {
  // Never destroyed: the application object, destroyed at process exit,
  // still releases its Direct3D objects from its destructor.
  static SharedState* s = new SharedState();
  return *s;
}

HRESULT scriptedFailure(const char* method) { return scriptedFailure(method, D3DPOOL(-1)); }

HRESULT scriptedFailure(const char* method, D3DPOOL pool) {
  std::lock_guard<std::recursive_mutex> g(shared().lock);
  if (shared().script.failures.empty()) return D3D_OK;
  auto it = shared().script.failures.find(method);
  if (it == shared().script.failures.end()) return D3D_OK;
  test::D3D9Failure& failure = it->second;
  // A call without a pool (-1) is taken by every failure.
  if (uint32_t(pool) < 32 && !(failure.pools & test::poolBit(pool))) return D3D_OK;
  if (failure.skip > 0) {
    --failure.skip;
    return D3D_OK;
  }
  if (failure.times == 0) return D3D_OK;
  if (failure.times > 0) --failure.times;
  return failure.result;
}

void record(int device, int query, const char* method, HRESULT result, std::vector<double> args,
            const RECT* rect) {
  if (!recording()) return;
  std::lock_guard<std::recursive_mutex> g(shared().lock);
  test::D3D9Call call;
  call.device = device;
  call.query = query;
  call.method = method;
  call.result = result;
  call.args = std::move(args);
  if (rect) {
    call.hasRect = true;
    call.rect = *rect;
  }
  append(std::move(call));
}

void recordObject(int device, int object, const char* method, HRESULT result,
                  std::vector<double> args) {
  if (!recording()) return;
  std::lock_guard<std::recursive_mutex> g(shared().lock);
  test::D3D9Call call;
  call.device = device;
  call.object = object;
  call.method = method;
  call.result = result;
  call.args = std::move(args);
  append(std::move(call));
}

void recordDraw(test::D3D9Draw draw) {
  if (!recording()) return;
  std::lock_guard<std::recursive_mutex> g(shared().lock);
  auto& draws = shared().draws;
  draws.push_back(std::move(draw));
  if (draws.size() > kDrawRecordLimit) {
    draws.erase(draws.begin(), draws.begin() + kDrawRecordLimit / 2);
  }
}

}  // namespace d3d9

namespace test {

D3D9Script& d3d9Script() { return d3d9::shared().script; }

void setD3D9Recording(bool on) { d3d9::g_recording.store(on, std::memory_order_relaxed); }

bool d3d9Recording() { return d3d9::recording(); }

std::vector<D3D9Call> d3d9Calls() {
  std::lock_guard<std::recursive_mutex> g(d3d9::shared().lock);
  return std::vector<D3D9Call>(d3d9::shared().calls.begin(), d3d9::shared().calls.end());
}

std::vector<D3D9Call> d3d9Calls(const std::string& method) {
  std::lock_guard<std::recursive_mutex> g(d3d9::shared().lock);
  std::vector<D3D9Call> out;
  for (const D3D9Call& call : d3d9::shared().calls) {
    if (call.method == method) out.push_back(call);
  }
  return out;
}

std::vector<D3D9Call> d3d9ObjectCalls(int object) {
  std::lock_guard<std::recursive_mutex> g(d3d9::shared().lock);
  std::vector<D3D9Call> out;
  for (const D3D9Call& call : d3d9::shared().calls) {
    if (call.object == object) out.push_back(call);
  }
  return out;
}

void clearD3D9Calls() {
  std::lock_guard<std::recursive_mutex> g(d3d9::shared().lock);
  d3d9::shared().calls.clear();
  d3d9::shared().draws.clear();
}

std::vector<D3D9Draw> d3d9Draws() {
  std::lock_guard<std::recursive_mutex> g(d3d9::shared().lock);
  return std::vector<D3D9Draw>(d3d9::shared().draws.begin(), d3d9::shared().draws.end());
}

int liveD3D9ResourceCount() {
  std::lock_guard<std::recursive_mutex> g(d3d9::shared().lock);
  return d3d9::shared().liveResources;
}

void restoreD3D9Display() {
  std::lock_guard<std::recursive_mutex> g(d3d9::shared().lock);
  d3d9::shared().displayHeld = 0;
}

}  // namespace test
}  // namespace platform
