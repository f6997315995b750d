// The readable animation description that `contentgen anim` turns into an
// ".ani4" animation file and that `contentgen describe` prints from one. One
// statement a line, words separated by blanks or tabs; a line whose first
// word begins with "#" is a comment and blank lines are skipped. Names are
// single words of 1 to 127 characters; numbers are decimal.
//   frames N                  the frame count (1 or more; required, first)
//   flags loop|N              the flags, 0 to 15 (loop is 1; default 0)
//   track BONE [range FIRST LAST] [reserved N]
//       begins a bone's track; the range of frames it covers defaults to
//       0 .. frames - 1
//   position|rotation|scale AXIS [start S] keys V V ...
//       one channel of the last track: AXIS is x, y or z (and w for
//       rotation); its keys, one a frame from the local frame S (default 0),
//       go into the key pool; a channel not given is absent
//   event NAME FROM TO        an event on the frames FROM .. TO
//   attachment OBJECT PARTICLE BONE [at X Y Z] [axes XX XY XZ YX YY YZ ZX ZY ZZ]
//              [scale X Y Z]
//       a particle effect on a bone (identity axes, no offset, scale 1 1 1
//       unless given)
// Tracks are written sorted by bone name; a bone named twice, a channel
// given twice or an event outside the frames is refused.
#pragma once

#include <ostream>
#include <string>

class ZelkAnimData;

// Parses a description into an empty animation. False on the first bad
// line, reported on `err` as "contentgen: LABEL line N: ...", or when the
// frame count is missing.
bool parseAnimDescription(const std::string& text, const std::string& label, ZelkAnimData& out,
                          std::ostream& err);

// Prints an animation as a description that the parser turns back into
// the same file (for files whose channels each own their keys in track
// order). The stored records the description has no statement for are
// counted in a comment line; events are printed as stored.
void describeAnimation(const ZelkAnimData& data, std::ostream& out);
