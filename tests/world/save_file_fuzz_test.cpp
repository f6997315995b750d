// Mutation loops over save files: whole files (trailer and header), bodies
// mutated before they are packed into a well-formed file (every section of
// the application's body), and folders of mutated files for the save list.
// Each case ends in a logged error or a clean load, never in a crash (run
// under AddressSanitizer in CI).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/game_time.h"
#include "core/memory_stream.h"
#include "script/script_engine.h"
#include "script/script_variables.h"
#include "tests/support/stream_mutator.h"
#include "tests/support/test_streams.h"
#include "tests/world/save_file_fixture.h"
#include "world/save_file.h"
#include "world/save_list.h"

namespace {

using save_file_test::SaveFileFixture;

class SaveFileFuzzTest : public SaveFileFixture {
 protected:
  SaveFileFuzzTest() {
    useApplicationBody();
    app.scriptVariables->loadDefaults();
    app.cameras.cameraMask = "dialog";
    app.scriptEngine->bindings().triggers().onEnter = "trigger_enter";
    app.gameTime->total = 125.5;
    core().storedTime = 3.5;
  }

  // A well-formed file around a body, as a save writes it.
  static std::string fileAround(const std::string& body) {
    MemoryStream file;
    SaveHeader header;
    header.storedTime = 1.0;
    EXPECT_GE(header.write(file), 0);
    MemoryStream packed;
    packed.write(body.data(), int32_t(body.size()));
    EXPECT_GE(packed.writeBlock(file, true, 6), 0);
    EXPECT_GE(writeSaveTrailer(file, u"fuzz", 0), 0);
    return streamBytes(file);
  }

  // Loads the file as the save "fuzz": the game runs afterwards, or an
  // error was logged and it does not.
  void loadChecked(const std::string& file, uint32_t seed) {
    dir.writeFile("user/save/fuzz.sav", file);
    LogCapture log;
    core().loadGame("fuzz");
    bool error = false;
    for (const LogMessage& message : log.messages()) {
      error = error || message.level <= LOG_ERROR;
    }
    EXPECT_TRUE(core().isRunning() || error) << "seed " << seed;
    EXPECT_FALSE(core().sceneLoading) << "seed " << seed;
    EXPECT_FALSE(core().progressActive()) << "seed " << seed;
  }
};

}  // namespace

TEST_F(SaveFileFuzzTest, MutatedWholeFiles) {
  ASSERT_TRUE(core().saveGame("seed", nullptr));
  const std::string valid = fileBytes("seed.sav");
  ASSERT_GT(valid.size(), 128u);
  core().loadGame("seed");
  ASSERT_TRUE(core().isRunning());
  for (uint32_t seed = 1; seed <= 300; ++seed) {
    StreamMutator mutator(seed);
    // The count field moves between the trailer's words and the header's.
    const size_t places[] = {valid.size() - 20, valid.size() - 8, 0, 12, 13};
    loadChecked(mutator.mutate(valid, places[seed % 5]), seed);
  }
}

TEST_F(SaveFileFuzzTest, MutatedBodiesInWellFormedFiles) {
  MemoryStream saved;
  ASSERT_GT(app.savedBody.saveState(saved), 0);
  const std::string body = streamBytes(saved);
  loadChecked(fileAround(body), 0);
  ASSERT_TRUE(core().isRunning());
  // The game core's section begins after the flags and the camera mask:
  // its scene count follows the time, the index and the name.
  const size_t gameCore = 6 + app.cameras.cameraMask.size();
  const size_t sceneCount = gameCore + 8 + 4 + 4 + core().scene.size();
  for (uint32_t seed = 1; seed <= 400; ++seed) {
    StreamMutator mutator(seed);
    const size_t countAt = seed % 3 == 0 ? sceneCount
                                         : seed % 3 == 1 ? gameCore + 12
                                                         : mutator.next(uint32_t(body.size()));
    loadChecked(fileAround(mutator.mutate(body, countAt)), seed);
  }
}

TEST_F(SaveFileFuzzTest, FoldersOfMutatedFiles) {
  ASSERT_TRUE(core().saveGame("seed", nullptr));
  const std::string valid = fileBytes("seed.sav");
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    StreamMutator mutator(seed);
    for (int i = 0; i < 8; ++i) {
      dir.writeFile("user/save/m" + std::to_string(i) + ".sav",
                    mutator.mutate(valid, valid.size() - 20));
    }
    LogCapture log;
    SaveFileList list;
    EXPECT_TRUE(list.rebuild());
    // "seed" itself and whichever mutated files still check out.
    EXPECT_GE(list.size(), 1) << seed;
    EXPECT_LE(list.size(), 9) << seed;
    for (int32_t e = 0; e < list.size(); ++e) {
      EXPECT_LE(list.at(e).header.title.size(), size_t(kSaveTitleMax)) << seed;
    }
  }
}
