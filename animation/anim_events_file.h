// The ".events" side file of an animation: plain 8-bit text, one event a
// line, "FROM..TO NAME" and a line feed. FROM and TO are runs of decimal
// digits, exactly two dots and one blank separate them and the name; the
// name starts with a printable byte and ends at the first byte outside
// 0x20..0x7F (a carriage return, say), of which 127 are kept. Lines that do
// not match, and a last line without its line feed, are skipped.
#pragma once

#include <cstdint>

#include "animation/zelk_anim_data.h"
#include "core/grow_array.h"

// Appends one event per matching line; the ranges are not checked against
// any frame count. Numbers too large for 32 bits are held at INT32_MAX.
void parseAnimEventsText(const char* text, int32_t length, GrowArray<AnimationEvent>& events);
