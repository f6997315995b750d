// An item's frame chains: instead of itself, an item can show one of
// several other items in turn. Each chain lists the items shown as its
// frames 1..n; a pass shows the owner, frames 1 to n, frames n - 1 down to 1
// and the owner again at a frame rate drawn from a range, and is repeated a
// drawn number of times. Chains run one at a time, picked at random among
// those that have stayed idle for their drawn pause, optionally starting
// with a one-shot sound.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class DataStream;
class StillFrameScriptDataItem;

struct StillFrameFrameChain {
  // At most this many characters of the sound name.
  static constexpr size_t kSoundMax = 127;

  // Played when the chain starts; empty for none.
  std::string sound;
  // Ranges and the values drawn from them: frames per second, seconds the
  // chain must stay idle before it may run, passes repeated.
  float fps0 = 1.0f, fps1 = 1.0f, fps = 1.0f;
  float period0 = 0.0f, period1 = 0.0f, period = 0.0f;
  float repeat0 = 0.0f, repeat1 = 0.0f, repeat = 0.0f;
  // Seconds since the chain started, since it last ran, finished passes.
  double time = 0.0;
  double idle = 0.0;
  double passes = 0.0;
  // The items shown as frames 1..n (not owned; a frame item that goes away
  // leaves a null entry, which shows nothing).
  std::vector<StillFrameScriptDataItem*> frames;

  // Keeps at most kSoundMax characters.
  void setSound(const std::string& name);
  // fps, period and repeat drawn anew from their ranges.
  void drawValues();
  // Drawn anew, time, idle and passes 0, the frames no longer shown.
  void restart();
  // A chain that is not running: its frames are not shown, it idles.
  void idleStep(double frameTime);
  // One frame of the running chain: shows the owner or one frame item.
  // True when the chain has finished its passes.
  bool activeStep(StillFrameScriptDataItem& owner, double frameTime);
};

class StillFrameFrames {
 public:
  // Bits of `flags`.
  static constexpr uint32_t kEnabled = 1u << 0;
  // The item is the one shown (as an owner, or as a frame of a chain).
  static constexpr uint32_t kShown = 1u << 1;
  // The item is a frame of some chain.
  static constexpr uint32_t kChainFrame = 1u << 20;
  // The smallest stored chain: nine floats, three doubles, a sound length
  // and a frame count.
  static constexpr int32_t kStoredChainMin = 9 * 4 + 3 * 8 + 2 + 4;

  explicit StillFrameFrames(StillFrameScriptDataItem& owner);
  ~StillFrameFrames();
  StillFrameFrames(const StillFrameFrames&) = delete;
  StillFrameFrames& operator=(const StillFrameFrames&) = delete;

  bool enabled() const { return (flags & kEnabled) != 0; }
  bool isShown() const { return (flags & kShown) != 0; }
  bool isChainFrame() const { return (flags & kChainFrame) != 0; }
  // The drawing gate: an item with frames enabled, or a frame of a chain,
  // draws only while it is the one shown.
  bool showsItem() const { return !(enabled() || isChainFrame()) || isShown(); }
  // Frames enabled and some chain to run: the item's update runs `step`.
  bool running() const { return enabled() && !m_chains.empty(); }

  // Every chain goes; their frame items lose the chain-frame bit, no chain
  // is current and the frames are disabled (the item shows itself).
  void releaseChains();
  // Appends a chain with the default ranges; fill it, then `startChain`.
  StillFrameFrameChain& addChain();
  // Marks the chain's frame items (an item already in a chain is reported
  // and stays in both) and restarts the chain.
  void startChain(StillFrameFrameChain& chain);
  // Frames enabled, the item shown.
  void enable() { flags |= kEnabled | kShown; }

  // One frame of the chains (the item's update, while `running`).
  void step(double frameTime);
  // Picks the next chain from a random place.
  void chooseChain();
  // From chain `start` on, wrapping after the last: the first chain idle for
  // at least its period becomes current and is restarted; none: -1.
  void chooseChainFrom(size_t start);

  int32_t current() const { return m_current; }
  size_t chainCount() const { return m_chains.size(); }
  StillFrameFrameChain& chain(size_t index) { return m_chains[index]; }
  const StillFrameFrameChain& chain(size_t index) const { return m_chains[index]; }
  StillFrameScriptDataItem& owner() const { return m_owner; }

  // The stored form: flags, the chains, the current chain. Frame items are
  // written and read through the owner's module; without a module only
  // their count is stored and the chains read back without frames.
  int32_t write(DataStream& stream) const;
  // Nothing changes when the block is truncated or invalid (logged,
  // negative). Frame references are resolved by the module, possibly after
  // the read: a module must drop the links of a read that failed.
  int32_t read(DataStream& stream);

  uint32_t flags = 0;

 private:
  // A frame item that goes away leaves every chain.
  void dropFrame(const StillFrameScriptDataItem* item);
  void listAsHolder(bool on);

  StillFrameScriptDataItem& m_owner;
  std::vector<StillFrameFrameChain> m_chains;
  int32_t m_current = -1;
};
