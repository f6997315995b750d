// The effect description parser: statements into the effect data, curves
// from constants or straight-line points into their 100 samples.
#include "tools/contentgen/effect_description.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <vector>

#include "objects/zelk_particle_data.h"
#include "tools/contentgen/description_lines.h"

namespace {

using Words = std::vector<std::string>;

// Accepts a word that is one finite number from start to end. strtod stops at the first character
// it can't use, so "1.5x" leaves `end` on the x; it also reads "inf" and "nan", which isfinite
// turns away. errno is cleared first because strtod does not reset it on success. `out` can be
// overwritten even when the word is refused.
bool parseFloat(const std::string& text, double& out) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  out = std::strtod(text.c_str(), &end);
  return errno == 0 && end && *end == '\0' && std::isfinite(out);
}

// Base 0 reads "0x10" as 16 and "010" as 8. The value is range-checked as long long before
// narrowing, and `out` stays untouched on refusal.
bool parseInt(const std::string& text, int32_t& out) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(text.c_str(), &end, 0);
  if (errno != 0 || !end || *end != '\0' || v < INT32_MIN || v > INT32_MAX) return false;
  out = int32_t(v);
  return true;
}

// Wants exactly `count` numbers from index `first` on, so a missing or extra word refuses the
// line. A bad word in the middle leaves the earlier elements of `out` written.
bool parseFloats(const Words& words, size_t first, size_t count, float* out) {
  if (words.size() != first + count) return false;
  for (size_t i = 0; i < count; ++i) {
    double v = 0.0;
    if (!parseFloat(words[first + i], v)) return false;
    out[i] = float(v);
  }
  return true;
}

bool parseVector(const Words& words, Vector3& out) {
  float v[3];
  if (!parseFloats(words, 1, 3, v)) return false;
  out = Vector3(v[0], v[1], v[2]);
  return true;
}

bool validName(const std::string& name) { return !name.empty() && name.size() <= 127; }

void fillConstant(ParticleCurve& curve, double value) {
  for (double& sample : curve.samples) sample = value;
}

// "V", or "T=V" points with T rising within [0, 1].
bool parseCurve(const Words& words, ParticleCurve& curve) {
  if (words.size() < 2) return false;
  // One word without "=" is a constant. A single "T=V" point goes on below and also ends up as V
  // in each sample.
  if (words.size() == 2 && words[1].find('=') == std::string::npos) {
    double v = 0.0;
    if (!parseFloat(words[1], v)) return false;
    fillConstant(curve, v);
    return true;
  }
  std::vector<std::pair<double, double>> points;
  for (size_t i = 1; i < words.size(); ++i) {
    const size_t eq = words[i].find('=');
    double t = 0.0, v = 0.0;
    // The tests run left to right, so substr(eq + 1) sees a real position. An equal T is accepted
    // and makes a step; a falling T is refused, since the search below relies on the order of the
    // points.
    if (eq == std::string::npos || !parseFloat(words[i].substr(0, eq), t) ||
        !parseFloat(words[i].substr(eq + 1), v) || t < 0.0 || t > 1.0 ||
        (!points.empty() && t < points.back().first)) {
      return false;
    }
    points.emplace_back(t, v);
  }
  // Positions are counted in samples (t x 99), and the rise is multiplied
  // before it is divided, so that whole values land exactly on whole samples.
  const double last = ParticleCurve::kSamples - 1;
  // Each sample takes the first segment whose end is not behind it. With "0=1 0.5=1 0.5=5 1=5" the
  // step sits at 49.5: sample 49 falls in the first segment and gets 1, sample 50 skips two
  // segments and gets 5.
  for (int32_t i = 0; i < ParticleCurve::kSamples; ++i) {
    const double s = i;
    double value = points.front().second;
    // Samples at or past the last point hold its value. With that settled, a sample that reaches
    // the loop finds a segment whenever there are two points or more.
    if (s >= points.back().first * last) {
      value = points.back().second;
    } else {
      for (size_t p = 1; p < points.size(); ++p) {
        const double s0 = points[p - 1].first * last, s1 = points[p].first * last;
        if (s > s1) continue;
        const double v0 = points[p - 1].second, v1 = points[p].second;
        // Before the first point the value holds at v0. The division is reached when s0 < s <= s1,
        // so two points at one T can't make it divide by zero.
        value = s <= s0 ? v0 : v0 + (v1 - v0) * (s - s0) / (s1 - s0);
        break;
      }
    }
    curve.samples[i] = value;
  }
  return true;
}

void startLayer(ParticleLayerData& layer, const std::string& name) {
  // Clearing comes first, or it could wipe the defaults below. They are what a layer keeps when
  // its description leaves the matching statement out.
  layer.clear();
  layer.emitter.name = name;
  for (float& factor : layer.colourMultiplier) factor = 1.0f;
  layer.timeScale = 1.0f;
  layer.scale = 1.0f;
  layer.maximumParticles = 100;
  for (ParticleLifeCurve c : {ParticleLifeCurve_Red, ParticleLifeCurve_Green,
                              ParticleLifeCurve_Blue, ParticleLifeCurve_Alpha}) {
    fillConstant(layer.particles.lifeCurves[c], 1.0);
  }
  fillConstant(layer.emitter.sizeScaleLow, 1.0);
  fillConstant(layer.emitter.sizeScaleHigh, 1.0);
}

using CurveOf = std::function<ParticleCurve&(ParticleLayerData&)>;

// Maps a curve statement to a function that picks its curve out of a given layer, so one table,
// built on the first call, serves every layer. The returned reference points into that layer and
// must not outlive it.
const std::map<std::string, CurveOf>& curveKeys() {
  static const std::map<std::string, CurveOf> keys = {
      {"velocity_x", [](ParticleLayerData& l) -> ParticleCurve& { return l.emitter.velocity[0]; }},
      {"velocity_y", [](ParticleLayerData& l) -> ParticleCurve& { return l.emitter.velocity[1]; }},
      {"velocity_z", [](ParticleLayerData& l) -> ParticleCurve& { return l.emitter.velocity[2]; }},
      {"speed_low", [](ParticleLayerData& l) -> ParticleCurve& { return l.emitter.speedLow; }},
      {"speed_high", [](ParticleLayerData& l) -> ParticleCurve& { return l.emitter.speedHigh; }},
      {"lifetime_low", [](ParticleLayerData& l) -> ParticleCurve& { return l.emitter.lifetimeLow; }},
      {"lifetime_high",
       [](ParticleLayerData& l) -> ParticleCurve& { return l.emitter.lifetimeHigh; }},
      {"emission_a", [](ParticleLayerData& l) -> ParticleCurve& { return l.emitter.emissionA; }},
      {"emission_b", [](ParticleLayerData& l) -> ParticleCurve& { return l.emitter.emissionB; }},
      {"size_scale_low",
       [](ParticleLayerData& l) -> ParticleCurve& { return l.emitter.sizeScaleLow; }},
      {"size_scale_high",
       [](ParticleLayerData& l) -> ParticleCurve& { return l.emitter.sizeScaleHigh; }},
      {"spin_scale_low",
       [](ParticleLayerData& l) -> ParticleCurve& { return l.emitter.spinScaleLow; }},
      {"spin_scale_high",
       [](ParticleLayerData& l) -> ParticleCurve& { return l.emitter.spinScaleHigh; }},
      {"size",
       [](ParticleLayerData& l) -> ParticleCurve& {
         return l.particles.lifeCurves[ParticleLifeCurve_Size];
       }},
      {"rotation",
       [](ParticleLayerData& l) -> ParticleCurve& {
         return l.particles.lifeCurves[ParticleLifeCurve_Rotation];
       }},
      {"red",
       [](ParticleLayerData& l) -> ParticleCurve& {
         return l.particles.lifeCurves[ParticleLifeCurve_Red];
       }},
      {"green",
       [](ParticleLayerData& l) -> ParticleCurve& {
         return l.particles.lifeCurves[ParticleLifeCurve_Green];
       }},
      {"blue",
       [](ParticleLayerData& l) -> ParticleCurve& {
         return l.particles.lifeCurves[ParticleLifeCurve_Blue];
       }},
      {"alpha",
       [](ParticleLayerData& l) -> ParticleCurve& {
         return l.particles.lifeCurves[ParticleLifeCurve_Alpha];
       }},
      {"stretch",
       [](ParticleLayerData& l) -> ParticleCurve& {
         return l.particles.lifeCurves[ParticleLifeCurve_Stretch];
       }},
  };
  return keys;
}

// A bare word that sets a byte flag.
bool setFlag(const Words& words, uint8_t& flag) {
  // The flag word stands alone, so "loop 1" and "loop 0" are both malformed: a statement can set a
  // flag but not clear it.
  if (words.size() != 1) return false;
  flag = 1;
  return true;
}

bool setFloat(const Words& words, float& out) { return parseFloats(words, 1, 1, &out); }

bool setInt(const Words& words, int32_t& out) {
  return words.size() == 2 && parseInt(words[1], out);
}

// One layer statement; false when it is malformed, unknown sets `unknown`.
bool layerStatement(const Words& w, ParticleLayerData& layer, bool& unknown) {
  const std::string& key = w[0];
  ParticleEmitterBlock& a = layer.emitter;
  ParticleParticlesBlock& b = layer.particles;
  // Curve names are looked up before the chain below, so a key in that table would hide a branch
  // with the same name.
  auto curve = curveKeys().find(key);
  if (curve != curveKeys().end()) return parseCurve(w, curve->second(layer));
  if (key == "label") return w.size() == 2 && validName(layer.label = w[1]);
  if (key == "texture_group") {
    return w.size() == 2 && validName(layer.frames.textureGroup = w[1]);
  }
  if (key == "shape") {
    if (w.size() != 2 || (w[1] != "box" && w[1] != "sphere")) return false;
    a.shape = w[1] == "box" ? ParticleEmitterShape_Box : ParticleEmitterShape_Sphere;
    return true;
  }
  if (key == "box_min") return parseVector(w, a.boxMin);
  if (key == "box_max") return parseVector(w, a.boxMax);
  if (key == "radius") {
    float r[2];
    if (!parseFloats(w, 1, 2, r)) return false;
    a.innerRadius = r[0];
    a.outerRadius = r[1];
    return true;
  }
  if (key == "offset") return parseVector(w, a.offset);
  if (key == "velocity_jitter") return parseVector(w, a.velocityJitter);
  if (key == "period") return setFloat(w, a.period);
  if (key == "period_jitter") return setFloat(w, a.periodJitter);
  if (key == "loop") return setFlag(w, a.loop);
  if (key == "gravity") return setFloat(w, b.gravity);
  if (key == "drag") {
    int32_t kind = 0;
    // parseFloats insists on an exact word count, so the coefficient is handed over as a two-word
    // list of its own. The kind is checked while still signed, since a negative one would turn
    // into a huge unsigned value.
    if (w.size() != 3 || !parseFloats({w[0], w[1]}, 1, 1, &b.dragCoefficient) ||
        !parseInt(w[2], kind) || kind < 0 || kind >= int32_t(ParticleDragKind_Count)) {
      return false;
    }
    b.dragKind = uint32_t(kind);
    return true;
  }
  if (key == "frame_mode") {
    if (w.size() != 2 || (w[1] != "age" && w[1] != "rate")) return false;
    b.frameMode = w[1] == "age" ? ParticleFrameMode_Age : ParticleFrameMode_Rate;
    return true;
  }
  if (key == "frame_rate" || key == "angle") {
    float r[2];
    if (!parseFloats(w, 1, 2, r)) return false;
    (key == "angle" ? b.angleLow : b.frameRateLow) = r[0];
    (key == "angle" ? b.angleHigh : b.frameRateHigh) = r[1];
    return true;
  }
  if (key == "random_start_frame") return setFlag(w, b.randomStartFrame);
  if (key == "random_frame_direction") return setFlag(w, b.randomFrameDirection);
  if (key == "random_spin_direction") return setFlag(w, b.randomSpinDirection);
  if (key == "random_flip_horizontal") return setFlag(w, b.randomFlipHorizontal);
  if (key == "random_flip_vertical") return setFlag(w, b.randomFlipVertical);
  if (key == "stretch_by_velocity") return setFlag(w, b.stretchByVelocity);
  if (key == "orientation_plane") {
    int32_t plane = 0;
    if (!setInt(w, plane) || plane < 0) return false;
    layer.orientationPlane = uint32_t(plane);
    return true;
  }
  if (key == "camera_offset") return setFloat(w, layer.cameraOffset);
  if (key == "colour") return parseFloats(w, 1, 4, layer.colourMultiplier);
  if (key == "draw_words") {
    int32_t words[2];
    // Each word is read as a signed 32-bit number and stored with the same bits: -1 gives
    // 0xFFFFFFFF, while "0xFFFFFFFF" itself is above INT32_MAX and refused.
    if (w.size() != 3 || !parseInt(w[1], words[0]) || !parseInt(w[2], words[1])) return false;
    layer.drawWordA = uint32_t(words[0]);
    layer.drawWordB = uint32_t(words[1]);
    return true;
  }
  if (key == "time_scale") return setFloat(w, layer.timeScale);
  if (key == "render_order") return setInt(w, layer.renderOrder);
  if (key == "minimum_details") return setInt(w, layer.minimumDetails);
  if (key == "scale") return setFloat(w, layer.scale);
  if (key == "maximum_particles") return setInt(w, layer.maximumParticles);
  if (key == "replace_method") return setInt(w, layer.replaceMethod);
  if (key == "kill_box") {
    // Minimum x, y, z, then maximum x, y, z. The statement also switches killBoxMode to 1, after
    // all six are read, so a malformed line sets nothing.
    float box[6];
    if (!parseFloats(w, 1, 6, box)) return false;
    layer.killBoxMode = 1;
    layer.killBoxMin = Vector3(box[0], box[1], box[2]);
    layer.killBoxMax = Vector3(box[3], box[4], box[5]);
    return true;
  }
  if (key == "world_space") return setFlag(w, layer.worldSpace);
  // No key matched. The flag lets the caller tell an unknown statement from a malformed one, since
  // both return false.
  unknown = true;
  return false;
}

// Handles the statements before the first `layer`. Once a layer is open these keys no longer
// apply, so a later `name` is reported as unknown.
bool effectStatement(const Words& w, ZelkParticleData& out, bool& unknown) {
  const std::string& key = w[0];
  if (key == "name") return w.size() == 2 && validName(out.name = w[1]);
  if (key == "sound") return w.size() == 2 && validName(out.soundName = w[1]);
  if (key == "kind") {
    if (w.size() != 2 || (w[1] != "sprite" && w[1] != "system")) return false;
    out.kind = w[1] == "sprite" ? ParticleEffectKind_SingleSprite : ParticleEffectKind_System;
    return true;
  }
  unknown = true;
  return false;
}

}  // namespace

bool parseEffectDescription(const std::string& text, const std::string& source,
                            ZelkParticleData& out, std::ostream& err) {
  // The line handler takes an empty layer list to mean the effect's own part, so layers from an
  // earlier use must go before the first line is read.
  out.releaseLayers();
  std::set<std::string> seen;  // statements of the current layer (or of the effect)
  auto line = [&](const Words& words, std::string& error) {
    if (words[0] == "layer") {
      if (words.size() != 2 || !validName(words[1])) {
        error = "a layer needs one name";
        return false;
      }
      out.layers.push_back(std::make_unique<ParticleLayerData>());
      startLayer(*out.layers.back(), words[1]);
      // Duplicates are judged per layer, so two layers may each have a `size`; `layer` itself
      // returns before the check and can repeat.
      seen.clear();
      return true;
    }
    if (!seen.insert(words[0]).second) {
      error = "[" + words[0] + "] given twice";
      return false;
    }
    bool unknown = false;
    const bool ok = out.layers.empty() ? effectStatement(words, out, unknown)
                                       : layerStatement(words, *out.layers.back(), unknown);
    if (unknown) error = "unknown statement [" + words[0] + "]";
    else if (!ok) error = "malformed [" + words[0] + "]";
    return ok && !unknown;
  };
  if (parseDescriptionLines(text, source, err, line)) return true;
  // Lines before the refused one may have built layers already; dropping them keeps half-read ones
  // from the caller.
  out.releaseLayers();
  return false;
}
