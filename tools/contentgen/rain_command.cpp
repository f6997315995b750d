// The content writer's "rain" command: the set-up written field by field,
// the height grid built by the engine from the described ground.
#include "tools/contentgen/rain_command.h"

#include <algorithm>
#include <cstring>

#include "core/field_io.h"
#include "core/memory_stream.h"
#include "tools/contentgen/contentgen.h"
#include "tools/contentgen/description_lines.h"
#include "world/rain_grid.h"

namespace {

// Turns a description of flat ground boxes into the two rain files: a header packed field by field
// and a height grid sampled by the engine. rainCommand drives the steps: it reads the text, has
// parseRainDescription fill a RainDescription, joins the boxes into one bounding volume and cuts
// that to the user bounds. RainGrid then builds its grid from the heights BoxGround reports, while
// rainHeaderBytes packs the same set-up. The sample count therefore has to be checked in the
// parser, before both the header and the grid use it.
constexpr int32_t kMaxRainDescriptionBytes = 1024 * 1024;

class BoxGround : public RainHeightSource {
 public:
  // Keeps a reference, not a copy, so the box list must outlive this object and stay unchanged
  // while a grid is built from it.
  explicit BoxGround(const std::vector<RainGroundBox>& boxes) : m_boxes(boxes) {}
  float heightAt(float x, float z) const override {
    // Stays the answer where no box covers the point. Taking the maximum works only while this
    // value lies below the accepted box heights.
    float height = kRainNoSurface;
    for (const RainGroundBox& b : m_boxes) {
      // The far edges are left out, so boxes 0 to 4 and 4 to 8 do not both claim x = 4: it belongs
      // to the second one.
      if (x >= b.x0 && x < b.x1 && z >= b.z0 && z < b.z1) height = std::max(height, b.height);
    }
    return height;
  }

 private:
  const std::vector<RainGroundBox>& m_boxes;
};

// Fills a fixed field of 128 bytes. At most 127 are copied into the zeroed buffer, so the last
// byte stays zero and a longer name is cut.
void textureField(FieldWriter& w, const std::string& name) {
  char field[128] = {};
  std::memcpy(field, name.data(), std::min<size_t>(name.size(), 127));
  w.bytes(field, 128);
}

}  // namespace

bool parseRainDescription(const std::string& text, const std::string& label,
                          RainDescription& description, std::ostream& err) {
  bool haveRain = false;
  const bool ok = parseDescriptionLines(
      text, label, err, [&](const std::vector<std::string>& words, std::string& error) {
        DescriptionLine line(words);
        RainSetup& s = description.setup;
        if (words[0] == "rain") {
          // The refusal is only recorded here; it reaches the caller through line.failed() at the
          // end of the statement.
          if (haveRain) line.fail("a second rain line");
          uint32_t samples = 0;
          bool ok = true;
          std::string option;
          while (ok && line.option(option)) {
            if (option == "samples") ok = line.whole(samples, option);
            else if (option == "density") ok = line.number(s.density, option);
            else if (option == "user_min") ok = line.vector(s.userMin, option);
            else if (option == "user_max") ok = line.vector(s.userMax, option);
            else if (option == "drop_size") ok = line.number(s.dropConstantX, option);
            else if (option == "drop_height") ok = line.number(s.dropConstantY, option);
            else if (option == "ripple_size") ok = line.number(s.rippleConstantX, option);
            else if (option == "ripple_growth") ok = line.number(s.rippleConstantY, option);
            else ok = line.unknownOption(option, "rain");
          }
          // `samples` starts at 0, so leaving the option out is refused here as well. The message
          // spells the limit out and has to change together with kMaxSamplesPerUnit.
          if (ok && (samples < 1 || samples > uint32_t(RainGrid::kMaxSamplesPerUnit))) {
            ok = line.fail("samples must be 1 to 12");
          }
          // A drop's width and streak scale with its size, its fall with its
          // height per unit of its value; a splash starts at its size and
          // grows by its growth times its size over its cycle.
          if (ok && !(s.dropConstantX > 0.0f && s.dropConstantX <= 10.0f)) {
            ok = line.fail("drop_size must be above 0 and at most 10");
          }
          // The range is written negated so that a NaN, which fails both comparisons, is refused
          // too. The other range checks here follow the same form.
          if (ok && !(s.dropConstantY > 0.0f && s.dropConstantY <= 10.0f)) {
            ok = line.fail("drop_height must be above 0 and at most 10");
          }
          if (ok && !(s.rippleConstantX > 0.0f && s.rippleConstantX <= 10.0f)) {
            ok = line.fail("ripple_size must be above 0 and at most 10");
          }
          if (ok && !(s.rippleConstantY >= 0.0f && s.rippleConstantY <= 100.0f)) {
            ok = line.fail("ripple_growth must be 0 to 100");
          }
          s.samplesPerUnit = int32_t(samples);
          haveRain = true;
          line.finish(ok, "rain");
        } else if (words[0] == "box") {
          if (!haveRain) line.fail("box before the rain line");
          RainGroundBox b{};
          bool ok = line.number(b.x0, "x0") && line.number(b.z0, "z0") && line.number(b.x1, "x1") &&
                    line.number(b.z1, "z1") && line.number(b.height, "height");
          // Both sides must be strictly longer than zero, so swapped corners are refused as well:
          // x0 = 4 with x1 = 0 fails.
          if (ok && !(b.x1 > b.x0 && b.z1 > b.z0)) ok = line.fail("an empty box");
          if (ok && !(b.height > -1000.0f && b.height < 1000.0f)) {
            ok = line.fail("height must be between -1000 and 1000");
          }
          if (ok) description.boxes.push_back(b);
          line.finish(ok, "box");
        } else {
          line.fail("unknown statement [" + words[0] + "]");
        }
        error = line.error();
        return !line.failed();
      });
  if (!ok) return false;
  // A text without statements breaks no rule for single lines, so what is missing altogether can
  // only be found after the last line.
  if (!haveRain || description.boxes.empty()) {
    err << "contentgen: " << label << ": needs a rain line and at least one box\n";
    return false;
  }
  return true;
}

// The order of the calls is the file layout, so moving one shifts the fields after it. The name is
// a 16-bit length and its bytes without a closing zero: "yard" takes 6 bytes. The two textures are
// fixed fields at the end.
std::string rainHeaderBytes(const std::string& name, const RainSetup& s) {
  MemoryStream stream;
  FieldWriter w(stream);
  const size_t length = std::min<size_t>(name.size(), 127);
  w.u16(uint16_t(length)).bytes(name.data(), int32_t(length));
  w.f32(s.density).f32(s.dropRandomLow).f32(s.dropRandomHigh).i32(s.dropValueBase);
  w.i32(s.dropFrames).i32(s.dropFramesAcross).i32(s.samplesPerUnit);
  w.f32(s.dropConstantX).f32(s.dropConstantY).f32(s.reserved).i32(s.dropValueScale);
  for (float c : s.dropColor) w.f32(c);
  w.f32(s.rippleConstantX).f32(s.rippleConstantY).f32(s.rippleConstantZ).i32(s.rippleRate);
  for (float c : s.rippleColor) w.f32(c);
  w.f32(s.userMin.x).f32(s.userMin.y).f32(s.userMin.z);
  w.f32(s.userMax.x).f32(s.userMax.y).f32(s.userMax.z);
  textureField(w, s.dropTexture);
  textureField(w, s.rippleTexture);
  return std::string(reinterpret_cast<const char*>(stream.buffer()), size_t(stream.size()));
}

int rainCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.size() != 3 && !(args.size() == 5 && args[3] == "--name")) {
    err << "usage: contentgen rain DESCRIPTION.txt OUTDIR [--name NAME]\n";
    return 2;
  }
  const std::string name = args.size() == 5 ? args[4] : stemOf(args[1]);
  std::string text;
  if (!readHostBytes(args[1], text, err, kMaxRainDescriptionBytes)) return 1;
  RainDescription description;
  if (!parseRainDescription(text, args[1], description, err)) return 1;
  const RainSetup& s = description.setup;
  // The bounds start inside out, so the first box replaces them: boxes from x 0 to 4 and 2 to 10
  // give 0 to 10.
  Vector3 min(1e9f, 1e9f, 1e9f), max(-1e9f, -1e9f, -1e9f);
  for (const RainGroundBox& b : description.boxes) {
    min = Vector3(std::min(min.x, b.x0), std::min(min.y, b.height), std::min(min.z, b.z0));
    max = Vector3(std::max(max.x, b.x1), std::max(max.y, b.height), std::max(max.z, b.z1));
  }
  // The cut takes the larger minimum and the smaller maximum: boxes from 0 to 20 with user bounds
  // 5 to 12 leave 5 to 12. Bounds that miss the boxes leave min above max, which goes to
  // grid.build as it is.
  min = Vector3(std::max(min.x, s.userMin.x), std::max(min.y, s.userMin.y),
                std::max(min.z, s.userMin.z));
  max = Vector3(std::min(max.x, s.userMax.x), std::min(max.y, s.userMax.y),
                std::min(max.z, s.userMax.z));
  RainGrid grid;
  BoxGround ground(description.boxes);
  MemoryStream data;
  if (!grid.build(min, max, s.samplesPerUnit, ground) || grid.write(data) < 0) {
    err << "contentgen: " << args[1] << ": the ground gives no rain grid\n";
    return 1;
  }
  const std::string header = rainHeaderBytes(name, s);
  MemoryStream headerStream;
  if (!headerStream.assign(header.data(), int32_t(header.size()))) return 1;
  const std::string folder = args[2] + "/";
  // Both files are complete in memory by now, so a failed parse or grid build has put nothing on
  // disk.
  if (!writeHostFile(folder + name + ".rain", headerStream, err) ||
      !writeHostFile(folder + name + ".raindata", data, err)) {
    return 1;
  }
  out << "contentgen: " << folder << name << ".rain: rain " << name << ", " << grid.cellsX << " x "
      << grid.cellsZ << " cells, " << grid.storedSubCells() << " sub-cells with ground\n";
  return 0;
}
