// The content of the odd-content runs, made as the sample's is: by
// contentgen from readable descriptions (models through its builder, so a
// case can change what the descriptions cannot say before the engine's own
// writers write it), packed into sections of the test's package.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/memory_stream.h"
#include "geometry/model_files.h"
#include "geometry/zelk_model.h"
#include "tests/app/odd_content_run.h"
#include "tests/files/package_fixture.h"
#include "tests/support/test_support.h"
#include "tests/tools/contentgen_run.h"
#include "tools/contentgen/model_builder.h"
#include "tools/contentgen/model_description.h"

namespace odd_content {

// Runs contentgen in a folder of its own on the description `text`
// (written as "in.txt" there; "IN" in `words` stands for its path, and
// "OUT" at the start of a word for the output folder) and answers the
// bytes of the output file `output` ("" and a test failure when the
// command fails).
inline std::string contentgen(const std::string& text, std::vector<std::string> words,
                              const std::string& output) {
  TempDir folder;
  folder.writeFile("in.txt", text);
  folder.writeFile("out/.keep", "");
  for (std::string& w : words) {
    if (w == "IN") w = folder.hostPath("in.txt");
    if (w.compare(0, 3, "OUT") == 0) w = folder.hostPath("out") + w.substr(3);
  }
  const CommandRun run = runContentgen(words);
  EXPECT_EQ(0, run.code) << run.err;
  return run.code == 0 ? readHostFile(folder.hostPath("out/" + output)) : std::string();
}

// The model of a contentgen model description, for the case to change.
inline std::unique_ptr<ZelkModelDefault> model(const std::string& description) {
  auto made = std::make_unique<ZelkModelDefault>();
  ModelDescription parsed;
  std::ostringstream err;
  EXPECT_TRUE(parseModelDescription(description, "odd model", parsed, err)) << err.str();
  EXPECT_TRUE(buildModel(parsed, *made, err)) << err.str();
  return made;
}

// A package's sections from named files by key ("KEY" → name → bytes).
using Files = std::map<std::string, std::map<std::string, std::string>>;

inline std::vector<FixtureSection> sections(const Files& files) {
  std::vector<FixtureSection> out;
  for (const auto& key : files) {
    std::vector<FixtureFile> list;
    for (const auto& file : key.second) list.push_back(FixtureFile(file.first, file.second));
    out.push_back(FixtureSection(key.first, list));
  }
  return out;
}

// Adds the header and body of `model`, written by the engine's writers,
// under `name`; the model is released.
inline void addModel(Files& files, const std::string& name, ZelkModelDefault& model) {
  MemoryStream header;
  MemoryStream body;
  EXPECT_GE(writeModelHeader(model, header), 0);
  EXPECT_GE(model.write(body, false), 0);
  files[".mh4"][name] = bytesOf(header);
  files[".mx4"][name] = bytesOf(body);
  model.release();
}

// Adds the model of a contentgen model description under `name`.
inline void addModel(Files& files, const std::string& name, const std::string& description) {
  std::unique_ptr<ZelkModelDefault> made = model(description);
  addModel(files, name, *made);
}

// The description of a box of one unit drawn with the sample's checker under
// the day's light set: its element line takes `options`, `lines` follow it.
inline std::string boxDescription(const std::string& options = "",
                                  const std::string& lines = "") {
  return "lightrule day sample_day\n"
         "element box lods 1 size 1 1 1 at 0 0.5 0 texture sample_checker" +
         options + "\n" + lines;
}

// The scene description line of model `model` placed as `name` at (x, 0, z)
// under the day's light set.
inline std::string placed(const std::string& name, const std::string& model, float x, float z) {
  std::ostringstream line;
  line << "model " << name << " data " << model << " at " << x << " 0 " << z
       << " lightrule day sample_day\n";
  return line.str();
}

// Four copies of `model`, PREFIX1 to PREFIX4: one in front, two behind it
// to either side and one further back.
inline std::string fourCopies(const std::string& prefix, const std::string& model) {
  return placed(prefix + "1", model, 0, -4) + placed(prefix + "2", model, 1.5f, -5) +
         placed(prefix + "3", model, -1.5f, -5) + placed(prefix + "4", model, 0, -7);
}

// The source text of one of the sample's light sets.
inline std::string sampleLightSetText(const std::string& name) {
  return readHostFile(std::string(testSourceDir()) + "/sample/source/.lightset/" + name + ".txt");
}

// Adds a light set compiled from `text` by contentgen under `name`.
inline void addLightSet(Files& files, const std::string& name, const std::string& text) {
  files[".ls"][name] = contentgen(text, {"lightset", "IN", "OUT/" + name + ".ls"}, name + ".ls");
}

// Adds the scene "odd" of the scene description lines `description` (the
// name line comes first), its sky from the sample's sky text and its
// default light sets from the sample's defaults.
inline void addScene(Files& files, const std::string& description) {
  files[".ms4"]["odd"] =
      contentgen("name odd\n" + description, {"scene", "IN", "OUT", "--name", "odd"}, "odd.ms4");
  const std::string sky =
      readHostFile(std::string(testSourceDir()) + "/sample/source/.sky/game.txt");
  files[".sky"]["odd"] = contentgen(sky, {"sky", "IN", "OUT/odd.sky", "--name", "odd"}, "odd.sky");
  addLightSet(files, "odd_default", sampleLightSetText("game_default"));
  addLightSet(files, "odd_default-ffp", sampleLightSetText("game_default-ffp"));
}

// A run's content of these files, with the per-user settings `setup`.
inline OddContent content(const Files& files, const std::string& setup = "") {
  OddContent made;
  made.sections = sections(files);
  made.setup = setup;
  return made;
}

}  // namespace odd_content
