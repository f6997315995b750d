// The readable particle effect description that `contentgen effect` turns
// into an ".effect" file, and its parser. One statement a line, words
// separated by blanks or tabs; a line whose first word begins with "#" is a
// comment and blank lines are skipped. Names are single words of 1 to 127
// characters; numbers are decimal; X Y Z are three numbers.
//
// Effect statements (before the first layer):
//   name NAME            the effect's stored name (default: the file's name)
//   sound NAME           the start sound (default none)
//   kind sprite|system   single sprite (0) or particle system (1, default)
//
//   layer NAME           begins a layer; the statements below belong to it
//
// Layer statements, each at most once per layer:
//   label NAME  texture_group NAME
//   shape box|sphere     box_min X Y Z  box_max X Y Z  radius INNER OUTER
//   offset X Y Z         velocity_jitter X Y Z
//   period S  period_jitter S  loop
//   gravity G  drag K KIND  frame_mode age|rate  frame_rate LOW HIGH
//   angle LOW HIGH  random_start_frame  random_frame_direction
//   random_spin_direction  random_flip_horizontal  random_flip_vertical
//   stretch_by_velocity  orientation_plane N  camera_offset F
//   colour R G B A  draw_words A B  time_scale F  render_order N
//   minimum_details N  scale F  maximum_particles N  replace_method N
//   kill_box MINX MINY MINZ MAXX MAXY MAXZ   (kill box mode 1)
//   world_space
// Curves, each "V" (constant) or points "T=V ..." with T rising from 0 to 1,
// joined by straight lines and held flat before the first and after the last:
//   over the cycle: velocity_x velocity_y velocity_z speed_low speed_high
//     lifetime_low lifetime_high emission_a emission_b size_scale_low
//     size_scale_high spin_scale_low spin_scale_high
//   over a particle's life: size rotation red green blue alpha stretch
// A new layer starts with colour 1 1 1 1, time scale 1, scale 1, at most 100
// particles, the red, green, blue and alpha life curves and both size scale
// curves at 1; everything else is 0. Emission curves are cumulative: a rise
// of N over the cycle emits N x period particles.
#pragma once

#include <ostream>
#include <string>

class ZelkParticleData;

// Parses `text` (named `source` in messages) into `out`, whose layers get
// their texture group names but no frames. False (reported on `err` as
// "contentgen: SOURCE line N: ...") on an unknown or malformed statement.
bool parseEffectDescription(const std::string& text, const std::string& source,
                            ZelkParticleData& out, std::ostream& err);
