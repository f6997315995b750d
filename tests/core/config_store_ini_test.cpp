/*
 * Feeds configuration text into a ConfigStore and checks what it keeps, logs and writes back.
 * Lines enter through parseText or readFile and leave through iniText or writeFile; several cases
 * parse the written text into a second store, to show that nothing was lost or added. Messages are
 * part of the expected result, so a LogCapture is set up before the step whose messages, or
 * silence, matter. The file cases work in a TempDir, and some switch on failures in the platform
 * layer or replace the global g_paths. Both outlive a single test, so they must be undone before
 * the case ends.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/config_store.h"
#include "core/path_table.h"
#include "core/text_lines.h"
#include "platform/files.h"
#include "tests/support/test_support.h"

namespace {

// Looks up with find calls, which create nothing, so a check cannot add the entry it asks about.
// "<missing>" keeps an absent variable apart from one that exists with an empty value.
std::string valueOf(const ConfigStore& store, const char* category, const char* key) {
  const ConfigCategory* cat = store.findCategory(category);
  const ConfigVariable* var = cat ? cat->find(key) : nullptr;
  return var ? var->value() : "<missing>";
}

TEST(ConfigStoreText, ValuesKeysAndCategories) {
  ConfigStore store;
  LogCapture log;
  // An unquoted value ends at the first blank, so name becomes "first". A quoted one keeps its
  // inner blanks and loses what follows the closing quote.
  store.parseText({"  [game]", "\tname\t = first second", "title=\"A quoted  value\" tail",
                   "empty =", "spaced   =   7", "[other]", "k=v"},
                  false, false);
  EXPECT_EQ(valueOf(store, "game", "name"), "first");
  EXPECT_EQ(valueOf(store, "game", "title"), "A quoted  value");
  EXPECT_EQ(valueOf(store, "game", "empty"), "");
  EXPECT_EQ(valueOf(store, "game", "spaced"), "7");
  EXPECT_EQ(valueOf(store, "other", "k"), "v");
  // The first flag passed to parseText was false, so the variables it creates stay unlocked;
  // passed as true, it leaves them locked.
  EXPECT_FALSE(store.findCategory("game")->find("name")->isLocked());
  EXPECT_TRUE(log.messages().empty());
}

TEST(ConfigStoreText, SyntaxErrorsNameTheLineAndTheRestStillApplies) {
  struct Case {
    // Line numbers in the messages count from 0 and include comment lines: in the second case
    // "[c]" is 0, "; note" is 1 and the faulty line is 2.
    std::vector<std::string> lines;
    std::string message;
  } cases[] = {
      {{"orphan=1", "[c]", "k=2"}, "INI file error: expected category before line 0: \"orphan=1\""},
      {{"[c]", "; note", "no operator here", "k=2"},
       "INI file error: expected variable value operator '='  at line 2: \"no operator here\""},
      {{"[c", "[c]", "k=2"}, "INI file error: invalid category line 0: \"[c\""},
      {{"[c]", "bad = \"open", "k=2"},
       "INI file error: expected variable value end braced [\"] at line 1: \"bad = \"open\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    ConfigStore store;
    LogCapture log;
    store.parseText(c.lines, false, false);
    EXPECT_TRUE(log.has(c.message)) << log.texts().front();
    // In each case "[c]" or "k=2" comes after the faulty line, so this fails if the parser gives
    // up at the first error.
    EXPECT_EQ(valueOf(store, "c", "k"), "2");
    // Matters for the unclosed quote: the variable must not be created with half a value.
    EXPECT_EQ(valueOf(store, "c", "bad"), "<missing>");
  }
}

TEST(ConfigStoreText, LockedVariablesKeepTheirValues) {
  ConfigStore store;
  // The value has to go in before the lock, because setText does nothing on a locked variable.
  store.category("game").variable("company", 0).setText("Fenwold");
  store.category("game").variable("company", 0).setLock(1);
  store.category("game").variable("open", 0).setText("old");
  LogCapture log;
  // A locked key is passed over before its value is read: not even a
  // broken value is reported.
  store.parseText({"[game]", "company = Other", "company = \"broken", "open = new"}, false, false);
  EXPECT_EQ(valueOf(store, "game", "company"), "Fenwold");
  EXPECT_EQ(valueOf(store, "game", "open"), "new");
  EXPECT_TRUE(log.messages().empty());
  // With the first flag true the parser writes over the lock, and the variable is still locked
  // afterwards.
  store.parseText({"[game]", "company = Forced"}, true, false);
  EXPECT_EQ(valueOf(store, "game", "company"), "Forced");
  EXPECT_TRUE(store.findCategory("game")->find("company")->isLocked());
}

TEST(ConfigStoreText, CommentLinesBelongToTheNextLineTaken) {
  ConfigStore store;
  LogCapture log;
  store.parseText({"; about the category", "[c]", "  ; first", "", "; second", "a=1", "; lost?",
                   "broken line", "b=2", "; trailing"},
                  false, false);
  EXPECT_EQ(store.findCategory("c")->comment(), "; about the category\r\n");
  // Pending comment lines add up across the blank line between them. The blanks before the
  // semicolon are dropped and each line ends in CR LF.
  EXPECT_EQ(store.findCategory("c")->find("a")->comment(), "; first\r\n; second\r\n");
  // The erroneous line does not take the comment: b does.
  EXPECT_EQ(store.findCategory("c")->find("b")->comment(), "; lost?\r\n");
}

TEST(ConfigStoreText, WriterPadsNamesAndQuotesBlanks) {
  ConfigStore store;
  ConfigCategory& cat = store.category("c");
  cat.variable("a", 0).setText("1");
  cat.variable("abcd", 0).setText("2");
  cat.variable("s", 0).setText("two words");
  cat.variable("t", 0).setText("tab\there");
  // Has no value and so gets no line, yet its name counts for the padding: 7 letters plus one
  // blank put every "=" after 8 columns.
  cat.variable("novalue", 0);
  cat.variable("sys", 1);
  EXPECT_EQ(store.iniText(0),
            "[c]\r\n"
            "a       = 1\r\n"
            "abcd    = 2\r\n"
            "s       = \"two words\"\r\n"
            "t       = \"tab\there\"\r\n"
            "\r\n");
}

TEST(ConfigStoreText, WriterKeepsCommentsAndLeavesOutLockedCategories) {
  ConfigStore store;
  // Both variables here are locked and have no value, so not even the [builtin] header may appear
  // in the text.
  ConfigCategory& locked = store.category("builtin");
  locked.variable("company", 1);
  locked.variable("id", 1);
  ConfigCategory& user = store.category("options");
  user.writeComment("the player's options");
  ConfigVariable& v = user.variable("volume", 0);
  v.setText("0.5");
  v.writeCommentLine("loudness");
  // The writer puts one empty line before a commented entry. The category shows two, because its
  // stored comment already begins with a line break of its own.
  EXPECT_EQ(store.iniText(0),
            "\r\n\r\n;the player's options\r\n[options]\r\n\r\n;loudness\r\nvolume = 0.5\r\n\r\n");
  // The argument selects what is written: with 1, a category holding just an unlocked variable is
  // left out.
  EXPECT_EQ(store.iniText(1).find("[options]"), std::string::npos);
}

TEST(ConfigStoreText, ValuesCannotBreakOrInjectLines) {
  ConfigStore store;
  ConfigCategory& cat = store.category("c");
  // Written out raw, this value would open a [debug] category on reading. The writer turns CR and
  // LF into one blank each, which is why two blanks stand on each side of "[debug]" below.
  cat.variable("name", 0).setText("evil\r\n[debug]\r\nresource_log = yes");
  // A double quote inside a value would end it early, so it is written as a single quote. The "="
  // does no harm, since the name has ended by then.
  cat.variable("quote", 0).setText("say \"hi\" = x");
  cat.variable("after", 0).setText("kept");
  std::string text = store.iniText(0);

  ConfigStore back;
  LogCapture log;
  TextLines lines;
  lines.split(text, true);
  back.parseText(lines.lines(), false, false);
  EXPECT_TRUE(log.messages().empty());
  EXPECT_EQ(back.findCategory("debug"), nullptr);
  EXPECT_EQ(back.categories().size(), 1u);
  EXPECT_EQ(valueOf(back, "c", "name"), "evil  [debug]  resource_log = yes");
  EXPECT_EQ(valueOf(back, "c", "quote"), "say 'hi' = x");
  EXPECT_EQ(valueOf(back, "c", "after"), "kept");
}

TEST(ConfigStoreText, NamesThatCouldAddLinesAreRefusedWhereTheyEnter) {
  const std::string names[] = {"k\r\n[debug]\r\nresource_log", "a=b", "[debug", "debug]",
                               "line\nbreak", "cr\r"};
  for (const std::string& bad : names) {
    SCOPED_TRACE(bad);
    ConfigStore store;
    LogCapture log;
    // A refused name still yields an object that setText can be called on, so callers need no null
    // check, but what is put there never reaches the store.
    store.category("custom").variable(bad, 0).setText("yes");
    store.category(bad).variable("k", 0).setText("yes");
    store.category("custom").variable("kept", 0).setText("1");
    // CR and LF are shown as the visible pairs \r and \n, so a bad name cannot break the log line
    // either. The count is 1 because the refused category has a message with different wording.
    EXPECT_EQ(log.count("Invalid configuration variable name [" + [&] {
                std::string shown;
                for (char c : bad) shown += c == '\r' ? "\\r" : c == '\n' ? "\\n" : std::string(1, c);
                return shown;
              }() + "] in category [custom]"),
              1);
    EXPECT_EQ(store.categories().size(), 1u);
    EXPECT_EQ(store.findCategory("custom")->variables().size(), 1u);

    ConfigStore back;
    TextLines lines;
    lines.split(store.iniText(0), true);
    back.parseText(lines.lines(), false, false);
    EXPECT_EQ(back.findCategory("debug"), nullptr);
    EXPECT_EQ(valueOf(back, "custom", "kept"), "1");
    EXPECT_EQ(back.findCategory("custom")->variables().size(), 1u);
  }
}

TEST(ConfigStoreText, TheParserStoresNoNameWithBrackets) {
  ConfigStore store;
  LogCapture log;
  // "k = 2" follows a refused header. It is looked up under "x=y" below to show that the header
  // opened no category of that name.
  store.parseText({"[c]", "a]b = 1", "[x=y]", "k = 2"}, false, false);
  EXPECT_EQ(store.categories().size(), 1u);
  EXPECT_EQ(valueOf(store, "c", "a]b"), "<missing>");
  EXPECT_EQ(valueOf(store, "x=y", "k"), "<missing>");
  EXPECT_TRUE(log.has("Invalid configuration category name [x=y]"));
}

TEST(ConfigStoreFile, AWriteThatFailsHalfWayLeavesThePreviousFile) {
  TempDir dir;
  const std::string path = dir.enginePath("setup.ini");
  ConfigStore store;
  store.category("video").variable("width", 0).writeInt(1280);
  store.category("game").variable("player", 0).setText("Ann");
  ASSERT_GT(store.writeFile(0, path), 0);
  const std::string before = dir.readFile("setup.ini");

  // The new text must differ from the saved one, or the comparison with the earlier content would
  // prove nothing.
  store.category("game").variable("player", 0).setText("Someone with a much longer name");
  LogCapture log;
  platform::test::failWritesAfter(10);
  const int32_t result = store.writeFile(0, path);
  // Switched off before the checks, because the setting would also hit the second writeFile below
  // and the tests that follow.
  platform::test::failWritesAfter(-1);
  EXPECT_EQ(result, -1);
  EXPECT_TRUE(log.has("Can't write configuration file to [" + path + "]: No space left on device"));
  EXPECT_EQ(dir.readFile("setup.ini"), before);
  // No partial text may be left in the .tmp file beside the target.
  EXPECT_EQ(readHostFile(dir.hostPath("setup.ini.tmp")), "");

  // The next write that succeeds replaces the file whole.
  ASSERT_GT(store.writeFile(0, path), 0);
  EXPECT_NE(dir.readFile("setup.ini").find("Someone with a much longer name"), std::string::npos);
}

TEST(ConfigStoreFile, MissingFileIsReportedAndLeavesTheContent) {
  TempDir dir;
  ConfigStore store;
  store.category("game").variable("k", 0).setText("v");
  LogCapture log;
  const std::string path = dir.enginePath("nothing\\setup.ini");
  EXPECT_EQ(store.readFile(path, false, false), -1);
  // The attempt is logged before the failure, so both messages are expected. The second has two
  // blanks before the bracket.
  EXPECT_TRUE(log.has("Read INI file from [" + path + "]"));
  EXPECT_TRUE(log.has("Can't read configuration file from  [" + path + "]"));
  EXPECT_EQ(valueOf(store, "game", "k"), "v");
}

TEST(ConfigStoreFile, WrittenFileReadsBackAndQuietStoresSayNothing) {
  TempDir dir;
  const std::string path = dir.enginePath("user\\folder\\setup.ini");
  ConfigStore store;
  store.category("video").variable("width", 0).writeInt(1280);
  ConfigVariable& name = store.category("game").variable("player", 0);
  name.setText("Ann Lee");
  name.writeCommentLine("who plays");
  // Locked and without a value, so it must leave no trace in the file; the full text compared at
  // the end shows that it does not.
  store.category("game").variable("company", 1);
  LogCapture log;
  int32_t written = store.writeFile(0, path);
  EXPECT_GT(written, 0);
  EXPECT_TRUE(log.has("Write INI file to [" + path + "]"));
  // On success writeFile returns the number of bytes in the file, not a plain success flag.
  EXPECT_EQ(dir.readFile("user/folder/setup.ini").size(), size_t(written));

  ConfigStore back;
  // Must be set before readFile, which otherwise logs the path it reads.
  back.quiet = 1;
  log.clear();
  EXPECT_EQ(back.readFile(path, false, false), 1);
  EXPECT_TRUE(log.messages().empty());
  EXPECT_EQ(valueOf(back, "video", "width"), "1280");
  EXPECT_EQ(valueOf(back, "game", "player"), "Ann Lee");
  // Reading the same file again does not repeat its comments.
  back.readFile(path, false, false);
  // The empty line that the writer puts before a comment is not taken into the comment on reading;
  // otherwise each save and load would add another.
  EXPECT_EQ(back.findCategory("game")->find("player")->comment(), ";who plays\r\n");
  EXPECT_EQ(
      back.iniText(0),
      "[game]\r\n\r\n;who plays\r\nplayer = \"Ann Lee\"\r\n\r\n[video]\r\nwidth = 1280\r\n\r\n");
}

TEST(ConfigStoreFile, UnwritablePathIsReported) {
  TempDir dir;
  dir.writeFile("blocker", "a file where a folder should be");
  ConfigStore store;
  store.category("c").variable("k", 0).setText("v");
  LogCapture log;
  // The path needs a folder where a plain file stands, so the folder cannot be made and the
  // system's reason ends up in the message.
  const std::string path = dir.enginePath("blocker\\setup.ini");
  EXPECT_EQ(store.writeFile(0, path), -1);
  EXPECT_TRUE(log.has("Can't write configuration file to [" + path + "]: Not a directory"));
}

TEST(ConfigStoreFile, AReadOnlyFolderIsReportedWithItsReasonAndKeepsTheFile) {
  TempDir dir;
  dir.writeFile("setup.ini", "[c]\r\nk = old\r\n");
  ConfigStore store;
  store.category("c").variable("k", 0).setText("new");
  platform::test::makeFolderReadOnly(dir.engine());
  LogCapture log;
  const std::string path = dir.enginePath("setup.ini");
  EXPECT_EQ(store.writeFile(0, path), -1);
  // Lifted straight after the write, so that no later file work is refused.
  platform::test::clearReadOnlyFolders();
  EXPECT_TRUE(log.has("Can't write configuration file to [" + path + "]: Read-only file system"));
  EXPECT_EQ("[c]\r\nk = old\r\n", dir.readFile("setup.ini"));
}

TEST(ConfigStoreFile, CommitWritesAndReloadsSlot96) {
  TempDir dir;
  PathTable paths;
  // commit takes its file name from the global path table. The local one must be taken out again
  // before it goes out of scope, or g_paths would dangle.
  PathTable* saved = g_paths;
  g_paths = &paths;
  paths.set(PATH_SETUP_INI, dir.enginePath("setup.ini"));
  ConfigStore store;
  store.category("game").variable("k", 0).setText("saved");
  store.commit();
  EXPECT_EQ(dir.readFile("setup.ini"), "");  // nothing asked for

  // A request is served by the next commit, which resets it to 0, so one request gives one write.
  store.saveRequest = 1;
  store.commit();
  EXPECT_EQ(store.saveRequest, 0);
  EXPECT_EQ(dir.readFile("setup.ini"), "[game]\r\nk = saved\r\n\r\n");

  // The file is changed behind the store's back, so the value "reloaded" can come from nowhere but
  // a real read.
  dir.writeFile("setup.ini", "[game]\r\nk = reloaded\r\n");
  store.reloadRequest = 1;
  store.commit();
  EXPECT_EQ(store.reloadRequest, 0);
  EXPECT_EQ(valueOf(store, "game", "k"), "reloaded");
  g_paths = saved;
}

}  // namespace

namespace {

// Random lines of the characters that matter to the syntax: nothing breaks
// the parser, and whatever it took the writer puts back in a form that reads
// again without a single error and with the same values.
TEST(ConfigStoreText, MutatedTextParsesAndWritesBackCleanly) {
  // The semicolon and the tab stand twice and are drawn twice as often. The last two bytes are
  // above 0x7F and negative where char is signed. CR and LF are absent because the parser receives
  // lines already split.
  const std::string alphabet = "[]=\";; \t\tabcXYZ019,.-\x80\xff";
  // A fixed seed repeats the same sequence on every run with the same C library, so a failure can
  // be reproduced.
  std::srand(11);
  int checked = 0;
  for (int round = 0; round < 400; ++round) {
    std::vector<std::string> lines;
    int count = std::rand() % 12;
    for (int l = 0; l < count; ++l) {
      std::string line;
      int len = std::rand() % 24;
      for (int i = 0; i < len; ++i) line += alphabet[size_t(std::rand()) % alphabet.size()];
      lines.push_back(line);
    }
    // Odd rounds start inside a category so that assignments can be stored; even rounds also reach
    // the lines that come before any category.
    if (round % 2) lines.insert(lines.begin(), "[start]");
    ConfigStore store;
    {
      // Errors are expected from random text. Only the second parse, of what the writer produced,
      // has to be silent.
      LogCapture swallow;
      store.parseText(lines, false, false);
    }
    std::string text = store.iniText(0);
    TextLines written;
    written.split(text, true);
    ConfigStore back;
    LogCapture log;
    back.parseText(written.lines(), false, false);
    ASSERT_TRUE(log.messages().empty()) << text;
    for (const auto& cat : store.categories()) {
      for (const auto& var : cat->variables()) {
        // A variable without a value gets no line, so the second store cannot have it.
        if (!var->hasValue()) continue;
        std::string expected = var->value();
        for (char& c : expected) {
          // Applies the writer's own replacement of double quotes, the one change a value may
          // undergo here.
          if (c == '"') c = '\'';
        }
        EXPECT_EQ(valueOf(back, cat->name().c_str(), var->name().c_str()), expected) << text;
        ++checked;
      }
    }
  }
  // Keeps the test from passing on nothing, should the random lines ever stop producing stored
  // values.
  EXPECT_GT(checked, 100);
}

}  // namespace
