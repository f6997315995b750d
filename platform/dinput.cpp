// The DirectInput object, its devices and the records that the window pump
// and tests feed them. All state sits in one table behind one lock; the
// devices of every DirectInput object see the same attached-device list.
// The calls a game makes every frame (Acquire, Poll, GetDeviceData) answer
// without the lock while the device is acquired with nothing buffered and
// the caller is the game's thread, from atomics the locked calls keep up
// to date.
#include "platform/dinput.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <set>

#include "platform/clock.h"
#include "platform/host_backend.h"
#include "platform/joystick_source.h"
#include "platform/platform_backend.h"

namespace platform {

bool operator==(const GUID& a, const GUID& b) {
  return a.data1 == b.data1 && a.data2 == b.data2 && a.data3 == b.data3 &&
         std::memcmp(a.data4, b.data4, sizeof a.data4) == 0;
}

const DIDATAFORMAT c_dfDIMouse{sizeof(DIDATAFORMAT), 24, 0x2, 16, 7};
const DIDATAFORMAT c_dfDIKeyboard{sizeof(DIDATAFORMAT), 24, 0x0, 256, 256};
const DIDATAFORMAT c_dfDIJoystick{sizeof(DIDATAFORMAT), 24, 0x1, 80, 44};
// Our own identity for the one interface this layer hands out.
const GUID IID_IDirectInput8A{0x44490800, 0x0008, 0x0001, {'D', 'I', 'N', 'P', 'U', 'T', '8', 'A'}};

namespace {

using test::DirectInputCall;
using test::InputDeviceDescription;

const char* const kCallNames[] = {"Create",        "EnumDevices",   "CreateDevice",
                                  "GetCapabilities", "EnumObjects", "SetCooperativeLevel",
                                  "SetDataFormat", "SetProperty",   "Acquire",
                                  "Poll",          "GetDeviceData", "Unacquire"};
// Recorded like the calls a test can make fail, but never failing.
constexpr uint32_t kUnacquireCall = uint32_t(DirectInputCall::GetDeviceData) + 1;

// Whether this thread owns the call record below.
thread_local bool t_ownsCallLog = false;

// The call record for tests. A long run reads the devices every frame, so
// it keeps the latest calls in bounded lists of entries that name their
// device by an index into a table of names (0: the DirectInput object),
// and makes their texts only when a test asks. The thread of the first
// call (the game's) writes a ring of its own without the lock and without
// an atomic read-modify-write; calls of other threads go under the lock
// into a second list, each stamped with the number of the first thread's
// calls before it, and reading merges the two.
struct CallLog {
  static constexpr uint64_t kSize = 8192;
  static constexpr uint32_t kMaxNames = 0xFFFFFF;  // the device field's range

  struct OtherCall {
    uint64_t after;  // the owner's calls before this one
    uint32_t call;
    uint32_t device;
  };

  bool owner = false;  // whether a thread owns it yet; under the lock
  // The owner's calls: each entry holds the low half of its position, the
  // call and the device; the position tells an entry that the owner has
  // overwritten meanwhile.
  std::atomic<uint64_t> ring[kSize] = {};
  std::atomic<uint64_t> count{0};  // the owner's calls so far
  uint64_t start = 0;              // the owner's position at the last clear; under the lock
  std::deque<OtherCall> others;    // under the lock
  std::vector<std::string> names{std::string()};  // under the lock

  static bool owned() { return t_ownsCallLog; }
  // A call of the owner, with or without the lock.
  void addOwn(uint32_t call, uint32_t device) {
    const uint64_t at = count.load(std::memory_order_relaxed);
    ring[at % kSize].store(uint64_t(uint32_t(at)) << 32 | uint64_t(call) << 24 | device,
                           std::memory_order_relaxed);
    count.store(at + 1, std::memory_order_release);
  }
  // A call under the lock; the first one names the owner.
  void add(uint32_t call, uint32_t device) {
    if (!owner) owner = t_ownsCallLog = true;
    if (owned()) return addOwn(call, device);
    if (others.size() >= kSize) others.pop_front();
    others.push_back(OtherCall{count.load(std::memory_order_acquire), call, device});
  }
  // Under the lock.
  void clear() {
    start = count.load(std::memory_order_acquire);
    others.clear();
  }
  // The index of a device name; names only ever join the table, and only
  // once each (past the field's range, new names share its last index).
  uint32_t nameId(const std::string& name) {
    for (size_t i = 0; i < names.size(); ++i) {
      if (names[i] == name) return uint32_t(i);
    }
    if (names.size() > kMaxNames) return kMaxNames;
    names.push_back(name);
    return uint32_t(names.size() - 1);
  }
  // The texts of the latest calls since the clear, oldest first; under the
  // lock.
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    auto text = [&](uint32_t call, uint32_t device) {
      const std::string& name = names[device];
      out.push_back(name.empty() ? std::string(kCallNames[call]) : name + "." + kCallNames[call]);
    };
    const uint64_t end = count.load(std::memory_order_acquire);
    uint64_t at = std::max(start, end > kSize ? end - kSize : 0);
    auto ownUpTo = [&](uint64_t limit) {
      for (; at < limit; ++at) {
        const uint64_t entry = ring[at % kSize].load(std::memory_order_relaxed);
        // Overwritten by the owner since `end` was read: no longer among
        // the latest.
        if (uint32_t(entry >> 32) != uint32_t(at)) continue;
        text(uint32_t(entry >> 24) & 0xFF, uint32_t(entry) & 0xFFFFFF);
      }
    };
    for (const OtherCall& c : others) {
      ownUpTo(std::min(c.after, end));
      text(c.call, c.device);
    }
    ownUpTo(end);
    if (out.size() > kSize) out.erase(out.begin(), out.end() - long(kSize));
    return out;
  }
};

struct Attached {
  InputDeviceDescription description;
  GUID instance;
  GUID product;
  int joystick = -1;  // the joystick source's id, for the backend's joysticks
};

struct Failure {
  DirectInputCall call;
  HRESULT result;
  std::string name;
};

class Device;

struct InputState {
  std::recursive_mutex lock;
  std::vector<Attached> attached;
  // The SDL backend's joysticks, listed after the devices above; made at
  // the first listing on that backend.
  std::unique_ptr<JoystickSource> joysticks;
  bool joysticksTried = false;
  std::vector<Attached> sourceJoysticks;
  std::vector<Failure> failures;
  // Whether `failures` has any entry, for the calls that skip the lock.
  std::atomic<bool> anyFailure{false};
  std::vector<Device*> devices;
  CallLog calls;
  int liveObjects = 0;
  uint32_t sequence = 0;
  bool keys[256] = {};
};

InputState& st();

uint32_t kindOf(uint32_t devType) { return devType & 0xFF; }

void addDevices(InputState& s, const std::vector<InputDeviceDescription>& devices) {
  s.attached.clear();
  uint32_t index = 0;
  for (const auto& d : devices) {
    Attached a;
    a.description = d;
    a.instance = GUID{0x6F1D2B60u + index, 0xD5A0, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0, 0, 0}};
    a.product = GUID{0x00000000u + kindOf(d.devType), 0, 0, {'P', 'I', 'D', 'V', 'I', 'D', 0, 0}};
    s.attached.push_back(a);
    ++index;
  }
}

// Lists the backend's joysticks anew (on the SDL backend only); under the
// lock. Each keeps its instance GUID while it stays attached.
void refreshJoysticks(InputState& s) {
  if (platformBackend() != PlatformBackend::kSdl) {
    s.sourceJoysticks.clear();
    return;
  }
  if (!s.joysticksTried) {
    s.joysticksTried = true;
    std::string why;
    s.joysticks = makeHostJoysticks(&why);
    if (!s.joysticks) platformReportOnce("joysticks", "No joysticks (" + why + ")");
  }
  s.sourceJoysticks.clear();
  if (!s.joysticks) return;
  for (const JoystickSource::Joystick& j : s.joysticks->attached()) {
    Attached a;
    a.description = {DI8DEVTYPE_JOYSTICK, j.name, j.name, j.axes, j.buttons, j.hats};
    a.instance = GUID{0x6F1E0000u + uint32_t(j.id), 0xD5A0, 0x11CF,
                      {0xBF, 0xC7, 0x44, 0x45, 0x53, 'J', 0, 0}};
    a.product = GUID{DI8DEVTYPE_JOYSTICK, 0, 0, {'P', 'I', 'D', 'V', 'I', 'D', 0, 0}};
    a.joystick = j.id;
    s.sourceJoysticks.push_back(a);
  }
}

std::vector<InputDeviceDescription> defaultDevices() {
  return {{DI8DEVTYPE_MOUSE, "Mouse", "Mouse", 3, 3},
          {DI8DEVTYPE_KEYBOARD, "Keyboard", "Keyboard", 0, 128}};
}

InputState& st() {
  // Never destroyed: devices may be released from static destructors.
  static InputState* s = [] {
    auto* made = new InputState();
    addDevices(*made, defaultDevices());
    return made;
  }();
  return *s;
}

// Records the call and answers the failure a test set for it, or DI_OK.
// `device` is the index of the device's name in the call record.
HRESULT enter(DirectInputCall call, uint32_t device) {
  InputState& s = st();
  s.calls.add(uint32_t(call), device);
  if (s.failures.empty()) return DI_OK;
  const std::string& name = s.calls.names[device];
  HRESULT any = DI_OK;
  for (const Failure& f : s.failures) {
    if (f.call != call) continue;
    if (!f.name.empty() && f.name == name) return f.result;
    if (f.name.empty()) any = f.result;
  }
  return any;
}

void pollJoysticks();

class Device final : public IDirectInputDevice8A {
 public:
  explicit Device(const Attached& attached)
      : m_attached(attached),
        m_state(st()),
        m_name(m_state.calls.nameId(attached.description.instanceName)) {}

  const std::string& name() const { return m_attached.description.instanceName; }
  int joystick() const { return m_attached.joystick; }
  uint32_t kind() const { return kindOf(m_attached.description.devType); }

  uint32_t AddRef() override {
    std::lock_guard<std::recursive_mutex> g(st().lock);
    return ++m_refs;
  }

  uint32_t Release() override {
    std::lock_guard<std::recursive_mutex> g(st().lock);
    uint32_t left = --m_refs;
    if (left == 0) {
      auto& list = st().devices;
      for (size_t i = 0; i < list.size(); ++i) {
        if (list[i] == this) {
          list.erase(list.begin() + long(i));
          break;
        }
      }
      delete this;
    }
    return left;
  }

  HRESULT GetCapabilities(DIDEVCAPS* caps) override {
    std::lock_guard<std::recursive_mutex> g(st().lock);
    if (HRESULT hr = enter(DirectInputCall::GetCapabilities, m_name)) return hr;
    if (!caps) return DIERR_POINTER;
    if (caps->dwSize != sizeof(DIDEVCAPS)) return DIERR_INVALIDPARAM;
    caps->dwFlags = DIDC_ATTACHED;
    caps->dwDevType = m_attached.description.devType;
    caps->dwAxes = m_attached.description.axes;
    caps->dwButtons = m_attached.description.buttons;
    caps->dwPOVs = std::min(m_attached.description.povs, 4u);
    return DI_OK;
  }

  HRESULT EnumObjects(LPDIENUMDEVICEOBJECTSCALLBACKA callback, void* ref,
                      uint32_t flags) override {
    std::vector<DIDEVICEOBJECTINSTANCEA> objects;
    {
      std::lock_guard<std::recursive_mutex> g(st().lock);
      if (HRESULT hr = enter(DirectInputCall::EnumObjects, m_name)) return hr;
      if (!callback) return DIERR_INVALIDPARAM;
      objects = objectList(flags);
    }
    for (const auto& o : objects) {
      if (callback(&o, ref) == DIENUM_STOP) break;
    }
    return DI_OK;
  }

  HRESULT SetCooperativeLevel(HWND window, uint32_t flags) override {
    std::lock_guard<std::recursive_mutex> g(st().lock);
    if (HRESULT hr = enter(DirectInputCall::SetCooperativeLevel, m_name)) return hr;
    const uint32_t share = flags & (DISCL_EXCLUSIVE | DISCL_NONEXCLUSIVE);
    const uint32_t focus = flags & (DISCL_FOREGROUND | DISCL_BACKGROUND);
    if (share == 0 || share == (DISCL_EXCLUSIVE | DISCL_NONEXCLUSIVE) || focus == 0 ||
        focus == (DISCL_FOREGROUND | DISCL_BACKGROUND)) {
      return DIERR_INVALIDPARAM;
    }
    if (!window || !IsWindow(window)) return DIERR_INVALIDPARAM;
    if (m_acquired) return DIERR_ACQUIRED;
    m_window = window;
    m_cooperative = flags;
    m_focusWindow.store((flags & DISCL_FOREGROUND) ? window : nullptr, std::memory_order_relaxed);
    return DI_OK;
  }

  HRESULT SetDataFormat(const DIDATAFORMAT* format) override {
    std::lock_guard<std::recursive_mutex> g(st().lock);
    if (HRESULT hr = enter(DirectInputCall::SetDataFormat, m_name)) return hr;
    if (!format) return DIERR_INVALIDPARAM;
    if (m_acquired) return DIERR_ACQUIRED;
    const uint32_t k = kind();
    const bool fits = (format == &c_dfDIMouse && k == DI8DEVTYPE_MOUSE) ||
                      (format == &c_dfDIKeyboard && k == DI8DEVTYPE_KEYBOARD) ||
                      (format == &c_dfDIJoystick && k >= DI8DEVTYPE_JOYSTICK &&
                       k <= DI8DEVTYPE_DRIVING);
    if (!fits) return DIERR_INVALIDPARAM;
    m_format = format;
    return DI_OK;
  }

  HRESULT SetProperty(uint32_t property, const DIPROPHEADER* header) override {
    std::lock_guard<std::recursive_mutex> g(st().lock);
    if (HRESULT hr = enter(DirectInputCall::SetProperty, m_name)) return hr;
    if (property != DIPROP_BUFFERSIZE) return DIERR_UNSUPPORTED;
    if (!header) return DIERR_POINTER;
    if (header->dwSize != sizeof(DIPROPDWORD) || header->dwHeaderSize != sizeof(DIPROPHEADER) ||
        header->dwHow != DIPH_DEVICE || header->dwObj != 0) {
      return DIERR_INVALIDPARAM;
    }
    if (m_acquired) return DIERR_ACQUIRED;
    const uint32_t size = reinterpret_cast<const DIPROPDWORD*>(header)->dwData;
    if (size > kMaxInputBufferSize) return DIERR_INVALIDPARAM;
    m_bufferSize = size;
    while (m_buffer.size() > m_bufferSize) m_buffer.pop_back();
    publish();
    return DI_OK;
  }

  HRESULT Acquire() override {
    // Acquired means a format is set, and no format can be set meanwhile.
    if (quietlyAcquired(kAcquired, kAcquired)) {
      m_state.calls.addOwn(uint32_t(DirectInputCall::Acquire), m_name);
      return DI_NOEFFECT;
    }
    return acquireLocked();
  }

  HRESULT Unacquire() override {
    std::lock_guard<std::recursive_mutex> g(st().lock);
    st().calls.add(kUnacquireCall, m_name);
    if (!m_acquired) return DI_NOEFFECT;
    dropAcquisition();
    return DI_OK;
  }

  HRESULT Poll() override {
    // The backend's joysticks hand over their changes here.
    if (m_attached.joystick >= 0) pollJoysticks();
    // Keyboards and mice need no polling; a success that did nothing.
    if (quietlyAcquired(kAcquired, kAcquired)) {
      m_state.calls.addOwn(uint32_t(DirectInputCall::Poll), m_name);
      return DI_NOEFFECT;
    }
    return pollLocked();
  }

  HRESULT GetDeviceData(uint32_t recordSize, DIDEVICEOBJECTDATA* records, uint32_t* inOut,
                        uint32_t flags) override {
    // The idle frame's read: nothing buffered and no overflow to report.
    if (inOut && recordSize == sizeof(DIDEVICEOBJECTDATA) &&
        quietlyAcquired(kAcquired | kBuffered | kHasData, kAcquired | kBuffered)) {
      m_state.calls.addOwn(uint32_t(DirectInputCall::GetDeviceData), m_name);
      *inOut = 0;
      return DI_OK;
    }
    return getDeviceDataLocked(recordSize, records, inOut, flags);
  }

  // Buffers one record when the device takes input now; false otherwise
  // (not acquired, not buffered, an offset outside its format, or full).
  bool feed(uint32_t offset, uint32_t data) {
    if (!isAcquired() || m_bufferSize == 0 || !m_format) return false;
    if (offset >= m_format->dwDataSize) return false;
    if (m_buffer.size() >= m_bufferSize) {
      m_overflow = true;
      publish();
      return false;
    }
    DIDEVICEOBJECTDATA r{};
    r.dwOfs = offset;
    r.dwData = data;
    r.dwTimeStamp = GetTickCount();
    r.dwSequence = ++st().sequence;
    m_buffer.push_back(r);
    publish();
    return true;
  }

  // The foreground window changed: a device that lost its focus lets go.
  void noticeFocus() { isAcquired(); }

  test::InputDeviceState stateForTest() {
    test::InputDeviceState s;
    s.live = true;
    s.acquired = isAcquired();
    s.window = m_window;
    s.cooperativeFlags = m_cooperative;
    s.format = m_format;
    s.bufferSize = m_bufferSize;
    s.buffered = int(m_buffer.size());
    return s;
  }

 private:
  // Bits of m_quick.
  static constexpr uint32_t kAcquired = 0x1;
  static constexpr uint32_t kBuffered = 0x2;  // a buffer size is set
  static constexpr uint32_t kHasData = 0x4;   // records or an overflow wait

  ~Device() override = default;

  // Copies what the calls that skip the lock look at; under the lock, after
  // every change of it.
  void publish() {
    const uint32_t quick = (m_acquired ? kAcquired : 0u) | (m_bufferSize ? kBuffered : 0u) |
                           (!m_buffer.empty() || m_overflow ? kHasData : 0u);
    m_quick.store(quick, std::memory_order_release);
  }

  // The per-frame calls when they cannot answer without the lock; out of
  // line, so that the quiet answers need no stack frame.
  [[gnu::noinline]] HRESULT acquireLocked() {
    std::lock_guard<std::recursive_mutex> g(m_state.lock);
    if (HRESULT hr = enter(DirectInputCall::Acquire, m_name)) return hr;
    if (!m_format) return DIERR_INVALIDPARAM;
    if (!holdsFocus()) return DIERR_OTHERAPPHASPRIO;
    if (m_acquired) return DI_NOEFFECT;
    m_acquired = true;
    if (m_releaseOnAcquire) releaseWhatWasRead();
    publish();
    return DI_OK;
  }

  [[gnu::noinline]] HRESULT pollLocked() {
    std::lock_guard<std::recursive_mutex> g(m_state.lock);
    if (HRESULT hr = enter(DirectInputCall::Poll, m_name)) return hr;
    if (!isAcquired()) return DIERR_NOTACQUIRED;
    return DI_NOEFFECT;
  }

  [[gnu::noinline]] HRESULT getDeviceDataLocked(uint32_t recordSize, DIDEVICEOBJECTDATA* records,
                                                uint32_t* inOut, uint32_t flags) {
    std::lock_guard<std::recursive_mutex> g(m_state.lock);
    if (HRESULT hr = enter(DirectInputCall::GetDeviceData, m_name)) return hr;
    if (!inOut) return DIERR_POINTER;
    if (recordSize != sizeof(DIDEVICEOBJECTDATA)) return DIERR_INVALIDPARAM;
    if (m_bufferSize == 0) return DIERR_NOTBUFFERED;
    if (!isAcquired()) return DIERR_NOTACQUIRED;
    size_t n = m_buffer.size() < *inOut ? m_buffer.size() : size_t(*inOut);
    if (records) {
      for (size_t i = 0; i < n; ++i) records[i] = m_buffer[i];
    }
    if (!(flags & DIGDD_PEEK)) {
      for (size_t i = 0; i < n; ++i) noteRead(m_buffer[i]);
    }
    if (n && !(flags & DIGDD_PEEK)) m_buffer.erase(m_buffer.begin(), m_buffer.begin() + long(n));
    *inOut = uint32_t(n);
    const bool overflowed = m_overflow;
    if (!(flags & DIGDD_PEEK)) m_overflow = false;
    publish();
    return overflowed ? DI_BUFFEROVERFLOW : DI_OK;
  }

  // Whether a call may answer without the lock: made by the thread that
  // owns the call record, no test failure set, the bits of m_quick under
  // `mask` equal to `want` (kAcquired among them), and the focus still
  // held. Everything else, the loss of focus that unacquires the device
  // included, takes the locked path.
  bool quietlyAcquired(uint32_t mask, uint32_t want) const {
    if (!m_state.calls.owned()) return false;
    if (m_state.anyFailure.load(std::memory_order_acquire)) return false;
    if ((m_quick.load(std::memory_order_acquire) & mask) != want) return false;
    const HWND focus = m_focusWindow.load(std::memory_order_relaxed);
    return !focus || GetForegroundWindow() == focus;
  }

  // A foreground device takes input only while its window is the active one.
  bool holdsFocus() const {
    if (!(m_cooperative & DISCL_FOREGROUND) || !m_window) return true;
    return IsWindow(m_window) && GetForegroundWindow() == m_window;
  }

  // Losing the focus unacquires a foreground device, as the system does.
  // What the reader last saw held is released when the focus comes back.
  bool isAcquired() {
    if (m_acquired && !holdsFocus()) {
      dropAcquisition();
      m_releaseOnAcquire = true;
    }
    return m_acquired;
  }

  // The keyboard's keys and the mouse's buttons, whose records come from
  // the window's messages (a joystick's come from its polled state, which
  // still holds what is held).
  bool releasedWithTheFocus(uint32_t offset) const {
    const uint32_t k = kind();
    if (k == DI8DEVTYPE_KEYBOARD) return true;
    return k == DI8DEVTYPE_MOUSE && offset >= DIMOFS_BUTTON0;
  }

  void noteRead(const DIDEVICEOBJECTDATA& r) {
    if (!releasedWithTheFocus(r.dwOfs)) return;
    if (r.dwData & 0x80) {
      m_readDown.insert(r.dwOfs);
    } else {
      m_readDown.erase(r.dwOfs);
    }
  }

  // A key or button the reader saw go down while the focus was lost never
  // showed its release: the first records after the focus returns do.
  void releaseWhatWasRead() {
    m_releaseOnAcquire = false;
    for (uint32_t offset : m_readDown) {
      if (m_buffer.size() >= m_bufferSize) break;
      DIDEVICEOBJECTDATA r{};
      r.dwOfs = offset;
      r.dwTimeStamp = GetTickCount();
      r.dwSequence = ++st().sequence;
      m_buffer.push_back(r);
    }
    m_readDown.clear();
  }

  void dropAcquisition() {
    m_acquired = false;
    m_buffer.clear();
    m_overflow = false;
    publish();
  }

  std::vector<DIDEVICEOBJECTINSTANCEA> objectList(uint32_t flags) const {
    std::vector<DIDEVICEOBJECTINSTANCEA> out;
    auto add = [&](uint32_t type, uint32_t offset, const std::string& text) {
      if (flags != DIDFT_ALL && !(flags & type)) return;
      DIDEVICEOBJECTINSTANCEA o;
      o.dwOfs = offset;
      o.dwType = type;
      std::strncpy(o.tszName, text.c_str(), sizeof o.tszName - 1);
      out.push_back(o);
    };
    const auto& d = m_attached.description;
    const uint32_t k = kind();
    static const uint32_t kJoyAxes[] = {DIJOFS_X, DIJOFS_Y, 8, 12, 16, 20, DIJOFS_SLIDER0, 28};
    for (uint32_t i = 0; i < d.axes && i < 8; ++i) {
      add(DIDFT_AXIS, k == DI8DEVTYPE_MOUSE ? i * 4 : kJoyAxes[i], "Axis " + std::to_string(i));
    }
    const uint32_t base = k == DI8DEVTYPE_MOUSE ? DIMOFS_BUTTON0
                          : k == DI8DEVTYPE_KEYBOARD ? 1 : DIJOFS_BUTTON0;
    // A joystick's hats, each a u32 from offset 32.
    for (uint32_t i = 0; i < d.povs && i < 4; ++i) {
      add(DIDFT_POV, 32 + i * 4, "POV " + std::to_string(i));
    }
    for (uint32_t i = 0; i < d.buttons && i < 255; ++i) {
      add(DIDFT_BUTTON, base + i, "Button " + std::to_string(i));
    }
    return out;
  }

  Attached m_attached;
  InputState& m_state;
  uint32_t m_name;  // in the call record
  uint32_t m_refs = 1;
  HWND m_window = nullptr;
  uint32_t m_cooperative = DISCL_NONEXCLUSIVE | DISCL_BACKGROUND;
  const DIDATAFORMAT* m_format = nullptr;
  uint32_t m_bufferSize = 0;
  bool m_acquired = false;
  bool m_overflow = false;
  // Keys and buttons whose last record the reader took was a press.
  std::set<uint32_t> m_readDown;
  bool m_releaseOnAcquire = false;
  std::deque<DIDEVICEOBJECTDATA> m_buffer;
  std::atomic<uint32_t> m_quick{0};
  // The window whose activation a foreground device needs; null for a
  // background device.
  std::atomic<HWND> m_focusWindow{nullptr};
};

bool inClass(uint32_t deviceClass, uint32_t kind) {
  switch (deviceClass) {
    case DI8DEVCLASS_ALL:
      return true;
    case DI8DEVCLASS_POINTER:
      return kind == DI8DEVTYPE_MOUSE;
    case DI8DEVCLASS_KEYBOARD:
      return kind == DI8DEVTYPE_KEYBOARD;
    case DI8DEVCLASS_GAMECTRL:
      return kind >= DI8DEVTYPE_JOYSTICK && kind <= DI8DEVTYPE_DRIVING;
    default:
      return false;
  }
}

void copyText(char (&target)[260], const std::string& text) {
  std::strncpy(target, text.c_str(), sizeof target - 1);
  target[sizeof target - 1] = 0;
}

class DirectInputObject final : public IDirectInput8A {
 public:
  DirectInputObject() { ++st().liveObjects; }

  uint32_t AddRef() override {
    std::lock_guard<std::recursive_mutex> g(st().lock);
    return ++m_refs;
  }

  uint32_t Release() override {
    std::lock_guard<std::recursive_mutex> g(st().lock);
    uint32_t left = --m_refs;
    if (left == 0) {
      --st().liveObjects;
      delete this;
    }
    return left;
  }

  HRESULT EnumDevices(uint32_t deviceClass, LPDIENUMDEVICESCALLBACKA callback, void* ref,
                      uint32_t flags) override {
    std::vector<DIDEVICEINSTANCEA> list;
    {
      std::lock_guard<std::recursive_mutex> g(st().lock);
      if (HRESULT hr = enter(DirectInputCall::EnumDevices, 0)) return hr;
      if (!callback) return DIERR_INVALIDPARAM;
      refreshJoysticks(st());
      std::vector<const Attached*> all;
      for (const Attached& a : st().attached) all.push_back(&a);
      for (const Attached& a : st().sourceJoysticks) all.push_back(&a);
      for (const Attached* attached : all) {
        const Attached& a = *attached;
        if (!inClass(deviceClass, kindOf(a.description.devType))) continue;
        DIDEVICEINSTANCEA d;
        d.guidInstance = a.instance;
        d.guidProduct = a.product;
        d.dwDevType = a.description.devType;
        copyText(d.tszInstanceName, a.description.instanceName);
        copyText(d.tszProductName, a.description.productName);
        list.push_back(d);
      }
    }
    for (const auto& d : list) {
      if (callback(&d, ref) == DIENUM_STOP) break;
    }
    return DI_OK;
  }

  HRESULT CreateDevice(const GUID& instance, IDirectInputDevice8A** device,
                       void* outer) override {
    std::lock_guard<std::recursive_mutex> g(st().lock);
    const Attached* found = nullptr;
    for (const Attached& a : st().attached) {
      if (a.instance == instance) found = &a;
    }
    for (const Attached& a : st().sourceJoysticks) {
      if (a.instance == instance) found = &a;
    }
    const uint32_t name = found ? st().calls.nameId(found->description.instanceName) : 0;
    if (HRESULT hr = enter(DirectInputCall::CreateDevice, name)) {
      return hr;
    }
    if (!device) return DIERR_POINTER;
    *device = nullptr;
    if (outer) return DIERR_NOINTERFACE;
    if (!found) return DIERR_DEVICENOTREG;
    auto* made = new Device(*found);
    st().devices.push_back(made);
    *device = made;
    return DI_OK;
  }

 private:
  ~DirectInputObject() override = default;
  uint32_t m_refs = 1;
};

// Every live device of that kind that takes the record; the count.
int feedKind(uint32_t kind, uint32_t offset, uint32_t data) {
  std::lock_guard<std::recursive_mutex> g(st().lock);
  int taken = 0;
  for (Device* d : st().devices) {
    if (d->kind() == kind && d->feed(offset, data)) ++taken;
  }
  return taken;
}

// Every change of the backend's joysticks into the devices made of them.
void pollJoysticks() {
  InputState& s = st();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  if (!s.joysticks) return;
  s.joysticks->poll([&](int id, uint32_t offset, uint32_t data) {
    for (Device* d : s.devices) {
      if (d->joystick() == id) d->feed(offset, data);
    }
  });
}

uint32_t keyCodeOfVirtualKey(uint32_t vk, bool extended) {
  static const uint8_t kLetters[26] = {
      DIK_A, DIK_B, DIK_C, DIK_D, DIK_E, DIK_F, DIK_G, DIK_H, DIK_I, DIK_J, DIK_K, DIK_L, DIK_M,
      DIK_N, DIK_O, DIK_P, DIK_Q, DIK_R, DIK_S, DIK_T, DIK_U, DIK_V, DIK_W, DIK_X, DIK_Y, DIK_Z};
  static const uint8_t kPad[10] = {DIK_NUMPAD0, DIK_NUMPAD1, DIK_NUMPAD2, DIK_NUMPAD3,
                                   DIK_NUMPAD4, DIK_NUMPAD5, DIK_NUMPAD6, DIK_NUMPAD7,
                                   DIK_NUMPAD8, DIK_NUMPAD9};
  if (vk >= 'A' && vk <= 'Z') return kLetters[vk - 'A'];
  if (vk >= '1' && vk <= '9') return DIK_1 + (vk - '1');
  if (vk == '0') return DIK_0;
  if (vk >= 0x60 && vk <= 0x69) return kPad[vk - 0x60];
  if (vk >= 0x70 && vk <= 0x79) return DIK_F1 + (vk - 0x70);  // F1 .. F10
  switch (vk) {
    case 0x7A: return DIK_F11;
    case 0x7B: return DIK_F12;
    case VK_BACK: return DIK_BACK;
    case VK_TAB: return DIK_TAB;
    case VK_RETURN: return extended ? DIK_NUMPADENTER : DIK_RETURN;
    case VK_SHIFT: return DIK_LSHIFT;
    case VK_CONTROL: return extended ? DIK_RCONTROL : DIK_LCONTROL;
    case VK_MENU: return extended ? DIK_RMENU : DIK_LMENU;
    case 0x13: return DIK_PAUSE;
    case 0x14: return DIK_CAPITAL;
    case VK_ESCAPE: return DIK_ESCAPE;
    case VK_SPACE: return DIK_SPACE;
    case 0x21: return DIK_PRIOR;
    case 0x22: return DIK_NEXT;
    case 0x23: return DIK_END;
    case 0x24: return DIK_HOME;
    case 0x25: return DIK_LEFT;
    case 0x26: return DIK_UP;
    case 0x27: return DIK_RIGHT;
    case 0x28: return DIK_DOWN;
    case 0x2D: return DIK_INSERT;
    case 0x2E: return DIK_DELETE;
    case 0x5B: return DIK_LWIN;
    case 0x5C: return DIK_RWIN;
    case 0x6A: return DIK_MULTIPLY;
    case 0x6B: return DIK_ADD;
    case 0x6D: return DIK_SUBTRACT;
    case 0x6E: return DIK_DECIMAL;
    case 0x6F: return DIK_DIVIDE;
    case 0x90: return DIK_NUMLOCK;
    case 0x91: return DIK_SCROLL;
    case 0xA0: return DIK_LSHIFT;
    case 0xA1: return DIK_RSHIFT;
    case 0xA2: return DIK_LCONTROL;
    case 0xA3: return DIK_RCONTROL;
    case 0xA4: return DIK_LMENU;
    case 0xA5: return DIK_RMENU;
    case 0xBA: return DIK_SEMICOLON;
    case 0xBB: return DIK_EQUALS;
    case 0xBC: return DIK_COMMA;
    case 0xBD: return DIK_MINUS;
    case 0xBE: return DIK_PERIOD;
    case 0xBF: return DIK_SLASH;
    case 0xC0: return DIK_GRAVE;
    case 0xDB: return DIK_LBRACKET;
    case 0xDC: return DIK_BACKSLASH;
    case 0xDD: return DIK_RBRACKET;
    case 0xDE: return DIK_APOSTROPHE;
    default: return 0;
  }
}

// The key code of a key message: the scan code of the key data (bits 16 to
// 23, bit 24 for extended keys) when it has one, else the virtual key's.
uint32_t keyCodeOf(WPARAM wParam, LPARAM lParam) {
  const uint32_t scan = uint32_t(lParam >> 16) & 0xFF;
  const bool extended = (lParam >> 24) & 1;
  if (scan) return scan | (extended ? 0x80u : 0u);
  return keyCodeOfVirtualKey(uint32_t(wParam), extended);
}

// Keys report changes only: a repeated down or an up of a key that is not
// down gives no record.
void keyChange(uint32_t code, bool down) {
  if (code == 0 || code > 0xFF) return;
  {
    std::lock_guard<std::recursive_mutex> g(st().lock);
    if (st().keys[code] == down) return;
    st().keys[code] = down;
  }
  feedKind(DI8DEVTYPE_KEYBOARD, code, down ? 0x80u : 0u);
}

void mouseMotion(int dx, int dy) {
  if (dx) feedKind(DI8DEVTYPE_MOUSE, DIMOFS_X, uint32_t(int32_t(dx)));
  if (dy) feedKind(DI8DEVTYPE_MOUSE, DIMOFS_Y, uint32_t(int32_t(dy)));
}

void mouseMoveTo(HWND window, int x, int y) {
  POINT target{x, y};
  if (window) ClientToScreen(window, &target);
  POINT now;
  GetCursorPos(&now);
  SetCursorPos(target.x, target.y);
  mouseMotion(target.x - now.x, target.y - now.y);
}

void mouseButton(int button, bool down) {
  feedKind(DI8DEVTYPE_MOUSE, DIMOFS_BUTTON0 + uint32_t(button), down ? 0x80u : 0u);
}

}  // namespace

HRESULT DirectInput8Create(void* instance, uint32_t version, const GUID& iid, void** out,
                           void* outer) {
  std::lock_guard<std::recursive_mutex> g(st().lock);
  if (HRESULT hr = enter(DirectInputCall::Create, 0)) return hr;
  if (!out) return DIERR_POINTER;
  *out = nullptr;
  if (version > DIRECTINPUT_VERSION) return DIERR_OLDDIRECTINPUTVERSION;
  if (version < DIRECTINPUT_VERSION) return DIERR_BETADIRECTINPUTVERSION;
  if (iid != IID_IDirectInput8A || outer) return DIERR_NOINTERFACE;
  *out = static_cast<IDirectInput8A*>(new DirectInputObject());
  return DI_OK;
}

void observeForegroundChange() {
  std::lock_guard<std::recursive_mutex> g(st().lock);
  for (Device* d : st().devices) d->noticeFocus();
}

void observeInputMessage(const MSG& msg) {
  switch (msg.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      keyChange(keyCodeOf(msg.wParam, msg.lParam), true);
      break;
    case WM_KEYUP:
    case WM_SYSKEYUP:
      keyChange(keyCodeOf(msg.wParam, msg.lParam), false);
      break;
    case WM_MOUSEMOVE:
      mouseMoveTo(msg.hwnd, int16_t(msg.lParam & 0xFFFF), int16_t((msg.lParam >> 16) & 0xFFFF));
      break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      mouseButton(0, true);
      break;
    case WM_LBUTTONUP:
      mouseButton(0, false);
      break;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
      mouseButton(1, true);
      break;
    case WM_RBUTTONUP:
      mouseButton(1, false);
      break;
    case WM_MBUTTONDOWN:
      mouseButton(2, true);
      break;
    case WM_MBUTTONUP:
      mouseButton(2, false);
      break;
    case WM_MOUSEWHEEL:
      feedKind(DI8DEVTYPE_MOUSE, DIMOFS_Z, uint32_t(int32_t(int16_t((msg.wParam >> 16) & 0xFFFF))));
      break;
    default:
      break;
  }
}

namespace test {

void setInputDevices(const std::vector<InputDeviceDescription>& devices) {
  std::lock_guard<std::recursive_mutex> g(st().lock);
  addDevices(st(), devices);
}

void resetDirectInput() {
  std::lock_guard<std::recursive_mutex> g(st().lock);
  addDevices(st(), defaultDevices());
  st().joysticks.reset();
  st().joysticksTried = false;
  st().sourceJoysticks.clear();
  st().failures.clear();
  st().anyFailure.store(false, std::memory_order_release);
  std::memset(st().keys, 0, sizeof st().keys);
}

void failDirectInputCall(DirectInputCall call, HRESULT result, const std::string& instanceName) {
  std::lock_guard<std::recursive_mutex> g(st().lock);
  auto& list = st().failures;
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i].call == call && list[i].name == instanceName) {
      list.erase(list.begin() + long(i));
      break;
    }
  }
  if (result != DI_OK) list.push_back(Failure{call, result, instanceName});
  st().anyFailure.store(!list.empty(), std::memory_order_release);
}

int feedInputRecord(uint32_t devType, uint32_t offset, uint32_t data) {
  return feedKind(kindOf(devType), offset, data);
}

void moveMouse(int dx, int dy) {
  POINT now;
  GetCursorPos(&now);
  SetCursorPos(now.x + dx, now.y + dy);
  mouseMotion(dx, dy);
}

void turnMouseWheel(int delta) { feedKind(DI8DEVTYPE_MOUSE, DIMOFS_Z, uint32_t(int32_t(delta))); }

void pressMouseButton(int button, bool down) { mouseButton(button, down); }

void pressInputKey(uint32_t keyCode, bool down) { keyChange(keyCode, down); }

InputDeviceState inputDeviceState(const std::string& instanceName) {
  std::lock_guard<std::recursive_mutex> g(st().lock);
  for (Device* d : st().devices) {
    if (d->name() == instanceName) return d->stateForTest();
  }
  return InputDeviceState();
}

int liveInputDeviceCount() {
  std::lock_guard<std::recursive_mutex> g(st().lock);
  return int(st().devices.size());
}

int liveDirectInputCount() {
  std::lock_guard<std::recursive_mutex> g(st().lock);
  return st().liveObjects;
}

std::vector<std::string> directInputCalls() {
  std::lock_guard<std::recursive_mutex> g(st().lock);
  return st().calls.texts();
}

void clearDirectInputCalls() {
  std::lock_guard<std::recursive_mutex> g(st().lock);
  st().calls.clear();
}

}  // namespace test
}  // namespace platform
