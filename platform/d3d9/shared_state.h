// The state the Direct3D objects of every device share: the scripted
// description, the record of calls and draws, the held display and the
// serial numbers. Internal to the Direct3D devices.
#pragma once

#include <atomic>
#include <deque>
#include <initializer_list>
#include <map>
#include <mutex>
#include <vector>

#include "platform/d3d9/d3d9_test.h"

namespace platform {
namespace d3d9 {

struct SharedState {
  std::recursive_mutex lock;
  test::D3D9Script script;
  std::deque<test::D3D9Call> calls;
  // CreateDevice calls still refused because another program holds the
  // display (-1: until restored).
  int displayHeld = 0;
  int nextDevice = 1;
  int nextQuery = 1;
  int nextResource = 1;
  int liveResources = 0;
  // Live default-pool resources by the serial number of their device.
  std::map<int, int> defaultPool;
  std::deque<test::D3D9Draw> draws;
};

SharedState& shared();

// Whether calls and draws are recorded (off unless a test turns it on). The
// record functions below do nothing while it is off; callers whose arguments
// cost something to gather ask first.
extern std::atomic<bool> g_recording;
inline bool recording() { return g_recording.load(std::memory_order_relaxed); }

// D3D_OK, or the result scripted for this call of `method`.
HRESULT scriptedFailure(const char* method);
// The same for a creation call that asks for `pool`.
HRESULT scriptedFailure(const char* method, D3DPOOL pool);

// Appends a call to the record; the oldest calls are dropped beyond a bound
// so a long run does not grow without end.
void record(int device, int query, const char* method, HRESULT result, std::vector<double> args,
            const RECT* rect = nullptr);
inline void record(int device, int query, const char* method, HRESULT result,
                   std::initializer_list<double> args, const RECT* rect = nullptr) {
  if (recording()) record(device, query, method, result, std::vector<double>(args), rect);
}
// The same for a call of a resource (by its serial number).
void recordObject(int device, int object, const char* method, HRESULT result,
                  std::vector<double> args);
inline void recordObject(int device, int object, const char* method, HRESULT result,
                         std::initializer_list<double> args) {
  if (recording()) recordObject(device, object, method, result, std::vector<double>(args));
}
// Appends a draw to the record of draws, bounded the same way.
void recordDraw(test::D3D9Draw draw);

// Registers "d3d9.dll" with its entry with the library service.
void registerLibrary(bool withEntry);

}  // namespace d3d9
}  // namespace platform
