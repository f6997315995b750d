/*
 * Turns the text of an event list into AnimationEvent records in one pass, without copying lines.
 * A small state machine marks where the numbers and the name begin and end, and the line feed
 * converts those marks into an event.
 */
#include "animation/anim_events_file.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

// A decimal digit run as a number, held at INT32_MAX when it is larger.
int32_t digitValue(const char* begin, const char* end) {
  // v is at most INT32_MAX before each step, so the 64-bit product cannot overflow.
  int64_t v = 0;
  for (const char* p = begin; p < end; ++p) {
    v = v * 10 + (*p - '0');
    if (v > INT32_MAX) return INT32_MAX;
  }
  return int32_t(v);
}

}  // namespace

void parseAnimEventsText(const char* text, int32_t length, GrowArray<AnimationEvent>& events) {
  if (!text || length <= 0) return;
  // States: 0 line start, 1 FROM digits, 2 second dot, 3 first TO digit, 4 more TO digits, 5 first
  // name byte, 6 inside the name, 7 skip to the line feed. "10..25 step" ends in 6 with 10, 25 and
  // "step".
  int state = 0;
  const char* fromBegin = nullptr;
  const char* fromEnd = nullptr;
  const char* toBegin = nullptr;
  const char* toEnd = nullptr;
  const char* nameBegin = nullptr;
  const char* nameEnd = nullptr;
  const char* const end = text + length;
  for (const char* p = text; p < end; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    const bool digit = c >= '0' && c <= '9';
    if (c == '\n') {
      // Only state 6 guarantees that the marks used below were set on this line.
      if (state == 6) {
        AnimationEvent e;
        const size_t n = std::min<size_t>(size_t((nameEnd ? nameEnd : p) - nameBegin),
                                          size_t(AnimationEvent::kNameMax));
        std::memcpy(e.name, nameBegin, n);
        e.from = digitValue(fromBegin, fromEnd);
        e.to = digitValue(toBegin, toEnd);
        events.append(e);
      }
      state = 0;
      continue;
    }
    switch (state) {
      case 0:
        fromBegin = p;
        state = digit ? 1 : 7;
        break;
      case 1:
        if (c == '.') {
          fromEnd = p;
          state = 2;
        } else if (!digit) {
          state = 7;
        }
        break;
      case 2:
        state = c == '.' ? 3 : 7;
        break;
      case 3:
        toBegin = p;
        state = digit ? 4 : 7;
        break;
      case 4:
        if (c == ' ') {
          toEnd = p;
          state = 5;
        } else if (!digit) {
          state = 7;
        }
        break;
      case 5:
        nameBegin = p;
        nameEnd = nullptr;
        state = c > 0x20 && c < 0x80 ? 6 : 7;
        break;
      case 6:
        // The first byte outside the printable range ends the name.
        if (!nameEnd && (c < 0x20 || c > 0x7F)) nameEnd = p;
        break;
      default:
        break;
    }
  }
}
