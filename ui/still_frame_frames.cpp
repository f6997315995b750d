// Frame chains: starting and releasing them, the per-frame step that picks
// and runs one chain at a time, and their stored form.
#include "ui/still_frame_frames.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "core/field_io.h"
#include "core/log.h"
#include "core/random.h"
#include "core/text_fields.h"
#include "ui/still_frame_item_module.h"
#include "ui/still_frame_script_data_item.h"
#include "ui/still_frame_sound_service.h"

namespace {

// A chain that starts is given this much time at once, so that time 0 marks
// a chain about to start.
constexpr double framesStartTime = 1e-8;
// The label of a chain's sound, at most this many characters.
constexpr size_t framesSoundLabelMax = 511;
// "%s\tЗвук анимации спрайта [%s]" in Windows-1251: module name, item name.
constexpr const char* framesSoundLabelFormat =
    "%s\t\xC7\xE2\xF3\xEA \xE0\xED\xE8\xEC\xE0\xF6\xE8\xE8 \xF1\xEF\xF0\xE0\xE9\xF2\xE0 [%s]";

// The frames parts that hold chains: a frame item that goes away is taken
// out of theirs.
std::vector<StillFrameFrames*>& framesHolders() {
  // The pointers do not own their parts. listAsHolder adds and removes them, and a part takes
  // itself off the list in its destructor.
  static std::vector<StillFrameFrames*> holders;
  return holders;
}

float framesDraw(float lo, float hi) { return lo + float(randomUnit()) * (hi - lo); }

void framesSetShown(StillFrameScriptDataItem* item, bool shown) {
  // Chains can hold null slots, left by dropFrame or by a frame that was destroyed.
  if (!item) return;
  if (shown) {
    item->frames.flags |= StillFrameFrames::kShown;
  } else {
    item->frames.flags &= ~StillFrameFrames::kShown;
  }
}

void framesHideAll(const StillFrameFrameChain& chain) {
  for (StillFrameScriptDataItem* frame : chain.frames) framesSetShown(frame, false);
}

void framesPlaySound(const StillFrameFrameChain& chain, const StillFrameScriptDataItem& owner) {
  char label[framesSoundLabelMax + 1];
  // An item without a module, or a null module name, gives an empty string, because %s must not
  // receive null.
  const char* moduleName = owner.module ? owner.module->moduleName() : "";
  std::snprintf(label, sizeof label, framesSoundLabelFormat, moduleName ? moduleName : "",
                owner.name.c_str());
  StillFrameOneShot shot;
  shot.channel = 0;
  shot.alias = chain.sound;
  shot.label = label;
  playStillFrameOneShot(shot);
}

bool framesFinite(float v) { return std::isfinite(v); }
bool framesFinite(double v) { return std::isfinite(v); }

// One stored chain; the frames come back only through a module.
bool framesReadChain(FieldReader& r, StillFrameItemModule* module, StillFrameFrameChain& chain) {
  // The order here is the order in which StillFrameFrames::write stores the values; the two must
  // change together.
  float* ranges[] = {&chain.fps0,    &chain.fps1,    &chain.fps,
                     &chain.period0, &chain.period1, &chain.period,
                     &chain.repeat0, &chain.repeat1, &chain.repeat};
  bool finite = true;
  for (float* v : ranges) {
    r.f32(*v);
    finite = finite && framesFinite(*v);
  }
  r.f64(chain.time).f64(chain.idle).f64(chain.passes);
  finite = finite && framesFinite(chain.time) && framesFinite(chain.idle) &&
           framesFinite(chain.passes);
  r.check(finite);
  // The field holds 127 characters: a longer stored sound is cut and the
  // rest skipped.
  std::string text;
  readCutText(r, 2, text, StillFrameFrameChain::kSoundMax);
  if (!r) return false;
  chain.setSound(text);
  uint32_t count = 0;
  if (!module) {
    // No references were stored: the chain has no frames.
    r.u32(count);
    return bool(r);
  }
  r.count(count, 1);
  if (!r) return false;
  // The vector gets its full size before the links are read, so the slot addresses passed to
  // readItemLink are not moved by growth.
  chain.frames.assign(count, nullptr);
  for (uint32_t i = 0; i < count && r; ++i) r.add(module->readItemLink(r.stream(), &chain.frames[i]));
  return bool(r);
}

}  // namespace

void StillFrameFrameChain::setSound(const std::string& name) {
  sound = name.substr(0, kSoundMax);
}

void StillFrameFrameChain::drawValues() {
  fps = framesDraw(fps0, fps1);
  period = framesDraw(period0, period1);
  repeat = framesDraw(repeat0, repeat1);
}

void StillFrameFrameChain::restart() {
  drawValues();
  // Time 0 marks the chain as about to start, so the next activeStep plays its sound. Clearing
  // idle makes it wait out its newly drawn period before it can be chosen again.
  time = 0.0;
  idle = 0.0;
  passes = 0.0;
  framesHideAll(*this);
}

void StillFrameFrameChain::idleStep(double frameTime) {
  framesHideAll(*this);
  // chooseChainFrom compares this waiting time with the chain's period.
  idle += frameTime;
}

bool StillFrameFrameChain::activeStep(StillFrameScriptDataItem& owner, double frameTime) {
  // The owner and the frames are hidden first, and exactly one of them is shown again below.
  framesHideAll(*this);
  framesSetShown(&owner, false);
  // The end of a pass also sets time back to 0, so the sound plays once per pass, not once per
  // chain run.
  if (time == 0.0) {
    time = framesStartTime;
    if (!sound.empty()) framesPlaySound(*this, owner);
  }
  time += frameTime;
  idle = 0.0;
  // A pass runs up the frames and back: c counts frames from the owner (0)
  // up to n, then down again from n + 1 on.
  const double n = double(frames.size());
  double c = double(fps) * time;
  // With 3 frames, c from 0 to 4 shows the owner and frames 1, 2, 3. Past 4 it folds: 4.5 becomes
  // 2.5 (frame 2), 5.5 becomes 1.5 (frame 1), 6.5 becomes 0.5 (the owner), and beyond 7 it is
  // negative, which ends the pass. A pass thus lasts (2n + 1) / fps seconds.
  if (c > n + 1.0) c = 2.0 * n + 1.0 - c;
  // When c is exactly n + 1 it has not been folded and would index past the frames; that case and
  // a negative c show the owner.
  const size_t index = (c >= 0.0 && c < n + 1.0) ? size_t(c) : 0;
  framesSetShown(index == 0 ? &owner : frames[index - 1], true);
  if (c < 0.0) {
    passes += 1.0;
    // The first pass is not a repeat: with repeat = 2 the chain ends after its third pass.
    if (passes > double(repeat)) return true;
    time = 0.0;
    // A further pass gets a new speed, while period and repeat hold until restart.
    fps = framesDraw(fps0, fps1);
  }
  return false;
}

StillFrameFrames::StillFrameFrames(StillFrameScriptDataItem& owner) : m_owner(owner) {}

StillFrameFrames::~StillFrameFrames() {
  // Releasing first takes this part off the holder list; the loop then clears the dying item from
  // the chains of the remaining holders.
  releaseChains();
  for (StillFrameFrames* holder : framesHolders()) holder->dropFrame(&m_owner);
}

void StillFrameFrames::listAsHolder(bool on) {
  // Listing twice has no effect, so addChain can call this for each new chain.
  std::vector<StillFrameFrames*>& holders = framesHolders();
  auto at = std::find(holders.begin(), holders.end(), this);
  if (on && at == holders.end()) holders.push_back(this);
  if (!on && at != holders.end()) holders.erase(at);
}

void StillFrameFrames::dropFrame(const StillFrameScriptDataItem* item) {
  for (StillFrameFrameChain& chain : m_chains) {
    // The slot is set to null, not erased, so the chain keeps its length and timing.
    std::replace(chain.frames.begin(), chain.frames.end(),
                 const_cast<StillFrameScriptDataItem*>(item),
                 static_cast<StillFrameScriptDataItem*>(nullptr));
  }
}

void StillFrameFrames::releaseChains() {
  for (StillFrameFrameChain& chain : m_chains) {
    for (StillFrameScriptDataItem* frame : chain.frames) {
      // Clearing the mark lets another chain take the frame without startChain's error.
      if (frame) frame->frames.flags &= ~kChainFrame;
    }
  }
  m_chains.clear();
  m_current = -1;
  flags &= ~kEnabled;
  listAsHolder(false);
}

StillFrameFrameChain& StillFrameFrames::addChain() {
  m_chains.emplace_back();
  listAsHolder(true);
  // The reference holds until the next addChain or releaseChains, since the vector may move its
  // elements.
  return m_chains.back();
}

void StillFrameFrames::startChain(StillFrameFrameChain& chain) {
  for (StillFrameScriptDataItem* frame : chain.frames) {
    if (!frame) continue;
    // Call this after the frames are filled in, and once per chain: a second start would find the
    // chain's own marks and log them as errors. A frame that is already marked is logged but stays
    // in the chain.
    if (frame->frames.isChainFrame()) {
      logError("Invalid frames anim chain sf %s : already assigned to other chain",
               frame->name.c_str());
    } else {
      frame->frames.flags |= kChainFrame;
    }
  }
  chain.restart();
}

void StillFrameFrames::step(double frameTime) {
  // The owner is shown unless the running chain's activeStep hides it in favour of a frame.
  flags |= kShown;
  for (size_t i = 0; i < m_chains.size(); ++i) {
    // Waiting chains gain idle time even while the item is invisible, but the running chain stands
    // still then, because of the return below.
    if (int32_t(i) != m_current) m_chains[i].idleStep(frameTime);
  }
  if (!m_owner.visible() || m_owner.visibleAlpha() <= StillFrameScriptDataItem::kInvisibleAlpha) {
    return;
  }
  if (m_current >= 0) {
    StillFrameFrameChain& running = m_chains[size_t(m_current)];
    if (!running.activeStep(m_owner, frameTime)) return;
    // The restart resets its idle time, so with a positive period the finished chain cannot be
    // picked again at once.
    running.restart();
  }
  chooseChain();
}

void StillFrameFrames::chooseChain() {
  // An empty list must return here, since the modulo below would divide by zero.
  if (m_chains.empty()) {
    m_current = -1;
    return;
  }
  chooseChainFrom(size_t(std::rand()) % m_chains.size());
}

void StillFrameFrames::chooseChainFrom(size_t start) {
  m_current = -1;
  const size_t count = m_chains.size();
  for (size_t k = 0; k < count; ++k) {
    // The scan wraps round: with 3 chains and start 2 it tests 2, 0, 1 and takes the first that
    // has waited its period. If none has, m_current stays -1 and the owner is shown alone.
    const size_t i = (start + k) % count;
    StillFrameFrameChain& candidate = m_chains[i];
    if (candidate.idle >= double(candidate.period)) {
      m_current = int32_t(i);
      candidate.restart();
      return;
    }
  }
}

int32_t StillFrameFrames::write(DataStream& stream) const {
  FieldWriter w(stream);
  StillFrameItemModule* module = m_owner.module;
  w.u32(flags).u32(uint32_t(m_chains.size()));
  for (const StillFrameFrameChain& chain : m_chains) {
    w.f32(chain.fps0).f32(chain.fps1).f32(chain.fps);
    w.f32(chain.period0).f32(chain.period1).f32(chain.period);
    w.f32(chain.repeat0).f32(chain.repeat1).f32(chain.repeat);
    w.f64(chain.time).f64(chain.idle).f64(chain.passes);
    writeCutText(w, 2, chain.sound, StillFrameFrameChain::kSoundMax);
    w.u32(uint32_t(chain.frames.size()));
    // Without a module the count is stored but no links follow; framesReadChain expects the same,
    // so the item must have a module on reading exactly when it had one on writing.
    if (!module) continue;
    for (const StillFrameScriptDataItem* frame : chain.frames) {
      if (!w) break;
      w.add(module->writeItemLink(stream, frame));
    }
  }
  w.i32(m_current);
  return w.result();
}

int32_t StillFrameFrames::read(DataStream& stream) {
  FieldReader r(stream);
  uint32_t storedFlags = 0;
  uint32_t count = 0;
  r.u32(storedFlags).count(count, kStoredChainMin);
  std::vector<StillFrameFrameChain> chains;
  if (r) chains.resize(count);
  for (StillFrameFrameChain& chain : chains) {
    if (!framesReadChain(r, m_owner.module, chain)) break;
  }
  int32_t storedCurrent = -1;
  r.i32(storedCurrent);
  // Up to here only locals have changed, so a failed read leaves the existing chains running.
  if (!r) {
    logError("StillFrame [%s] frames block is truncated or invalid", m_owner.name.c_str());
    return r.result();
  }
  // releaseChains clears kEnabled and m_current, so the stored values are assigned after it. The
  // move keeps the frame slots at the addresses readItemLink was given.
  releaseChains();
  m_chains = std::move(chains);
  listAsHolder(!m_chains.empty());
  flags = storedFlags;
  // Only an index that names a chain is kept.
  m_current = (storedCurrent >= 0 && size_t(storedCurrent) < m_chains.size()) ? storedCurrent : -1;
  return r.result();
}
