// Movies from the movie writer (contentgen flash) through the player kit:
// written movies play as described (the sample's intro binds its texture,
// masks its sprite, calls the game once and stops), and thousands of
// mutations of plain and compressed movies (bits, bytes, cuts, tag lengths,
// header lengths, the compressed body's bytes) each end with a logged error
// or a movie that plays and draws, never a crash, an out-of-bounds access or
// a hang. Files reach the kit through a file opener over memory; drawing
// goes to a render handler that records what it is given and reads every
// vertex handed to it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/memory_stream.h"
#include "platform/flash/gameswf.h"
#include "tests/support/test_support.h"
#include "tools/contentgen/flash_description.h"
#include "tools/contentgen/flash_writer.h"

namespace {

// The files the opener serves, by the name the kit asks for.
std::map<std::string, std::vector<uint8_t>>& fmmFiles() {
  // Being a function-local static, the map exists from its first use whatever the order of
  // initialisation, and every caller shares the same one. fmmPlay adds an entry before the kit
  // opens the name and erases it after the player is let go.
  static std::map<std::string, std::vector<uint8_t>> files;
  return files;
}

// A null url is looked up as the empty name, since building a std::string key from null is
// undefined. An unknown name gives nullptr, and a known one a new memory_file that the caller
// takes over; nothing here deletes it.
gameswf::tu_file* fmmOpen(const char* url) {
  const auto found = fmmFiles().find(url ? url : "");
  if (found == fmmFiles().end()) return nullptr;
  return new gameswf::memory_file(found->second);
}

// Totals for the whole test program. They are not reset between movies, so a caller that wants the
// errors of one movie notes the count before it and subtracts.
struct FmmLog {
  int errors = 0;
  int messages = 0;
  std::string lastError;
};

FmmLog& fmmLog() {
  static FmmLog log;
  return log;
}

// Information messages only raise the message count; lastError keeps the latest error for the
// failure texts of the tests. A null message is stored as an empty string.
void fmmLogged(bool error, const char* message) {
  FmmLog& log = fmmLog();
  ++log.messages;
  if (error) {
    ++log.errors;
    log.lastError = message ? message : "";
  }
}

// The count adds up over calls, while the other fields describe the latest call only. nargs starts
// at -1 so that no call at all differs from a call without arguments. Tests reset it by assigning
// a fresh value.
struct FmmGameCalls {
  int count = 0;
  int nargs = -1;
  std::string first;
  bool withThis = false;
};

FmmGameCalls& fmmGameCalls() {
  static FmmGameCalls calls;
  return calls;
}

// The argument count is tested before arg(0) is touched, so a call without arguments never reads
// one. A first argument that is not a string is recorded as empty text.
void fmmGame(const gameswf::fn_call& call) {
  FmmGameCalls& calls = fmmGameCalls();
  ++calls.count;
  calls.nargs = call.nargs;
  calls.withThis = call.this_ptr != nullptr;
  calls.first = call.nargs > 0 && call.arg(0).is_string() ? call.arg(0).to_string_ref() : "";
}

// Records the kit's drawing; every coordinate handed over is read.
class FmmRecorder : public gameswf::render_handler {
 public:
  // These counters run on through all tests of the program and are never set back, so a test
  // compares against a value it noted before playing.
  int triangles = 0, lines = 0, bitmaps = 0, begins = 0, ends = 0, maskBegins = 0, maskEnds = 0,
      maskOffs = 0, bitmapFills = 0, badCounts = 0;
  // Keeps a result of the coordinate reads, so that they have a use; no test checks its value.
  long long coordinateSum = 0;
  std::vector<std::string> textureNames;
  // Compared by address only and never dereferenced; the recorder takes no reference on these
  // bitmaps.
  std::vector<gameswf::bitmap_info*> textures;

  gameswf::bitmap_info* create_bitmap_info_empty() override { return new gameswf::bitmap_info; }
  // Only a call with a null argument is recorded and given a name; any other gets a plain bitmap
  // that fill_style_bitmap will not count. For the movie "all.flash" the first recorded name is
  // "all_swf_000", the second "all_swf_001".
  gameswf::bitmap_info* create_bitmap_info_texture(const void* argument) override {
    gameswf::bitmap_info* bitmap = new gameswf::bitmap_info;
    if (argument) return bitmap;
    // The engine's naming: the last path component without extension.
    std::string name = gameswf::get_current_movie_name();
    // The directory goes before the extension: cutting at the last dot first could hit a dot
    // inside a directory name and lose the file name.
    const size_t slash = name.find_last_of("/\\");
    if (slash != std::string::npos) name = name.substr(slash + 1);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos) name = name.substr(0, dot);
    char text[300];
    std::snprintf(text, sizeof(text), "%s_swf_%03i", name.c_str(), gameswf::take_texture_index());
    textureNames.push_back(text);
    textures.push_back(bitmap);
    return bitmap;
  }
  gameswf::bitmap_info* create_bitmap_info_alpha(int, int, const uint8_t*) override {
    return new gameswf::bitmap_info;
  }
  gameswf::bitmap_info* create_bitmap_info_rgb(gameswf::image_rgb*) override {
    return new gameswf::bitmap_info;
  }
  gameswf::bitmap_info* create_bitmap_info_rgba(gameswf::image_rgba*) override {
    return new gameswf::bitmap_info;
  }
  void* create_video_handler() override { return nullptr; }
  void begin_display(float, gameswf::rgba, const gameswf::engine_matrix&,
                     const gameswf::engine_matrix&, float, float, float, float) override {
    ++begins;
  }
  void end_display() override { ++ends; }
  void set_matrix(const gameswf::matrix&) override {}
  void set_cxform(const gameswf::cxform&) override {}
  void release_device_objects() override {}
  bool restore_device_objects() override { return true; }
  // A strip of n vertices holds n - 2 triangles, so 4 vertices add 2. Without the test for three,
  // a strip of one vertex would take one off the total.
  void draw_mesh_strip(const int16_t* coords, int count) override {
    read(coords, count);
    if (count >= 3) triangles += count - 2;
  }
  void draw_triangle_list(const int16_t* coords, int count) override {
    read(coords, count);
    triangles += count / 3;
  }
  // A strip of n points holds n - 1 segments: 5 points add 4 lines.
  void draw_line_strip(const int16_t* coords, int count) override {
    read(coords, count);
    if (count >= 2) lines += count - 1;
  }
  void fill_style_disable(int) override {}
  void fill_style_color(int, gameswf::rgba) override {}
  void fill_style_bitmap(int, gameswf::bitmap_info* bitmap, const gameswf::matrix&,
                         bitmap_wrap_mode) override {
    // Counts a fill only when its bitmap is one that create_bitmap_info_texture recorded, which
    // shows that the written texture reached a shape and was not merely created.
    if (std::find(textures.begin(), textures.end(), bitmap) != textures.end()) ++bitmapFills;
  }
  void line_style_disable() override {}
  void line_style_color(gameswf::rgba) override {}
  void line_style_width(float) override {}
  void draw_bitmap(const gameswf::matrix&, gameswf::bitmap_info*, const gameswf::rect&,
                   const gameswf::rect&, gameswf::rgba) override {
    ++bitmaps;
  }
  void set_antialiased(bool) override {}
  void begin_submit_mask() override { ++maskBegins; }
  void end_submit_mask() override { ++maskEnds; }
  void disable_mask() override { ++maskOffs; }
  void set_cursor(int) override {}
  // Nothing is reported as out of view, so the kit gets no reason from here to skip drawing a
  // character.
  bool is_visible(const gameswf::rect&) override { return true; }
  void open() override {}

  // Grows with each triangle, line and bitmap; fmmPlay takes the difference over one movie to
  // learn whether that movie drew.
  int drawn() const { return triangles + lines + bitmaps; }

 private:
  // Count is in vertices of two coordinates each, hence 2 * count values. Touching each of them
  // makes a buffer shorter than its count an actual bad read, which a memory checker can report at
  // this point. A negative count, or a null pointer with a positive one, is tallied in badCounts
  // instead of read.
  void read(const int16_t* coords, int count) {
    if (count < 0 || (count > 0 && !coords)) {
      ++badCounts;
      return;
    }
    for (int i = 0; i < 2 * count; ++i) coordinateSum += coords[i];
  }
};

// The kit's hooks, set once for the test program.
FmmRecorder& fmmRecorder() {
  // The initialiser of the static runs once, on the first call, so the hooks are set before the
  // first movie is opened as long as callers come through here first. The recorder is never
  // deleted, because the kit holds on to it as its render handler until the program ends.
  static FmmRecorder* recorder = [] {
    gameswf::register_file_opener_callback(fmmOpen);
    gameswf::register_log_callback(fmmLogged);
    gameswf::register_game_command_callback(fmmGame);
    auto* r = new FmmRecorder;
    gameswf::set_render_handler(r);
    gameswf::set_curve_max_pixel_error(0.25f);
    gameswf::set_verbose_action(false);
    gameswf::set_verbose_parse(false);
    return r;
  }();
  return *recorder;
}

std::vector<uint8_t> fmmWrite(const std::string& description, bool compressed) {
  FlashMovie movie;
  std::ostringstream err;
  EXPECT_TRUE(parseFlashDescription(description, "movie", movie, err)) << err.str();
  // The argument wins over the form named in the description, so one text yields both files:
  // kFmmEverything says fws and is also written compressed.
  movie.compressed = compressed;
  MemoryStream out;
  std::string error;
  EXPECT_TRUE(writeFlashMovie(movie, out, error)) << error;
  std::vector<uint8_t> bytes(static_cast<size_t>(out.size()));
  // Writing leaves the stream's position behind the data, so it is moved back to the start before
  // the bytes are read out.
  out.seekTo(0);
  if (!bytes.empty()) out.read(bytes.data(), int32_t(bytes.size()));
  return bytes;
}

// What one fmmPlay call saw. The errors and drawn fields are differences over that call, and
// frames is the frame the root stood on at the end, not a number of frames played. When no movie
// came back, the root's fields keep their defaults.
struct FmmOutcome {
  bool movie = false;
  int errors = 0;
  int frames = 0;
  gameswf::root::play_state state = gameswf::root::PLAY;
  int drawn = 0;
};

// Opens the bytes under `name` with a player of its own, plays up to
// `advances` frames (1/12 s each) and draws after each.
FmmOutcome fmmPlay(const std::vector<uint8_t>& bytes, const std::string& name, int advances) {
  // Fetched before anything else because this call registers the file opener, the log and the
  // render handler that the rest of the function depends on.
  FmmRecorder& recorder = fmmRecorder();
  fmmFiles()[name] = bytes;
  const int errorsBefore = fmmLog().errors;
  const int drawnBefore = recorder.drawn();
  FmmOutcome outcome;
  gameswf::player* player = new gameswf::player;
  // Takes this function's own reference on the player; the drop_ref near the end gives it back.
  player->add_ref();
  gameswf::movie_definition* definition = player->create_movie(name.c_str());
  outcome.movie = definition != nullptr;
  if (definition) {
    // The new root comes with the caller's reference.
    gameswf::root* root = definition->create_instance();
    // A definition may come without an instance. The outcome then still counts as a movie, with
    // zero frames and nothing played.
    if (root) {
      player->set_root(root);
      gameswf::engine_matrix a, b;
      a.m[0][0] = definition->get_width_pixels();
      a.m[1][1] = definition->get_height_pixels();
      root->set_matrices(a, b);
      root->set_alpha(1.0f);
      // Each advance is followed by a display, so whatever state a damaged tag leaves behind is
      // also drawn at once, not just parsed.
      for (int i = 0; i < advances; ++i) {
        root->advance(1.0f / 12.0f);
        root->display();
      }
      outcome.frames = root->get_current_frame();
      outcome.state = root->get_play_state();
      // The player lets go of the root first, and only then is the reference held here dropped;
      // the other order could leave the player pointing at a root that is gone.
      player->set_root(nullptr);
      root->drop_ref();
    }
  }
  player->drop_ref();
  // The bytes stay in the map until the player has been let go, so a file opened over them does
  // not lose them while the movie is in use.
  fmmFiles().erase(name);
  // Covers loading, playing and teardown together, since the count is taken after the player is
  // dropped.
  outcome.errors = fmmLog().errors - errorsBefore;
  outcome.drawn = recorder.drawn() - drawnBefore;
  return outcome;
}

std::string fmmSampleDescription() {
  return readHostFile(std::string(testSourceDir()) + "/sample/source/.flash/intro.txt");
}

// Every part of the writer's subset, the media tags of the import path
// and a tag the kit does not know.
const char kFmmEverything[] =
    "movie fws size 100 80 rate 24\n"
    "bitmap 1\n"
    "bitmap 2 text named\n"
    "null 3\n"
    "jpeg 4 bytes 40\n"
    "jpeg2 5 bytes 70\n"
    "jpeg3 6 bytes 20 alpha 8\n"
    "lossless 7 3 5 3 102030\n"
    "lossless 8 4 2 2 ff8000\n"
    "lossless2 9 5 4 4 ff008080\n"
    "buttonsound 10\n"
    "soundhead samples 256\n"
    "soundhead2\n"
    "soundblock bytes 16\n"
    "video 11 frames 2 size 16 16\n"
    "videoframe 11 0 bytes 12\n"
    "tag 500 0102030405\n"
    "shape 20 bounds 0 2000 0 1600 kind 1\n"
    "fill solid 8090a0\n"
    "line 20 000000\n"
    "style move 0 0 fill0 1 line 1\n"
    "edge 2000 0\nedge 0 1600\nedge -2000 0\nedge 0 -1600\n"
    "shape 21 bounds -500 500 -500 500 kind 2\n"
    "fill linear matrix 0.03 0.03 0 0 0 0 stop 0 ff0000 stop 128 00ff00 stop 255 0000ff\n"
    "fill radial stop 0 ffffff stop 255 000000\n"
    "style move -500 0 fill1 1\n"
    "curve 0 -500 500 0\ncurve 500 0 0 500\ncurve 0 500 -500 0\ncurve -500 0 0 -500\n"
    "style fill1 2 move 0 0\n"
    "edge 100 100\nedge -100 0\nedge 0 -100\n"
    "shape 22 bounds 0 1280 0 1280\n"
    "fill bitmap 1 matrix 20 20 0 0 0 0\n"
    "fill bitmap 2 clip hard matrix 10 10 0.5 -0.5 100 100\n"
    "line 60 ffffff80\n"
    "style move 0 0 fill0 1 fill1 2 line 1\n"
    "edge 1280 0\nedge 0 1280\ncurve -640 0 -640 -640\nedge 0 -640\n"
    "sprite 30\n"
    "place 1 char 21 at 0 0\nframe\n"
    "place 1 move matrix 0.7 0.7 0.7 -0.7 0 0 mult 1 0.5 0.5 1 add 20 0 0 0\nframe\n"
    "remove 1\nframe\n"
    "do\nplay\nframe\n"
    "endsprite\n"
    "place 1 char 20 name back\n"
    "place 2 char 22 at 100 100 clip 4\n"
    "place 3 char 30 at 1000 800 name spinner ratio 3\n"
    "place 4 char 21 at 500 500\n"
    "do\n"
    "push \"a\" 5 float 1.5 true false null undefined -1\n"
    "pop\npop\npop\npop\npop\npop\npop\npop\n"
    "call this game \"first\" \"second\" 3 float 2.5\n"
    "call this play\n"
    "callf game \"plain\"\n"
    "push \"_root\"\ngetvar\npop\n"
    "action 0x81 0200\n"
    "action 0x99 0400\n"
    "action 0x0A\n"
    "frame\n"
    "place 3 move at 1100 800\nframe\n"
    "remove 4\nplace 3 move at 1200 800 mult 1 1 1 0.5\nframe\n"
    "do\ncall this stop\nframe\n"
    "do\nstop\nend\nframe\n";

TEST(FlashMovieMutation, TheSampleMovieBindsItsTextureCallsTheGameOnceAndStops) {
  FmmRecorder& recorder = fmmRecorder();
  const std::string description = fmmSampleDescription();
  ASSERT_FALSE(description.empty());
  for (const bool compressed : {false, true}) {
    SCOPED_TRACE(compressed ? "CWS" : "FWS");
    // Emptied for each form so the later comparison sees this movie's names alone. The counters
    // are left running, which is why the mask and bitmap fill counts are noted just below.
    recorder.textureNames.clear();
    recorder.textures.clear();
    const int masks = recorder.maskBegins, bitmapFills = recorder.bitmapFills;
    fmmGameCalls() = FmmGameCalls();
    const int errors = fmmLog().errors;
    // Six frames at 12 a second; twelve advances of 1/12 s pass the stop.
    const FmmOutcome outcome = fmmPlay(fmmWrite(description, compressed), "intro", 12);
    ASSERT_TRUE(outcome.movie) << fmmLog().lastError;
    EXPECT_EQ(errors, fmmLog().errors) << fmmLog().lastError;
    // Compares the whole list, so a second texture would fail as well as a wrong name. The index
    // is 000 in both passes, which means numbering begins again with each movie.
    EXPECT_EQ(std::vector<std::string>{"intro_swf_000"}, recorder.textureNames);
    EXPECT_GT(recorder.bitmapFills, bitmapFills);
    EXPECT_GT(recorder.maskBegins, masks);
    EXPECT_GT(outcome.drawn, 0);
    EXPECT_EQ(1, fmmGameCalls().count);
    EXPECT_EQ(1, fmmGameCalls().nargs);
    EXPECT_EQ("movie_started", fmmGameCalls().first);
    EXPECT_TRUE(fmmGameCalls().withThis);
    EXPECT_EQ(gameswf::root::STOP, outcome.state);
    // Frames count from zero, so 5 is the last of the six.
    EXPECT_EQ(5, outcome.frames);
  }
  // Totals over every movie played so far in the program: a display that was begun and not ended
  // anywhere leaves the two unequal.
  EXPECT_EQ(recorder.begins, recorder.ends);
  EXPECT_EQ(0, recorder.badCounts);
}

TEST(FlashMovieMutation, EveryPartOfTheWriterPlays) {
  FmmRecorder& recorder = fmmRecorder();
  for (const bool compressed : {false, true}) {
    SCOPED_TRACE(compressed ? "CWS" : "FWS");
    recorder.textureNames.clear();
    fmmGameCalls() = FmmGameCalls();
    // The root's fourth frame calls stop, which eight advances are enough to reach, so the state
    // checked below is STOP although the first frame calls play.
    const FmmOutcome outcome = fmmPlay(fmmWrite(kFmmEverything, compressed), "all.flash", 8);
    ASSERT_TRUE(outcome.movie) << fmmLog().lastError;
    EXPECT_GT(outcome.drawn, 0);
    // Tag 1000 twice (one with a text), each taking the next texture name,
    // and the gradients of shape 21 after them.
    ASSERT_GE(recorder.textureNames.size(), 2u);
    EXPECT_EQ("all_swf_000", recorder.textureNames[0]);
    EXPECT_EQ("all_swf_001", recorder.textureNames[1]);
    // "game" with four arguments given first, then with one.
    EXPECT_GE(fmmGameCalls().count, 2);
    EXPECT_EQ(gameswf::root::STOP, outcome.state);
  }
  EXPECT_EQ(recorder.begins, recorder.ends);
  EXPECT_EQ(0, recorder.badCounts);
}

TEST(FlashMovieMutation, AnEmptyFrameRectangleDrawsNothing) {
  const FmmOutcome outcome =
      fmmPlay(fmmWrite("movie fws rect 0 0 0 0\n"
                       "shape 1 bounds 0 100 0 100\nfill solid ff0000\n"
                       "style move 0 0 fill1 1\nedge 100 0\nedge 0 100\nedge -100 -100\n"
                       "place 1 char 1\nframe\n",
                       false),
              "empty.flash", 3);
  // Both endings are accepted: a movie that draws nothing, or a refusal that logged an error. The
  // zero width and height would otherwise go straight into the matrices that fmmPlay sets.
  if (outcome.movie) {
    EXPECT_EQ(0, outcome.drawn);
  } else {
    EXPECT_GT(outcome.errors, 0);
  }
}

// The tag headers of a body (the offsets of their u16 words): after the
// frame rectangle (its field size in the first five bits), rate and count.
std::vector<size_t> fmmTagHeaders(const std::vector<uint8_t>& body) {
  std::vector<size_t> headers;
  if (body.empty()) return headers;
  // The rectangle is five bits of field size n and four fields of n bits, rounded up to whole
  // bytes; rate and count add two bytes each. With body[0] = 0x78, n is 15, so 5 + 60 = 65 bits
  // fill 9 bytes and the first tag is at offset 13.
  size_t at = (5 + 4 * size_t(body[0] >> 3) + 7) / 8 + 4;
  // The body may already be damaged by an earlier mutation, so the walk checks that two bytes
  // remain before each header and gives up after 4096 headers.
  while (at + 2 <= body.size() && headers.size() < 4096) {
    // Low byte first; the upper ten bits are the tag's code and the lower six its length. 0x09FF,
    // for example, is code 39 with length 63.
    const uint16_t header = uint16_t(body[at] | body[at + 1] << 8);
    // Stored before the length is examined, so a header that ends the walk can still be chosen for
    // mutation. Every stored offset has two bytes within the body, which fmmMutate relies on.
    headers.push_back(at);
    size_t length = header & 63, skip = 2;
    // A length of 63 is a marker: the real length follows in four bytes, making the header six
    // bytes long.
    if (length == 63) {
      if (at + 6 > body.size()) break;
      length = size_t(body[at + 2]) | size_t(body[at + 3]) << 8 | size_t(body[at + 4]) << 16 |
               size_t(body[at + 5]) << 24;
      skip = 6;
    }
    // Ends at the End tag, code 0, or at a length that cannot fit, which also keeps the addition
    // below from wrapping round. Tags inside a sprite are not listed, because the step jumps over
    // the sprite's whole body.
    if (header >> 6 == 0 || length > body.size()) break;
    at += skip + length;
  }
  return headers;
}

// Compresses in the stream itself, so the size read afterwards is that of the packed data. The
// eight header bytes are not part of input or output; the caller puts them in front.
std::vector<uint8_t> fmmDeflate(const std::vector<uint8_t>& bytes) {
  MemoryStream stream(int32_t(bytes.size()));
  if (!bytes.empty()) stream.write(bytes.data(), int32_t(bytes.size()));
  EXPECT_TRUE(stream.compress(9));
  std::vector<uint8_t> out(static_cast<size_t>(stream.size()));
  stream.seekTo(0);
  if (!out.empty()) stream.read(out.data(), int32_t(out.size()));
  return out;
}

// Needs a file of at least eight bytes with a true length field, which holds for the unmutated
// base files it is given. The field counts the header too, so a value of 108 means 100 bytes to
// inflate.
std::vector<uint8_t> fmmInflate(const std::vector<uint8_t>& file) {
  const uint32_t length = uint32_t(file[4]) | uint32_t(file[5]) << 8 | uint32_t(file[6]) << 16 |
                          uint32_t(file[7]) << 24;
  MemoryStream packed(file.data() + 8, int32_t(file.size() - 8));
  MemoryStream inflated;
  EXPECT_TRUE(inflated.decompressFrom(packed, int32_t(length - 8)));
  std::vector<uint8_t> out(static_cast<size_t>(inflated.size()));
  inflated.seekTo(0);
  if (!out.empty()) inflated.read(out.data(), int32_t(out.size()));
  return out;
}

// Stores the value low byte first: 0x7FFFFFFF becomes FF FF FF 7F. The four bytes must already
// exist, as the vector is not grown.
void fmmPutU32(std::vector<uint8_t>& bytes, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// One mutation of a plain body (after the 8-byte header); `what` says which.
void fmmMutate(std::vector<uint8_t>& body, std::mt19937& random, std::string& what) {
  // Gives an index below n, or 0 for n = 0, where a modulo would divide by zero. That 0 is no
  // valid index into an empty body, so the cases that write check for one or work with a run of
  // zero bytes.
  auto pick = [&](size_t n) { return n == 0 ? size_t(0) : size_t(random() % n); };
  const uint8_t kSpecial[] = {0x00, 0xFF, 0x3F, 0x40, 0x7F, 0x80, 0xFE, 0x01};
  // Found anew for every mutation, because an earlier round may have inserted or cut bytes and
  // moved the tags.
  const std::vector<size_t> headers = fmmTagHeaders(body);
  switch (random() % 8) {
    case 0: {
      const size_t at = pick(body.size());
      const int bit = int(random() % 8);
      if (!body.empty()) body[at] = uint8_t(body[at] ^ (1u << bit));
      what = "bit " + std::to_string(bit) + " of byte " + std::to_string(at);
      break;
    }
    case 1: {
      const size_t at = pick(body.size());
      const uint8_t v = kSpecial[random() % sizeof(kSpecial)];
      if (!body.empty()) body[at] = v;
      what = "byte " + std::to_string(at) + " := " + std::to_string(v);
      break;
    }
    case 2: {
      // One more than the size, so the cut can also fall at the very end and change nothing. A cut
      // at 0 leaves an empty body, which later rounds must cope with.
      const size_t at = pick(body.size() + 1);
      body.resize(at);
      what = "cut at " + std::to_string(at);
      break;
    }
    case 3: {
      // A tag's length: shorter, longer, zero, or the long form with a huge length.
      if (headers.empty()) break;
      const size_t at = headers[pick(headers.size())];
      const uint16_t header = uint16_t(body[at] | body[at + 1] << 8);
      const uint16_t code = uint16_t(header >> 6);
      const int kind = int(random() % 4);
      uint16_t length = uint16_t(header & 63);
      // Yields 0 to length - 1: from 10, a pick of 0 gives 9 and a pick of 9 gives 0. A length of
      // zero stays zero.
      if (kind == 0) length = uint16_t(length > 0 ? length - 1 - pick(length) : 0);
      // Adds 1 to 8 but stops at 62, since 63 would announce the long form. A tag that was in long
      // form gets 62, so its four length bytes are then read as the start of its body.
      if (kind == 1) length = uint16_t(std::min<int>(62, length + 1 + int(pick(8))));
      if (kind == 2) length = 0;
      if (kind == 3) {
        const uint16_t longForm = uint16_t(code * 64 + 63);
        body[at] = uint8_t(longForm & 0xFF);
        body[at + 1] = uint8_t(longForm >> 8);
        const uint8_t huge[4] = {0xF0, 0xFF, 0xFF, 0x7F};
        // The new length goes directly behind the header word. If the tag was already in long
        // form, its old length bytes stay and become the first bytes of its body.
        body.insert(body.begin() + long(at + 2), huge, huge + 4);
        what = "tag " + std::to_string(code) + " at " + std::to_string(at) + " long 0x7FFFFFF0";
        // Leaves the switch here, so the short form written below does not overwrite the header
        // just made.
        break;
      }
      const uint16_t changed = uint16_t(code * 64 + length);
      body[at] = uint8_t(changed & 0xFF);
      body[at + 1] = uint8_t(changed >> 8);
      what = "tag " + std::to_string(code) + " at " + std::to_string(at) + " length " +
             std::to_string(length);
      break;
    }
    case 4: {
      // A tag's code: another tag's records read under it.
      if (headers.empty()) break;
      const size_t at = headers[pick(headers.size())];
      const uint16_t codes[] = {2,  22, 32, 26, 28, 39, 12, 1000, 999, 20,
                                36, 6,  21, 35, 17, 18, 19, 60,   61};
      const uint16_t code = codes[random() % (sizeof(codes) / sizeof(codes[0]))];
      const uint16_t header = uint16_t(body[at] | body[at + 1] << 8);
      // The length bits are kept, so the following tags are still found where they were and only
      // the meaning of this body changes.
      const uint16_t changed = uint16_t(code * 64 + (header & 63));
      body[at] = uint8_t(changed & 0xFF);
      body[at + 1] = uint8_t(changed >> 8);
      what = "tag at " + std::to_string(at) + " as code " + std::to_string(code);
      break;
    }
    case 5: {
      // A run of bytes repeated (tags twice, sprites in sprites).
      const size_t from = pick(body.size());
      // At least one byte and at most 64, limited to what is left behind the start; an empty body
      // gives zero and the insertion does nothing.
      const size_t n = std::min(body.size() - from, size_t(1 + pick(64)));
      // Copied out first, because inserting a vector's own range into itself is not allowed:
      // growing it invalidates the iterators being read.
      const std::vector<uint8_t> run(body.begin() + long(from), body.begin() + long(from + n));
      body.insert(body.begin() + long(from), run.begin(), run.end());
      what = "bytes " + std::to_string(from) + "+" + std::to_string(n) + " repeated";
      break;
    }
    case 6: {
      const size_t at = pick(body.size() + 1);
      const size_t n = 1 + pick(16);
      std::vector<uint8_t> noise(n);
      for (uint8_t& b : noise) b = uint8_t(random());
      body.insert(body.begin() + long(at), noise.begin(), noise.end());
      what = std::to_string(n) + " random bytes at " + std::to_string(at);
      break;
    }
    default: {
      const size_t at = pick(body.size());
      const size_t n = std::min(body.size() - at, size_t(1 + pick(8)));
      for (size_t i = 0; i < n; ++i) body[at + i] = uint8_t(random());
      what = std::to_string(n) + " bytes at " + std::to_string(at) + " made random";
      break;
    }
  }
}

// The header's length field: the true one, or a wrong one now and then.
uint32_t fmmLengthField(size_t bodySize, std::mt19937& random, std::string& what) {
  // The field counts the eight header bytes as well. A body of 100 bytes has 108 as its true
  // value, and the wrong ones are then 0, 0xFFFFFFFF, 103 and 1108, each picked one time in ten.
  const uint32_t right = uint32_t(bodySize + 8);
  switch (random() % 10) {
    case 0:
      what += ", length 0";
      return 0;
    case 1:
      what += ", length 0xFFFFFFFF";
      return 0xFFFFFFFFu;
    case 2:
      what += ", length - 5";
      return right > 5 ? right - 5 : 0;
    case 3:
      what += ", length + 1000";
      return right + 1000;
    default:
      return right;
  }
}

TEST(FlashMovieMutation, MutatedMoviesEndWithALoggedErrorOrAMovie) {
  FmmRecorder& recorder = fmmRecorder();
  const std::string sample = fmmSampleDescription();
  ASSERT_FALSE(sample.empty());
  struct Base {
    std::string name;
    std::vector<uint8_t> file;
  };
  std::vector<Base> bases;
  for (const bool compressed : {false, true}) {
    bases.push_back({compressed ? "intro CWS" : "intro FWS", fmmWrite(sample, compressed)});
    bases.push_back({compressed ? "all CWS" : "all FWS", fmmWrite(kFmmEverything, compressed)});
  }
  // A fixed seed repeats the same choices on every run, so a failure can be reproduced. The
  // generator's sequence is set by the C++ standard, and using it with a modulo avoids the
  // library's distributions, whose results may differ between implementations.
  std::mt19937 random(20261219u);
  const auto started = std::chrono::steady_clock::now();
  double slowest = 0.0;
  int movies = 0, refused = 0, silent = 0;
  const int kIterations = 3000;
  for (int i = 0; i < kIterations; ++i) {
    // Takes the four bases in turn, so each of them is mutated 750 times in the 3000 iterations.
    const Base& base = bases[size_t(i) % bases.size()];
    const bool compressed = base.file[0] == 'C';
    std::vector<uint8_t> file;
    std::string what;
    // About a quarter of the rounds on compressed bases damage the packed data. The first
    // condition is tested before a number is drawn, so plain bases use up none here.
    if (compressed && random() % 4 == 0) {
      // The compressed bytes themselves (the inflater's errors).
      file = base.file;
      // The eight header bytes are set aside and put back unchanged, so the file keeps its
      // signature and the true length and only the packed data is wrong.
      std::vector<uint8_t> packed(file.begin() + 8, file.end());
      fmmMutate(packed, random, what);
      file.resize(8);
      file.insert(file.end(), packed.begin(), packed.end());
      what = "packed: " + what;
    } else {
      // A compressed base is inflated, mutated and packed again, so the inflater succeeds and the
      // damage reaches the tag reader instead of stopping at the inflater.
      std::vector<uint8_t> body =
          compressed ? fmmInflate(base.file)
                     : std::vector<uint8_t>(base.file.begin() + 8, base.file.end());
      const int rounds = 1 + int(random() % 3);
      for (int r = 0; r < rounds; ++r) {
        std::string one;
        fmmMutate(body, random, one);
        what += (r ? "; " : "") + one;
      }
      // Taken after the last round, as mutations change the size of the body. For compressed files
      // too it is based on the unpacked size, not on the bytes stored.
      const uint32_t length = fmmLengthField(body.size(), random, what);
      file.assign(base.file.begin(), base.file.begin() + 8);
      fmmPutU32(file, 4, length);
      const std::vector<uint8_t> stored = compressed ? fmmDeflate(body) : body;
      file.insert(file.end(), stored.begin(), stored.end());
    }
    const auto start = std::chrono::steady_clock::now();
    const std::string name = "m" + std::to_string(i) + ".flash";
    const FmmOutcome outcome = fmmPlay(file, name, 4);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    slowest = std::max(slowest, seconds);
    // A returned movie counts as one even when errors were logged along the way. The outcome that
    // fails is neither: no movie and no error to explain it.
    if (outcome.movie) {
      ++movies;
    } else if (outcome.errors > 0) {
      ++refused;
    } else if (++silent <= 5) {
      // Only the first five such cases are reported in full, to keep the output readable; the
      // count goes on and must be zero at the end.
      ADD_FAILURE() << base.name << ": " << what << ": no movie and no error logged";
    }
  }
  const double total =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  EXPECT_EQ(0, silent);
  EXPECT_EQ(recorder.begins, recorder.ends);
  EXPECT_EQ(0, recorder.badCounts);
  // Both outcomes occur: mutations that the kit refuses and ones it plays.
  EXPECT_GT(movies, 0);
  EXPECT_GT(refused, 0);
  // These limits catch movies that are merely slow; an endless loop would not get this far. The
  // total also includes the time for mutating and packing.
  EXPECT_LT(slowest, 1.0) << "one movie took " << slowest << " s";
  EXPECT_LT(total, 10.0);
}

// Crafted movies at the limits a reader must bound.
TEST(FlashMovieMutation, MoviesAtTheLimitsEndWithALoggedErrorOrAMovie) {
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
  };
  std::vector<Case> cases;
  auto plain = [](const std::string& description) { return fmmWrite(description, false); };
  // Sprites nested two thousand deep: each DefineSprite's body is the next.
  {
    // Built from the inside out: at each step, tags holds the complete sprite made so far and
    // becomes the content of the next. Every level adds 12 bytes, so the 2 bytes here grow to
    // 24002.
    std::vector<uint8_t> tags = {0x00, 0x00};  // the innermost sprite's End
    for (int depth = 0; depth < 2000; ++depth) {
      // The sprite's id and a frame count of 1, low byte first. The depth serves as the id, so all
      // 2000 ids differ and fit in 16 bits.
      std::vector<uint8_t> body = {uint8_t(depth & 0xFF), uint8_t(depth >> 8), 0x01, 0x00};
      body.insert(body.end(), tags.begin(), tags.end());
      body.push_back(0x00);
      body.push_back(0x00);
      // The long form is used at every level, small ones included, so one layout serves for all:
      // the word 0x09FF and then the body's size in four bytes.
      std::vector<uint8_t> tag = {uint8_t((39 * 64 + 63) & 0xFF), uint8_t((39 * 64 + 63) >> 8)};
      for (int i = 0; i < 4; ++i) tag.push_back(uint8_t(body.size() >> (8 * i)));
      tag.insert(tag.end(), body.begin(), body.end());
      tags = tag;
    }
    std::vector<uint8_t> file = plain("movie fws size 1 1\n");
    file.resize(file.size() - 2);  // its End
    file.insert(file.end(), tags.begin(), tags.end());
    file.push_back(0x00);
    file.push_back(0x00);
    // The field written earlier belonged to the one-sprite-less movie, so it is set again once the
    // nested tags and the closing End are in place.
    fmmPutU32(file, 4, uint32_t(file.size()));
    cases.push_back({"sprites nested 2000 deep", file});
  }
  // 65535 is the largest value of a 16-bit depth, used both as the place and as the end of the
  // clip, and depth 0 is the other end of the range.
  cases.push_back(
      {"the deepest depth", plain("movie fws\nshape 1 bounds 0 10 0 10\nfill solid 000000\n"
                                  "style move 0 0 fill1 1\nedge 10 0\nedge 0 10\nedge -10 -10\n"
                                  "place 65535 char 1 clip 65535\nplace 0 char 1\nframe\n")});
  // The dimensions claim 4294836225 pixels, more than a signed 32-bit integer holds, while the tag
  // carries only a few bytes of data.
  cases.push_back({"a lossless picture of 65535 x 65535 pixels",
                   plain("movie fws\ntag 36 0100 05 FFFF FFFF 789C030000000001\nframe\n")});
  // A large picture with data to match: 4194304 pixels that have to be handled within the time
  // limit below.
  cases.push_back({"a lossless picture of 2048 x 2048 pixels",
                   plain("movie fws\nlossless2 1 5 2048 2048 ff0000ff\nframe\n")});
  // -65536 to 65535 is the range of a signed 17-bit number and twice that of the 16-bit
  // coordinates the render handler receives, and the matrix then enlarges the shape 30000 times.
  cases.push_back({"edges of 17 bits and many curves",
                   plain("movie fws\nshape 1 bounds -65536 65535 -65536 65535\n"
                         "fill solid 000000\nline 1 ffffff\nstyle move 0 0 fill1 1 line 1\n"
                         "curve 65535 -65536 -65536 65535\ncurve -65536 65535 65535 -65536\n"
                         "edge 65535 65535\nedge -65536 -65536\n"
                         "place 1 char 1 matrix 30000 30000 0 0 0 0\nframe\n")});
  cases.push_back({"a character placed that is not defined",
                   plain("movie fws\nplace 1 char 77\nplace 1 move char 78\nremove 9\nframe\n")});
  // Creating the sprite's content calls for the sprite again, so following the placement without a
  // bound would never end.
  cases.push_back({"a sprite that places itself",
                   plain("movie fws\nsprite 5\nplace 1 char 5\nframe\nendsprite\n"
                         "place 1 char 5\nframe\n")});
  cases.push_back({"a push that claims more than its tag",
                   plain("movie fws\ndo\naction 0x96 00616263\nframe\n")});
  cases.push_back({"an action payload past the tag", plain("movie fws\ntag 12 96FF7F00\nframe\n")});
  // The largest 32-bit integer overflows as soon as one is added to it, and -5 tries the negative
  // side; the stack holds only a handful of values in either case.
  cases.push_back({"a call with a huge argument count",
                   plain("movie fws\ndo\npush 2147483647 \"this\"\ngetvar\npush \"game\"\n"
                         "callmethod\npush -5 \"stop\"\ncallfunction\nframe\n")});
  // Both calls run with nothing pushed before them, so the name, the object and the argument count
  // are all taken from an empty stack.
  cases.push_back({"methods on nothing",
                   plain("movie fws\ndo\ncallmethod\ncallfunction\ngetvar\npop\npop\nframe\n")});
  cases.push_back(
      {"a frame count of 65535 with one frame", plain("movie fws count 65535\nframe\n")});
  cases.push_back({"no frames at all", plain("movie fws count 0\n")});
  // Code that turns the rate into seconds per frame would divide by zero here.
  cases.push_back({"a rate of 0", plain("movie fws rate 0\nframe\n")});
  {
    std::vector<uint8_t> file = plain("movie cws size 1 1\nframe\n");
    fmmPutU32(file, 4, 0x7FFFFFFFu);
    cases.push_back({"a compressed movie claiming 2 GiB", file});
  }
  {
    std::vector<uint8_t> file = plain("movie cws size 1 1\nframe\nframe\nframe\n");
    fmmPutU32(file, 4, 10);
    cases.push_back({"a compressed movie claiming less than it holds", file});
  }
  // Exactly eight bytes, with a length field of 8: the header agrees with the file, and there is
  // no frame rectangle to read after it.
  cases.push_back({"only a header", std::vector<uint8_t>{'F', 'W', 'S', 8, 8, 0, 0, 0}});
  // With no bytes at all, even reading the signature comes up short.
  cases.push_back({"nothing", std::vector<uint8_t>{}});
  cases.push_back({"not a movie", std::vector<uint8_t>{'G', 'I', 'F', '8', '9', 'a', 0, 0, 0}});
  for (const Case& c : cases) {
    const auto start = std::chrono::steady_clock::now();
    // The same name serves for all cases, since fmmPlay erases the entry after each one and the
    // next stores its own bytes.
    const FmmOutcome outcome = fmmPlay(c.file, "limit.flash", 3);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_TRUE(outcome.movie || outcome.errors > 0) << c.what;
    EXPECT_LT(seconds, 2.0) << c.what;
  }
  EXPECT_EQ(fmmRecorder().begins, fmmRecorder().ends);
  EXPECT_EQ(0, fmmRecorder().badCounts);
}

}  // namespace
