// The interface's one-shot sound requests: the connected player, or the
// record kept until one is connected.
#include "ui/still_frame_sound_service.h"

namespace {

// The record keeps the latest requests only.
constexpr size_t framesOneShotRecordMax = 256;

}  // namespace

std::function<void(const StillFrameOneShot&)>& stillFrameOneShotSound() {
  static std::function<void(const StillFrameOneShot&)> player;
  return player;
}

std::vector<StillFrameOneShot>& stillFrameOneShotRecord() {
  static std::vector<StillFrameOneShot> record;
  return record;
}

void playStillFrameOneShot(const StillFrameOneShot& request) {
  if (std::function<void(const StillFrameOneShot&)>& player = stillFrameOneShotSound()) {
    player(request);
  } else {
    std::vector<StillFrameOneShot>& record = stillFrameOneShotRecord();
    if (record.size() >= framesOneShotRecordMax) record.erase(record.begin());
    record.push_back(request);
  }
}
