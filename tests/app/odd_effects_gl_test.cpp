// Content the sample lacks around its models, on the shader path (the
// OpenGL device on llvmpipe): damaged lip-sync tracks said by a model whose
// face moves drawn vertices, the 3D sky at odd dome settings, rain files
// with negative or huge cell counts, particle data without a name, and
// skinned characters with models linked to their bones. Each run ends with
// its frames drawn and no draw handing the GPU a value that is not finite
// or beyond the bound.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/app/odd_content_builders.h"
#include "tests/app/odd_content_run.h"
#include "animation/mesh_skeleton.h"
#include "animation/zelk_anim_data.h"
#include "geometry/zelk_mesh_stream.h"
#include "objects/zelk_particle_data.h"
#include "tests/support/le_bytes.h"
#include "tools/contentgen/anim_command.h"
#include "tools/contentgen/anim_description.h"
#include "tools/contentgen/effect_description.h"
#include "tools/contentgen/effect_writer.h"
#include "world/rain_grid.h"
#include "world/rain_setup.h"

namespace odd_effects {

using odd_content::Files;

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// A model whose head hangs on its jaw, which the visemes "A" and "E" move:
// what the track says moves the drawn vertices.
void addTalker(Files& files) {
  odd_content::addModel(files, "odd_talker",
                        "lightrule day sample_day\n"
                        "element body lods 1 size 0.6 1 0.4 at 0 0.5 0 texture sample_checker\n"
                        "element head lods 1 size 0.4 0.4 0.4 at 0 1.2 0 texture sample_checker "
                        "bones root,jaw skin jaw\n"
                        "bone jaw at 0 1.1 0\n"
                        "viseme jaw A turn 1 0 0 -12\n"
                        "viseme jaw E turn 1 0 0 -8 move 0 -0.05 0\n");
  odd_content::addScene(files, odd_content::placed("talker", "odd_talker", 0, -3));
}

// A ".lip" track: inverse duration, key step, the count and the keys of
// eight weights, each key's weights all `weight`; `keys` is the count
// stored, `stored` how many keys follow.
std::string lipTrack(double inverseDuration, int32_t keys, int32_t stored, float weight) {
  LeBytes b;
  b.f64(inverseDuration).f64(keys > 0 ? 1.0 / keys : 0.5).i32(keys);
  for (int k = 0; k < stored; ++k) {
    for (int v = 0; v < 8; ++v) b.f32(k % 2 ? weight : 0.5f * weight);
  }
  return b.str();
}

TEST(OddEffectFrames, DamagedLipSyncTracksSaidByAModelDraw) {
  struct Case {
    const char* what;
    std::string track;
  };
  const Case cases[] = {
      {"a sound track", lipTrack(1.0, 20, 20, 1.0f)},
      {"weights not a number", lipTrack(1.0, 20, 20, kNaN)},
      {"infinite weights", lipTrack(1.0, 20, 20, kInf)},
      {"huge weights", lipTrack(1.0, 20, 20, 1e30f)},
      {"huge negative weights", lipTrack(1.0, 20, 20, -1e30f)},
      {"fewer keys than its count", lipTrack(1.0, 20, 3, 1.0f)},
      {"a duration not a number", lipTrack(std::nan(""), 20, 20, 1.0f)},
      {"cut in its header", std::string("\0\0\0\0\0\0\xF0\x3F\0\0", 10)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Files files;
    addTalker(files);
    files[".lip"]["odd_bye"] = c.track;
    OddContent content = odd_content::content(files);
    // Said at once and again halfway through, over frames that sample it.
    content.script =
        "function say()\n"
        "  local talker = world:object('talker')\n"
        "  if talker then log('talker says: ', tostring(talker:voice('odd_bye'))) end\n"
        "end\n"
        "function odd_loaded()\n"
        "  log('talker idles: ', tostring(world:object('talker'):sequence('npc2.idle')))\n"
        "  say()\n"
        "  sendEvent(1000, 'say')\n"
        "end\n";
    const OddContentRun run = runOddContent(c.what, content);
    expectOddFramesDrawn(run, content.frames);
    EXPECT_EQ(2, run.count("talker says: ")) << run.linesWith("talker");
  }
}


// A scene of one box under the 3D sky (at details normal) with `sky`
// added to the per-user settings.
OddContent boxUnderTheSky(const std::string& sky) {
  Files files;
  odd_content::addModel(files, "odd_box", odd_content::boxDescription(" shadow"));
  odd_content::addScene(files, odd_content::placed("b1", "odd_box", 0, -4));
  return odd_content::content(files, normalDetailsSetup(true) + "[sky]\r\n" + sky);
}

TEST(OddEffectFrames, TheSkyDomeAtOddSettingsDraws) {
  struct Case {
    const char* what;
    const char* sky;
    const char* expected;  // a line the run must log, or null
  };
  const Case cases[] = {
      {"no rings", "hSegments = 0\r\n", nullptr},
      {"one ring of no points", "hSegments = 1\r\nwSegments = 0\r\n", nullptr},
      {"negative counts", "hSegments = -5\r\nwSegments = -9\r\n", nullptr},
      {"more vertices than 16-bit indices reach", "hSegments = 300\r\nwSegments = 300\r\n",
       "Sky dome of 300 x 300 vertices is too large"},
      {"a sphere of no radius", "radius = 0\r\n", nullptr},
      {"a cap higher than the sphere", "radius = 10\r\nheight = 5000\r\n", nullptr},
      {"a huge sphere", "radius = 1000000000000000000000000000000\r\n", nullptr},
      {"the eye far below the top", "eyeHeight = 1000000000000000000000000000000\r\n", nullptr},
      {"a huge jitter", "noise = 1000000000000000000000000000000\r\n", nullptr},
      {"numbers that are not numbers", "radius = x\r\nheight = 1e30\r\n", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const OddContentRun run = runOddContent(c.what, boxUnderTheSky(c.sky));
    expectOddFramesDrawn(run, 40);
    if (c.expected) {
      EXPECT_EQ(1, run.count(c.expected)) << run.linesWith("Sky");
    }
  }
}


// The scene "odd"'s rain map, the set-up and the height grid as contentgen
// writes them from a ground of one box, then changed by the case.
struct RainFiles {
  RainHeader header;
  RainGrid grid;
};

RainFiles contentgenRain() {
  TempDir folder;
  folder.writeFile("odd.txt", "rain samples 2 density 1\nbox -12 -20 12 4 0\n");
  folder.writeFile("out/.keep", "");
  const CommandRun made =
      runContentgen({"rain", folder.hostPath("odd.txt"), folder.hostPath("out")});
  EXPECT_EQ(0, made.code) << made.err;
  RainFiles files;
  const std::string header = readHostFile(folder.hostPath("out/odd.rain"));
  MemoryStream headerStream(header.data(), int32_t(header.size()));
  EXPECT_EQ(int32_t(header.size()), files.header.read(headerStream));
  const std::string grid = readHostFile(folder.hostPath("out/odd.raindata"));
  MemoryStream gridStream(grid.data(), int32_t(grid.size()));
  EXPECT_EQ(int32_t(grid.size()), files.grid.read(gridStream, 2));
  return files;
}

TEST(OddEffectFrames, RainFilesWithOddCountsAndValuesDraw) {
  struct Case {
    const char* what;
    void (*change)(RainFiles&);
    const char* expected;  // a line the run must log, or null
  };
  const Case cases[] = {
      {"a rain map as made", [](RainFiles&) {}, nullptr},
      {"negative cells across", [](RainFiles& f) { f.grid.cellsX = -4; },
       "Rain map data: invalid cell count"},
      {"a huge count of cells down", [](RainFiles& f) { f.grid.cellsZ = 1 << 30; },
       "Rain map data: invalid cell count"},
      {"more cells than its lists", [](RainFiles& f) { f.grid.cellsX += 1; },
       "Rain map data: invalid cell lists"},
      {"negative samples per unit",
       [](RainFiles& f) {
         f.header.setup.samplesPerUnit = -2;
         f.grid.samplesPerUnit = -2;
       },
       "Rain map data: samples per unit out of range"},
      {"huge samples per unit",
       [](RainFiles& f) {
         f.header.setup.samplesPerUnit = 1 << 20;
         f.grid.samplesPerUnit = 1 << 20;
       },
       "Rain map data: samples per unit out of range"},
      {"a grid corner not a number", [](RainFiles& f) { f.grid.origin.x = kNaN; }, nullptr},
      {"a grid corner far away", [](RainFiles& f) { f.grid.origin.z = 1e30f; }, nullptr},
      {"set-up values not numbers",
       [](RainFiles& f) {
         RainSetup& s = f.header.setup;
         s.density = s.dropRandomLow = s.dropConstantX = s.rippleConstantY = kNaN;
         s.dropColor[1] = s.rippleColor[3] = kNaN;
       },
       nullptr},
      {"huge set-up values",
       [](RainFiles& f) {
         RainSetup& s = f.header.setup;
         s.density = s.dropRandomHigh = s.dropConstantY = s.rippleConstantX = 1e30f;
         s.dropColor[0] = s.rippleColor[2] = -1e30f;
         s.dropValueBase = s.dropValueScale = s.rippleRate = 2000000000;
       },
       nullptr},
      {"no drop frames across, none at all",
       [](RainFiles& f) {
         f.header.setup.dropFramesAcross = 0;
         f.header.setup.dropFrames = -3;
         f.header.setup.dropValueBase = 0;
       },
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RainFiles rain = contentgenRain();
    c.change(rain);
    Files files;
    odd_content::addModel(files, "odd_box", odd_content::boxDescription());
    odd_content::addScene(files, odd_content::placed("b1", "odd_box", 0, -4));
    MemoryStream header;
    MemoryStream grid;
    EXPECT_GT(rain.header.write(header), 0);
    EXPECT_GT(rain.grid.write(grid), 0);
    files[".rain"]["odd"] = bytesOf(header);
    files[".raindata"]["odd"] = bytesOf(grid);
    OddContent content = odd_content::content(files, normalDetailsSetup());
    content.script =
        "function odd_loaded()\n"
        "  log('odd rain shown: ', tostring(world:rain(true)))\n"
        "end\n";
    const OddContentRun run = runOddContent(c.what, content);
    expectOddFramesDrawn(run, content.frames);
    EXPECT_EQ(1, run.count("odd rain shown: ")) << run.linesWith("rain");
    if (c.expected) {
      EXPECT_GE(run.count(c.expected), 1) << run.linesWith("ain");
    }
  }
}


// The sample's sparks as contentgen makes them, changed by the case and
// written by contentgen's writer.
std::string sparks(void (*change)(ZelkParticleData&)) {
  ZelkParticleData data;
  std::ostringstream err;
  const std::string text =
      readHostFile(std::string(testSourceDir()) + "/sample/source/.particles/sparks.txt");
  EXPECT_TRUE(parseEffectDescription(text, "sparks", data, err)) << err.str();
  if (data.name.empty()) data.name = "sparks";
  change(data);
  MemoryStream out;
  EXPECT_GT(writeParticleData(data, out), 0);
  return bytesOf(out);
}

void everyLayer(ZelkParticleData& data, void (*change)(ParticleLayerData&)) {
  for (auto& layer : data.layers) change(*layer);
}

TEST(OddEffectFrames, ParticleDataWithoutANameOrWithOddValuesDraws) {
  struct Case {
    const char* what;
    void (*change)(ZelkParticleData&);
  };
  const Case cases[] = {
      {"the sparks as made", [](ZelkParticleData&) {}},
      {"no name", [](ZelkParticleData& d) { d.name.clear(); }},
      {"no name, no layer names",
       [](ZelkParticleData& d) {
         d.name.clear();
         everyLayer(d, [](ParticleLayerData& l) {
           l.emitter.name.clear();
           l.label.clear();
         });
       }},
      {"a period of no time and a negative jitter",
       [](ZelkParticleData& d) {
         everyLayer(d, [](ParticleLayerData& l) {
           l.emitter.period = 0.0f;
           l.emitter.periodJitter = -3.0f;
         });
       }},
      {"values not numbers",
       [](ZelkParticleData& d) {
         everyLayer(d, [](ParticleLayerData& l) {
           l.emitter.offset.x = kNaN;
           l.emitter.velocityJitter.y = kNaN;
           l.particles.gravity = kNaN;
           l.emitter.lifetimeHigh.samples[40] = std::nan("");
           l.particles.lifeCurves[ParticleLifeCurve_Size].samples[10] = std::nan("");
         });
       }},
      {"huge values",
       [](ZelkParticleData& d) {
         everyLayer(d, [](ParticleLayerData& l) {
           l.emitter.outerRadius = 1e30f;
           l.emitter.velocityJitter.x = 1e30f;
           l.particles.gravity = -1e30f;
           l.particles.lifeCurves[ParticleLifeCurve_Size].samples[60] = 1e30;
           for (double& s : l.emitter.emissionA.samples) s = 1e30;
         });
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Files files;
    odd_content::addModel(
        files, "odd_box",
        odd_content::boxDescription("", "attachment fx effect odd_sparks bone root at 0 1.2 0\n"));
    odd_content::addScene(files, odd_content::placed("b1", "odd_box", 0, -4) +
                                     odd_content::placed("b2", "odd_box", 1.5f, -5));
    files[".effect"]["odd_sparks"] = sparks(c.change);
    OddContent content = odd_content::content(files, normalDetailsSetup());
    // The attachments enter the scene paused; both play from the first
    // frame. An item of the interface module "menu" shows the effect too,
    // drawn as the interface's quads.
    content.script =
        "function odd_loaded()\n"
        "  for _, name in ipairs({'b1.fx', 'b2.fx'}) do\n"
        "    local fx = world:particle(name)\n"
        "    if fx then fx.pause = false end\n"
        "    log('odd particle ', name, ' plays: ', tostring(fx ~= nil and not fx.pause))\n"
        "  end\n"
        "  local menu = sfmanager:open('menu')\n"
        "  if menu then menu:push() end\n"
        "  local item = menu and menu:create('odd_fx')\n"
        "  if not item then return end\n"
        "  item.x, item.y, item.w, item.h = 300, 200, 100, 100\n"
        "  log('odd item particle: ', tostring(item:setParticle('odd_sparks')))\n"
        "end\n";
    const OddContentRun run = runOddContent(c.what, content);
    expectOddFramesDrawn(run, content.frames);
    EXPECT_EQ(0, run.count("Cannot create particle instance")) << run.linesWith("article");
    EXPECT_EQ(2, run.count("plays: true")) << run.linesWith("article");
    EXPECT_EQ(1, run.count("odd item particle: true")) << run.linesWith("article");
    // The item's quads came in most frames beside the boxes' one draw (the
    // two copies are drawn as one group).
    EXPECT_GT(run.inputs.draws, content.frames + content.frames / 2);
  }
}


// A walker: a body and a head skinned onto a character's skeleton ("bip01"
// and the bones under it), the body's vertices spread over three bones.
std::unique_ptr<ZelkModelDefault> walker() {
  std::unique_ptr<ZelkModelDefault> made = odd_content::model(
      "lightrule day sample_day\n"
      "element body lods 3 size 0.6 1 0.4 at 0 0.6 0 texture sample_checker "
      "bones root,bip01,bip01+spine,bip01+pelvis skin bip01+spine shadow\n"
      "bone bip01 at 0 0.5 0\n"
      "bone bip01+spine at 0 0.8 0\n"
      "bone bip01+pelvis at 0 0.4 0\n"
      "element head lods 3 size 0.3 0.3 0.3 at 0 1.3 0 texture sample_checker "
      "bones root,bip01,bip01+head,jaw skin bip01+head\n"
      "bone bip01+head at 0 1.25 0\n"
      "bone jaw at 0 1.2 0.1\n"
      "motion_bone root\n");
  if (made->elements.empty()) return made;
  for (ZelkMesh& mesh : made->elements[0]->meshes) {
    if (mesh.streams.empty()) continue;
    // Palette slots 0 to 2 for the spine, the pelvis and bip01.
    int32_t slot = 1;
    for (MeshBone& bone : mesh.bones) {
      if (bone.name == "root") continue;
      const int32_t parent = mesh_skeleton::parentPosition(bone);
      bone.paletteSlot = mesh_skeleton::boneWord(slot++, parent, -1, mesh_skeleton::flagBits(bone));
    }
    ZelkMeshStream& stream = *mesh.streams[0];
    for (int i = 0; i < stream.vertexCount(); ++i) {
      VertexWeights weights;
      weights.w[0] = 0.5f;
      weights.w[1] = 0.3f;
      weights.w[2] = 0.2f;
      stream.setBlendIndices(i, 0x020100u);
      stream.setBlendWeights(i, weights);
    }
  }
  return made;
}

TEST(OddEffectFrames, SkinnedCharactersAndModelsOnTheirBonesDraw) {
  struct Case {
    const char* what;
    void (*change)(ZelkModelDefault&);
    const char* refusal;  // the line that refuses a damaged mesh, or null
  };
  const Case cases[] = {
      {"walkers as made", [](ZelkModelDefault&) {}, nullptr},
      {"a bone whose offset is not a number",
       [](ZelkModelDefault& m) { m.elements[0]->meshes[0].bones.at(1).offset.t.y = kNaN; },
       "Mesh [odd_walker.body]: bone [bip01 pelvis] has a matrix out of reach"},
      {"a bone bound far away",
       [](ZelkModelDefault& m) { m.elements[0]->meshes[0].bones.at(2).bind.t.x = 1e30f; },
       "Mesh [odd_walker.body]: bone [bip01 spine] has a matrix out of reach"},
      {"a vertex not a number",
       [](ZelkModelDefault& m) {
         m.elements[1]->meshes[0].streams.at(0)->setPosition(3, Vector3(kNaN, 0.0f, 0.0f));
       },
       "Mesh [odd_walker.head]: stream 0 vertex 3 holds a value out of reach"},
      {"a mesh moved out of reach",
       [](ZelkModelDefault& m) { m.elements[1]->meshes[0].transform.t.z = -1e30f; },
       "Mesh [odd_walker.head]: its transform is out of reach"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Files files;
    std::unique_ptr<ZelkModelDefault> body = walker();
    ASSERT_EQ(2u, body->elements.size());
    c.change(*body);
    odd_content::addModel(files, "odd_walker", *body);
    odd_content::addModel(
        files, "odd_lantern",
        "element lantern lods 1 size 0.1 0.2 0.1 at 0 0 0 texture sample_checker\n");
    odd_content::addScene(files, odd_content::fourCopies("w", "odd_walker") +
                                     odd_content::placed("lantern", "odd_lantern", 0, -3));
    OddContent content = odd_content::content(files, normalDetailsSetup());
    // Each walker walks (its root carries it), the first under a character
    // controller; the lantern hangs on the first one's head.
    content.script =
        "function odd_loaded()\n"
        "  for _, name in ipairs({'w1', 'w2', 'w3', 'w4'}) do\n"
        "    local w = world:object(name)\n"
        "    log('odd walker ', name, ' walks: ', tostring(w ~= nil and w:sequence('npc2.walk')))\n"
        "  end\n"
        "  local first = world:object('w1')\n"
        "  log('odd walker controlled: ', tostring(first:add_control('Character')))\n"
        "  log('odd lantern linked: ', tostring(world:object('lantern'):link_object('w1', "
        "'bip01 head')))\n"
        "end\n";
    const OddContentRun run = runOddContent(c.what, content);
    expectOddFramesDrawn(run, content.frames);
    EXPECT_EQ(4, run.count("walks: true")) << run.linesWith("odd walker");
    EXPECT_EQ(1, run.count("odd lantern linked: true")) << run.linesWith("link");
    // A damaged mesh is refused once, as its model's data is read; the
    // walkers draw without it.
    if (c.refusal) {
      EXPECT_EQ(1, run.count(c.refusal)) << run.linesWith("Mesh [");
    }
  }
}


// The walk "odd.walk" of the walkers' bones, as contentgen makes it from a
// description, with its key pool changed by the case.
std::string oddWalk(void (*change)(ZelkAnimData&)) {
  ZelkAnimData data;
  std::ostringstream err;
  // The walkers stay where they are: their root has no track.
  EXPECT_TRUE(parseAnimDescription("frames 4\nflags loop\n"
                                   "track bip01\n  rotation x keys 0 0.1 0.2 0.1\n"
                                   "  rotation w keys 1 0.99 0.98 0.99\n"
                                   "track jaw\n  position y keys 0 0.01 0.02 0.01\n",
                                   "odd.walk", data, err))
      << err.str();
  change(data);
  MemoryStream out;
  EXPECT_GT(writeAnimationFile(data, out), 0);
  return bytesOf(out);
}

TEST(OddEffectFrames, WalkersOfDamagedAnimationsDraw) {
  struct Case {
    const char* what;
    void (*change)(ZelkAnimData&);
  };
  const Case cases[] = {
      {"a walk as made", [](ZelkAnimData&) {}},
      {"keys not numbers",
       [](ZelkAnimData& d) {
         for (int32_t i = 0; i < d.keys.count(); i += 2) d.keys[i] = kNaN;
       }},
      {"huge keys",
       [](ZelkAnimData& d) {
         for (int32_t i = 0; i < d.keys.count(); ++i) d.keys[i] = i % 2 ? 1e30f : -1e30f;
       }},
      {"turns of no length",
       [](ZelkAnimData& d) {
         for (int32_t i = 0; i < d.keys.count(); ++i) d.keys[i] = 0.0f;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Files files;
    std::unique_ptr<ZelkModelDefault> body = walker();
    odd_content::addModel(files, "odd_walker", *body);
    odd_content::addScene(files, odd_content::placed("w1", "odd_walker", 0, -4) +
                                     odd_content::placed("w2", "odd_walker", 1.5f, -5));
    files[".ani4@shared"]["odd.walk"] = oddWalk(c.change);
    OddContent content = odd_content::content(files, normalDetailsSetup());
    content.script =
        "function odd_loaded()\n"
        "  for _, name in ipairs({'w1', 'w2'}) do\n"
        "    local w = world:object(name)\n"
        "    log('odd walker ', name, ' walks: ', tostring(w ~= nil and w:sequence('odd.walk')))\n"
        "  end\n"
        "end\n";
    const OddContentRun run = runOddContent(c.what, content);
    expectOddFramesDrawn(run, content.frames);
    EXPECT_EQ(2, run.count("walks: true")) << run.linesWith("odd walker");
  }
}

}  // namespace odd_effects
