// The log: entry points, the queue before enabling, the file and its line
// format, the write buffer and what brings it to the file, the previous
// run's file, bounded texts and logging from threads.
#include "core/log.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <memory>
// GCC 12 with the sanitizers warns inside <regex> about its own temporaries.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/path_table.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "tests/support/shader_runtime.h"
#include "tests/support/test_support.h"

namespace {

// Cuts the text at each CR LF and drops what follows the last one, so a line whose end has not
// reached the file is not counted. Two line ends in a row give an empty string: the log's head, a
// source line and two blank ones, comes back as entries 0, 1 and 2.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", start)) {
    lines.push_back(text.substr(start, at - start));
    start = at + 2;
  }
  return lines;
}

// A time stamp of 19 characters, a space, a label of 11 characters and another space, so the text
// starts at offset 32. The last class accepts whatever the message holds, line breaks included,
// and regex_match has to cover the whole line.
const std::regex kLine(
    R"(\d{4}-\d\d-\d\d \d\d-\d\d-\d\d ( SysError \|| Error    \|| Warning  \|| Info     \|) [^]*)");

// A log of its own with a path table whose per-user folder is a scratch
// folder; the globals point at them while the test runs.
class LogTest : public ::testing::Test {
 protected:
  // Both globals are saved before either is replaced, so TearDown can put them back whatever the
  // test did. The clock and the local time are both faked, which lets tests compare stamps
  // literally: the base time is 2026-01-04 12:00:00, the third field being the day of the week.
  void SetUp() override {
    m_savedPaths = g_paths;
    m_savedLog = g_log;
    g_paths = &m_paths;
    m_paths.set(PATH_EXE_NAME, "game");
    m_paths.set(PATH_APP_DATA, m_home.engine());
    m_paths.set(PATH_USER_FOLDER_NAME, "Company\\App");
    platform::test::installFakeClock(0.0);
    platform::test::setFakeLocalTime({2026, 1, 0, 4, 12, 0, 0, 0});
  }
  // The global log is pointed away before m_log is destroyed: destroying the log that g_log still
  // names would close the channel. The path table stays in place until the log is gone.
  void TearDown() override {
    g_log = m_savedLog;
    m_log.reset();
    g_paths = m_savedPaths;
    platform::test::removeFakeClock();
  }
  // The new Log is constructed before reset destroys the old one, and g_log still names the old
  // one at that moment. A test that makes several logs in turn therefore lets go of the previous
  // one itself before calling this again.
  Log& makeLog() {
    m_log.reset(new Log);
    g_log = m_log.get();
    return *m_log;
  }
  // Reads what has reached the disk, not what is still in the write buffer, so tests flush, log an
  // error or close before expecting their lines here. The per-user folder Company\App is looked up
  // in lower case on the host.
  std::string logFile() const { return m_home.readFile("company/app/log/game.log"); }

  // Declared first and so destroyed last: the scratch folder outlives the path table and the log
  // that use it.
  TempDir m_home;
  PathTable m_paths;
  std::unique_ptr<Log> m_log;
  PathTable* m_savedPaths = nullptr;
  Log* m_savedLog = nullptr;
};

}  // namespace

TEST_F(LogTest, TheFileStartsWithItsSourceAndHoldsOneLinePerMessage) {
  Log& log = makeLog();
  log.enable();
  logInfo("hello %d", 1);
  // The error line also carries the info line buffered before it into the file, which is why the
  // text can be read below without a flush.
  logError("broken [%s]", "x");
  std::string path = m_paths.get(PATH_LOG_FILE);
  EXPECT_EQ(log.outputPath(), path);
  std::string text = logFile();
  EXPECT_EQ(text,
            "Source from [" + path + "]\r\n\r\n\r\n"
            "2026-01-04 12-00-00  Info     | hello 1\r\n"
            "2026-01-04 12-00-00  Error    | broken [x]\r\n");
}

TEST_F(LogTest, EveryEntryPointHasItsKindLevelAndResult) {
  makeLog().enable();
  // The capture shows kind and level as numbers, while the file shows the level just as a label.
  // Comparing both catches an entry point that reports one level and writes another.
  LogCapture capture;
  struct Case {
    const char* name;
    int kind;
    int level;
    bool returnsFalse;
  };
  const Case cases[] = {
      {"logInfo", LOG_KIND_GENERAL, LOG_INFO, false},
      {"logWarning", LOG_KIND_GENERAL, LOG_WARNING, false},
      {"logSystem", LOG_KIND_SYSTEM, LOG_INFO, false},
      {"logSystemError", LOG_KIND_SYSTEM, LOG_SYSERROR, true},
      {"logResource", LOG_KIND_RESOURCES, LOG_INFO, false},
      {"logResourceError", LOG_KIND_RESOURCES, LOG_SYSERROR, true},
      {"logError", LOG_KIND_ERRORS, LOG_ERROR, true},
      {"logScript", LOG_KIND_SCRIPT, LOG_INFO, true},
      {"logScriptError", LOG_KIND_SCRIPT, LOG_ERROR, true},
      {"logQuest", LOG_KIND_QUEST, LOG_INFO, true},
      {"logQuestError", LOG_KIND_QUEST, LOG_ERROR, true},
      {"logDialog", LOG_KIND_DIALOG, LOG_INFO, true},
      {"logDialogError", LOG_KIND_DIALOG, LOG_ERROR, true},
      {"logScriptHost", LOG_KIND_SCRIPT_HOST, LOG_INFO, true},
  };
  // The calls follow the order of the table and each passes its own name as the text. That makes
  // message i, table row i and file line i + 3 belong together; a new entry point needs its call
  // and its row in the same place.
  logInfo("%s", "logInfo");
  logWarning("%s", "logWarning");
  logSystem("%s", "logSystem");
  EXPECT_FALSE(logSystemError("%s", "logSystemError"));
  logResource("%s", "logResource");
  EXPECT_FALSE(logResourceError("%s", "logResourceError"));
  EXPECT_FALSE(logError("%s", "logError"));
  EXPECT_FALSE(logScript("%s", "logScript"));
  EXPECT_FALSE(logScriptError("%s", "logScriptError"));
  EXPECT_FALSE(logQuest("%s", "logQuest"));
  EXPECT_FALSE(logQuestError("%s", "logQuestError"));
  EXPECT_FALSE(logDialog("%s", "logDialog"));
  EXPECT_FALSE(logDialogError("%s", "logDialogError"));
  EXPECT_FALSE(logScriptHost("%s", "logScriptHost"));
  g_log->flush(true);
  ASSERT_EQ(capture.messages().size(), std::size(cases));
  std::vector<std::string> lines = linesOf(logFile());
  // The three extra lines are the head of the file.
  ASSERT_EQ(lines.size(), std::size(cases) + 3);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const LogMessage& m = capture.messages()[i];
    EXPECT_EQ(m.text, cases[i].name);
    EXPECT_EQ(m.kind, cases[i].kind) << cases[i].name;
    EXPECT_EQ(m.level, cases[i].level) << cases[i].name;
    EXPECT_EQ(lines[i + 3], std::string("2026-01-04 12-00-00 ") + Log::levelLabel(cases[i].level) +
                                " " + cases[i].name);
  }
}

TEST_F(LogTest, MessagesBeforeEnablingWaitAndKeepTheirOwnTime) {
  Log& log = makeLog();
  logInfo("early");
  EXPECT_EQ(log.pendingCount(), 1u);
  // 65 seconds move the local time from 12-00-00 to 12-01-05. A queue that stamped its messages on
  // writing would give both lines the later time.
  platform::test::advanceFakeClock(65.0);
  log.enable();
  // Nothing is written until the next message arrives.
  EXPECT_EQ(logFile(), "");
  logInfo("late");
  log.flush(true);
  std::vector<std::string> lines = linesOf(logFile());
  // Three head lines, then the queued message ahead of the one that caused the writing.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0].rfind("Source from [", 0), 0u);
  EXPECT_EQ(lines[3], "2026-01-04 12-00-00  Info     | early");
  EXPECT_EQ(lines[4], "2026-01-04 12-01-05  Info     | late");
  // Written messages are not kept.
  EXPECT_EQ(log.pendingCount(), 0u);
}

TEST_F(LogTest, AnEmptyTextIsWrittenAsAnInvalidMessage) {
  Log& log = makeLog();
  log.enable();
  log.add(LOG_KIND_GENERAL, LOG_WARNING, "");
  log.add(LOG_KIND_GENERAL, LOG_WARNING, nullptr);
  // Here the emptiness appears after formatting, while the two calls above hand add an empty and a
  // null text directly. Being an error, this line also brings the two warnings to the file.
  logError("%s", "");
  std::vector<std::string> lines = linesOf(logFile());
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[3], "2026-01-04 12-00-00  Warning  | INVALID MESSAGE (EXCEPTION)");
  EXPECT_EQ(lines[4], "2026-01-04 12-00-00  Warning  | INVALID MESSAGE (EXCEPTION)");
  EXPECT_EQ(lines[5], "2026-01-04 12-00-00  Error    | INVALID MESSAGE (EXCEPTION)");
}

TEST_F(LogTest, AfterClosingEveryEntryPointDoesNothing) {
  Log& log = makeLog();
  log.enable();
  logInfo("before");
  log.close();
  EXPECT_TRUE(log.isClosed());
  std::string before = logFile();
  // Set up after closing, so "before" is not in it and an empty list proves that the later calls
  // reported nothing.
  LogCapture capture;
  logInfo("after");
  // g_log still names the closed log here. The result stays false, so callers that return it
  // directly behave the same with the log closed.
  EXPECT_FALSE(logError("after"));
  EXPECT_FALSE(logScript("after"));
  log.add(LOG_KIND_GENERAL, LOG_INFO, "after");
  log.flush(true);
  EXPECT_TRUE(capture.messages().empty());
  EXPECT_EQ(logFile(), before);
  // A new log opens the channel again for the tests that follow.
  Log reopened;
}

TEST_F(LogTest, APerUserFolderThatCannotBeCreatedLeavesNoLogButKeepsRunning) {
  // A plain file takes the name of the first folder on the path, so none of the folders below it
  // can be made.
  m_home.writeFile("company", "a file where the folder should be");
  Log& log = makeLog();
  log.enable();
  logInfo("one");
  EXPECT_FALSE(logError("two"));
  EXPECT_EQ(log.outputPath(), "");
  // With no file to go to, the messages must still leave the queue, or it would grow for the whole
  // run.
  EXPECT_EQ(log.pendingCount(), 0u);
  EXPECT_EQ(platform::GetFileAttributesA(m_paths.c_str(PATH_LOG_FILE)),
            platform::INVALID_FILE_ATTRIBUTES);
}

// A log whose file cannot be written says so once on standard error, with
// the host's reason and whether games can be saved in the per-user folder,
// and the run's lines follow it there in the log's line format.
TEST_F(LogTest, ALogThatCannotBeWrittenGoesToStandardErrorAndSaysWhyOnce) {
  // Each case in a data folder of its own: what breaks it, under that folder.
  const struct {
    const char* what;
    const char* file;      // written first ("" none)
    const char* readOnly;  // made read-only ("" none)
    const char* reason;
    bool saves;  // the saved games cannot be written either
  } cases[] = {
      {"a read-only per-user folder", "company/app/setup.ini", "company\\app",
       "Read-only file system", true},
      {"a file where a folder should be", "company", "", "Not a directory", true},
      {"a read-only log folder alone", "company/app/log/old.txt", "company\\app\\log",
       "Read-only file system", false},
  };
  int n = 0;
  for (const auto& c : cases) {
    // A data folder per case keeps a blocking file or read-only folder of one case out of the
    // next: case0, case1, case2.
    const std::string data = "case" + std::to_string(n++);
    m_paths.set(PATH_APP_DATA, m_home.enginePath(data));
    m_home.writeFile(data + "/" + c.file, "x");
    if (*c.readOnly) {
      platform::test::makeFolderReadOnly(m_home.enginePath(data) + "\\" + c.readOnly);
    }
    // The notice names folders in host form, with forward slashes and lower case, although the
    // path table holds the engine form.
    const std::string user = m_home.hostPath(data + "/company/app");
    std::string notice = "game: the log cannot be written in [" + user + "/log] (" + c.reason + ")";
    // In the third case the log folder alone is read-only, so the per-user folder can still take
    // saved games and the notice goes straight from the reason to its closing words.
    if (c.saves) notice += ", nor can games be saved in [" + user + "]";
    notice += ": this run's log goes to standard error";
    std::string said;
    {
      StandardErrorCapture capture;
      Log& log = makeLog();
      log.enable();
      logInfo("one");
      EXPECT_FALSE(logError("two"));
      logWarning("three");
      EXPECT_EQ("", log.outputPath()) << c.what;
      // Taken while the capture is still alive, after the three messages and before the log is
      // destroyed. The string is declared outside the block so that it can be compared once
      // standard error is back to normal.
      said = capture.text();
      // The log goes while g_log still names it, which closes the channel; the Log made for the
      // next case opens it again.
      m_log.reset();
      g_log = m_savedLog;
    }
    platform::test::clearReadOnlyFolders();
    // One notice for three messages shows that it is not repeated. Lines on standard error end in
    // a bare line feed, unlike the CR LF of the file.
    EXPECT_EQ(notice + "\n" +
                  "2026-01-04 12-00-00  Info     | one\n"
                  "2026-01-04 12-00-00  Error    | two\n"
                  "2026-01-04 12-00-00  Warning  | three\n",
              said)
        << c.what;
  }
}

TEST_F(LogTest, WithoutAnExecutableNameThereIsNoFile) {
  // Done before the log is enabled, since the name of the file comes from the executable's name.
  m_paths.set(PATH_EXE_NAME, "");
  Log& log = makeLog();
  log.enable();
  logInfo("nowhere");
  EXPECT_EQ(log.outputPath(), "");
  EXPECT_EQ(log.pendingCount(), 0u);
}

TEST_F(LogTest, ThePreviousRunsLogIsKeptAside) {
  m_home.writeFile("company/app/log/game.log", "older run\r\n");
  // With both files present, the last run's log has to replace the older .prev file: "oldest run"
  // disappears, "older run" moves into its place and game.log starts afresh.
  m_home.writeFile("company/app/log/game.log.prev", "oldest run\r\n");
  makeLog().enable();
  logInfo("new run");
  g_log->flush(true);
  EXPECT_EQ(m_home.readFile("company/app/log/game.log.prev"), "older run\r\n");
  EXPECT_NE(logFile().find("new run"), std::string::npos);
  EXPECT_EQ(logFile().find("older run"), std::string::npos);
}

TEST_F(LogTest, LongTextsAreCutToTheirBuffer) {
  makeLog().enable();
  // This has to stay longer than kLogMessageMax, or nothing is cut and the sizes expected below
  // are wrong.
  std::string huge(20000, 'z');
  logInfo("%s", huge.c_str());
  LogCapture capture;
  // Two arguments of 20000 characters make 40000 in all, so the limit holds for the formatted
  // result and not per argument. The capture started after the first message and therefore holds
  // this one alone.
  logWarning("%s%s", huge.c_str(), huge.c_str());
  g_log->flush(true);
  ASSERT_EQ(capture.messages().size(), 1u);
  EXPECT_EQ(capture.messages()[0].text.size(), kLogMessageMax);
  std::vector<std::string> lines = linesOf(logFile());
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[3], "2026-01-04 12-00-00  Info     | " + std::string(kLogMessageMax, 'z'));
}

TEST_F(LogTest, MessagesFromSeveralThreadsAreNeitherLostNorInterleaved) {
  makeLog().enable();
  const int kThreads = 4;
  const int kEach = 300;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The thread number is captured by value because the loop changes t while the thread runs.
    threads.emplace_back([t] {
      for (int i = 0; i < kEach; ++i) logInfo("thread %d message %d %s", t, i, "payload");
    });
  }
  // Joined before the flush, so no message can arrive between the flush and the reading of the
  // file.
  for (std::thread& th : threads) th.join();
  g_log->flush(true);
  std::vector<std::string> lines = linesOf(logFile());
  ASSERT_EQ(lines.size(), size_t(3 + kThreads * kEach));
  std::set<std::string> seen;
  // The next message number expected from each thread. Lines of different threads may alternate
  // freely, but within one thread the numbers must rise by one from 0.
  std::vector<int> next(kThreads, 0);
  for (size_t i = 3; i < lines.size(); ++i) {
    ASSERT_TRUE(std::regex_match(lines[i], kLine)) << lines[i];
    int t = -1, n = -1;
    // Offset 32 skips the stamp, the label and the spaces around them. The match above guarantees
    // that the line is at least that long.
    ASSERT_EQ(std::sscanf(lines[i].c_str() + 32, "thread %d message %d payload", &t, &n), 2)
        << lines[i];
    // Each thread's messages come in the order they were logged.
    EXPECT_EQ(n, next[size_t(t)]++);
    // The line count alone would miss a message written twice in place of a lost one. The set
    // drops duplicates, so it must end with 4 * 300 = 1200 entries.
    seen.insert(lines[i]);
  }
  EXPECT_EQ(seen.size(), size_t(kThreads * kEach));
}

TEST_F(LogTest, AnErrorLineBringsEveryLineBeforeItToTheFile) {
  struct Case {
    const char* name;
    bool (*entry)(const char*, ...);
    const char* label;
  };
  const Case cases[] = {
      {"logError", logError, " Error    |"},
      {"logScriptError", logScriptError, " Error    |"},
      {"logQuestError", logQuestError, " Error    |"},
      {"logDialogError", logDialogError, " Error    |"},
      {"logSystemError", logSystemError, " SysError |"},
      {"logResourceError", logResourceError, " SysError |"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh log per entry point starts a new file, so the count of six below, three head lines
    // and three messages, covers this case alone.
    Log& log = makeLog();
    log.enable();
    logInfo("first %s", c.name);
    logWarning("second %s", c.name);
    c.entry("third %s", c.name);
    // No flush: the error line itself brings the file up to date.
    std::vector<std::string> lines = linesOf(logFile());
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[3], std::string("2026-01-04 12-00-00  Info     | first ") + c.name);
    EXPECT_EQ(lines[4], std::string("2026-01-04 12-00-00  Warning  | second ") + c.name);
    EXPECT_EQ(lines[5], std::string("2026-01-04 12-00-00 ") + c.label + " third " + c.name);
    // Not the process's log any more: closing it leaves the channel open.
    g_log = nullptr;
    m_log.reset();
  }
}

TEST_F(LogTest, TheTimeStampIsTheLocalTimeOfTheMessage) {
  Log& log = makeLog();
  log.enable();
  // The values try the edges of the stamp: 999 milliseconds must not round the second up, year 987
  // is padded to "0987", and year 30827 takes five digits, which kLine would not accept.
  const platform::SYSTEMTIME times[] = {
      {2026, 1, 0, 4, 12, 0, 0, 0},      {1999, 12, 0, 31, 23, 59, 59, 999},
      {2000, 2, 0, 29, 0, 0, 0, 0},      {987, 7, 0, 8, 9, 5, 3, 0},
      {30827, 12, 0, 31, 23, 59, 59, 0},
  };
  std::vector<std::string> expected;
  for (const platform::SYSTEMTIME& t : times) {
    // Changed between messages with a single flush at the end, so each stamp must come from the
    // moment of logging and not from the moment of writing.
    platform::test::setFakeLocalTime(t);
    logInfo("at %d-%d", t.wYear, t.wSecond);
    char line[128];
    std::snprintf(line, sizeof line, "%04i-%02i-%02i %02i-%02i-%02i %s at %d-%d", t.wYear, t.wMonth,
                  t.wDay, t.wHour, t.wMinute, t.wSecond, Log::levelLabel(LOG_INFO), t.wYear,
                  t.wSecond);
    expected.push_back(line);
  }
  log.flush(true);
  std::vector<std::string> lines = linesOf(logFile());
  ASSERT_EQ(lines.size(), 3 + expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(lines[3 + i], expected[i]);
}

// Lines cross the write buffer's end in every position, and a line longer
// than the whole buffer goes out in pieces: the file holds each byte once,
// in order.
TEST_F(LogTest, LinesLongerThanTheBufferAndLinesAcrossItsEndReachTheFileWhole) {
  Log& log = makeLog();
  log.enable();
  const std::string stamp = "2026-01-04 12-00-00 ";
  std::string expected;
  // Builds the expected bytes beside each log call, so the whole file can be compared at the end
  // and a lost, doubled or misplaced piece shows up.
  auto line = [&](const char* label, const std::string& text) {
    expected += stamp + label + " " + text + "\r\n";
  };
  for (int i = 0; i < 3000; ++i) {
    std::string text =
        "line " + std::to_string(i) + " " + std::string(size_t(i % 97), 'a' + i % 26);
    logInfo("%s", text.c_str());
    line(" Info     |", text);
  }
  std::string longText;
  // The 17 extra characters keep the length from being a multiple of the buffer, so a partial
  // piece is left over after the full ones.
  for (size_t i = 0; longText.size() < 3 * Log::kBufferSize + 17; ++i)
    longText += char('A' + i % 26);
  // Goes through add because the formatting entry points would cut the text to kLogMessageMax.
  log.add(LOG_KIND_GENERAL, LOG_WARNING, longText.c_str());
  line(" Warning  |", longText);
  logInfo("after the long line");
  line(" Info     |", "after the long line");
  log.flush(true);
  std::string text = logFile();
  std::string head = "Source from [" + m_paths.get(PATH_LOG_FILE) + "]\r\n\r\n\r\n";
  // The sizes are compared first, as a plain number in a failure; the contents are then compared
  // as a bool to keep the huge texts out of the test output.
  ASSERT_EQ(text.size(), head.size() + expected.size());
  EXPECT_TRUE(text == head + expected);
}

TEST_F(LogTest, ClosingTheLogWritesEveryBufferedLine) {
  Log& log = makeLog();
  log.enable();
  for (int i = 0; i < 100; ++i) logInfo("buffered %d", i);
  // Only the head is on disk yet. The hundred lines take 4490 bytes (ten of 44 and ninety of 45),
  // so this holds as long as the buffer has room for them and no error line is logged.
  EXPECT_EQ(linesOf(logFile()).size(), 3u);
  // Cleared before the log is destroyed, so its destructor writes the buffer without closing the
  // channel for later tests.
  g_log = nullptr;
  m_log.reset();
  std::vector<std::string> lines = linesOf(logFile());
  ASSERT_EQ(lines.size(), 103u);
  for (int i = 0; i < 100; ++i) {
    EXPECT_EQ(lines[size_t(3 + i)],
              "2026-01-04 12-00-00  Info     | buffered " + std::to_string(i));
  }
}

// The program as a person runs it: the log lands in the per-user folder and
// every line after the first has the log's format.
TEST(LogFile, AGameRunWritesItsLogInTheLineFormat) {
  TempDir program;
  const std::string game = placeGameWithShaders(program);
  for (bool blocked : {false, true}) {
    TempDir home;
    // A plain file where the per-user folder belongs: the game must still exit with 0, but can
    // leave no log.
    if (blocked) home.writeFile("data/fenwold", "a file where the per-user folder should be");
    // XDG_DATA_HOME moves the per-user data into the scratch folder, away from the real user's
    // files. The single quotes keep paths with spaces whole for the shell.
    std::string command = "XDG_DATA_HOME='" + home.hostPath("data") + "' XDG_RUNTIME_DIR='" +
                          home.host() + "' '" + game + "' >/dev/null 2>&1";
    int status = std::system(command.c_str());
    // std::system returns a wait status, so the exit code has meaning only after a normal exit is
    // confirmed.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "blocked: " << blocked;
    std::string logPath =
        platform::toHostPath(home.enginePath("data\\Fenwold\\Harbour Lights\\log\\game.log"));
    std::string text = readHostFile(logPath);
    if (blocked) {
      EXPECT_EQ(text, "");
      continue;
    }
    std::vector<std::string> lines = linesOf(text);
    // At least three messages must follow the head; otherwise the format loop below could pass
    // with nothing to check.
    ASSERT_GT(lines.size(), 5u);
    // The head names the file in engine form, so the host path is converted back before comparing.
    EXPECT_EQ(lines[0], "Source from [" + platform::toEnginePath(logPath) + "]");
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines[2], "");
    for (size_t i = 3; i < lines.size(); ++i) {
      EXPECT_TRUE(std::regex_match(lines[i], kLine)) << lines[i];
    }
  }
}

// The warning stays off for this file alone, even where it is compiled with others.
#pragma GCC diagnostic pop
