// Movie textures: the handler a movie name resolves to, play without a
// decoder, the two instance lists and their inconsistencies, stopping with
// and without sound, and the movie texture's creation.
#include <gtest/gtest.h>

#include <memory>

#include "core/config_store.h"
#include "render/movie_settings.h"
#include "render/movie_texture_instance.h"
#include "render/render_core.h"
#include "render/render_resources.h"
#include "tests/render/texture_manager_fixture.h"
#include "tests/support/test_support.h"

namespace {

class FixedDecoder : public MovieDecoder {
 public:
  FixedDecoder(int32_t w, int32_t h, bool* deleted) : w(w), h(h), deleted(deleted) {}
  ~FixedDecoder() override {
    if (deleted) *deleted = true;
  }
  int32_t frameWidth() const override { return w; }
  int32_t frameHeight() const override { return h; }
  int32_t w, h;
  // May be null; otherwise the flag must outlive the decoder, which writes to it while being
  // destroyed.
  bool* deleted;
};

class MovieTextureTest : public TextureManagerTest {
 protected:
  // The item of `name` in the render core's movie manager, made on demand.
  ResourceItem<MovieBinkData>& movieItem(const char* name) {
    MovieDataManager& movies = core.movieData();
    // Reusing the item keeps one referrer list per name, so two movies started as "intro" count as
    // two referrers of one item.
    if (auto* found = movies.find(name)) return *found;
    auto* item = new ResourceItem<MovieBinkData>(kMovieResourceKind, name);
    EXPECT_TRUE(movies.insert(item));
    return *item;
  }
  // An instance as a decoder would start it: in both lists, playing.
  MovieTextureInstance* startMovie(const char* name, bool listInManager = true) {
    auto* instance = new MovieTextureInstance(name);
    instance->item = &movieItem(name);
    EXPECT_TRUE(instance->item->pushInstance(*instance));
    // Passing false leaves the instance known to its item but not to the manager.
    if (listInManager) core.movieData().instances.append(instance);
    instance->setStopped(false);
    return instance;
  }
};

TEST_F(MovieTextureTest, AMovieSlotResolvesToTheCompressedKindAndAllocatesNothing) {
  textures.files["intro.bik"] = {1, 2, 3};
  textures.allocated = true;
  TextureSlot slot;
  slot.set(0, "intro", 0, 0, 0);
  ASSERT_TRUE(slot.allocate(1, 0, TextureSlot::kMovie, false, false));
  DXTextureHandler* handler = slot.mainHandler;
  ASSERT_NE(handler, nullptr);
  EXPECT_EQ(handler->kind(), 2);
  EXPECT_EQ(handler->texture, nullptr);
  // Resolving the slot yields a handler without a texture, and no movie is attached to it yet, so
  // isMovie() is false as well.
  EXPECT_TRUE(creations().empty());
  EXPECT_FALSE(handler->isMovie());
  EXPECT_FALSE(handler->isPlaying());
  slot.release(0);
}

TEST_F(MovieTextureTest, PlayReleasesAMovieHandlerAndAnswersFalse) {
  textures.files["intro.bik"] = {1};
  // The name has a part in front of intro, and the handler must still be matched with intro.bik
  // for play() to release it.
  DXCompressedPackedTextureHandler movie(">mono;>intro");
  movie.texture = new platform::SoftwareTexture9(0, 4, 4, 1, 0, platform::D3DFMT_A8R8G8B8,
                                                 platform::D3DPOOL_MANAGED);
  movie.lastUse = 5.0;
  EXPECT_FALSE(movie.play());
  EXPECT_EQ(movie.texture, nullptr);
  // A release leaves lastUse at -1, which tells it apart from the untouched handler below, whose
  // 5.0 stays.
  EXPECT_EQ(movie.lastUse, -1.0);

  // Without a movie file the handler is left alone; still not playable.
  DXCompressedPackedTextureHandler still("rock");
  still.lastUse = 5.0;
  EXPECT_FALSE(still.play());
  EXPECT_EQ(still.lastUse, 5.0);
}

TEST_F(MovieTextureTest, PoppingThroughTheManagerEmptiesBothListsAndDeletesTheDecoder) {
  MovieTextureInstance* a = startMovie("intro");
  MovieTextureInstance* b = startMovie("outro");
  MovieTextureInstance* c = startMovie("intro");
  bool deleted = false;
  a->decoder = new FixedDecoder(8, 8, &deleted);
  MovieDataManager& movies = core.movieData();
  ResourceItem<MovieBinkData>& intro = movieItem("intro");
  // a and c share the item of "intro"; b has its own.
  ASSERT_EQ(intro.referrerCount(), 2);

  log.clear();
  EXPECT_TRUE(movies.popInstance(a));
  EXPECT_TRUE(deleted);
  // Removal does not keep the order: [a, b, c] without a becomes [c, b].
  ASSERT_EQ(movies.instances.count(), 2);
  EXPECT_EQ(movies.instances[0], c);  // the last entry took its place
  EXPECT_EQ(movies.instances[1], b);
  ASSERT_EQ(intro.referrerCount(), 1);
  EXPECT_EQ(intro.referrers[0], c);
  // The streamed text is evaluated only when the check fails, and then there is at least one
  // message to index.
  EXPECT_TRUE(log.messages().empty()) << log.texts()[0];

  EXPECT_TRUE(movies.popInstance(b));
  EXPECT_TRUE(movies.popInstance(c));
  EXPECT_TRUE(movies.instances.empty());
  EXPECT_EQ(intro.referrerCount(), 0);
}

TEST_F(MovieTextureTest, PoppingAnUnlistedInstanceKeepsTheListAndStillPopsItFromItsItem) {
  MovieTextureInstance* listed = startMovie("intro");
  MovieTextureInstance* stray = startMovie("intro", false);
  MovieDataManager& movies = core.movieData();
  log.clear();
  // The pop still answers true: the manager logs the missing entry and goes on to remove the
  // instance from its item.
  EXPECT_TRUE(movies.popInstance(stray));
  EXPECT_TRUE(log.has("Can't find movie instance [intro]"));
  ASSERT_EQ(movies.instances.count(), 1);
  EXPECT_EQ(movies.instances[0], listed);
  ASSERT_EQ(movieItem("intro").referrerCount(), 1);
  EXPECT_EQ(movieItem("intro").referrers[0], listed);
  EXPECT_TRUE(movies.popInstance(listed));
}

TEST_F(MovieTextureTest, ItemPopRefusals) {
  ResourceItem<MovieBinkData>& item = movieItem("intro");
  MovieTextureInstance unpushed("intro");
  log.clear();
  // The instance was never pushed, so its registered flag is clear and the item refuses before
  // searching its list.
  EXPECT_FALSE(item.popInstance(unpushed));
  EXPECT_TRUE(log.has("Can't pop movie data [intro]: push first"));

  // Marked as registered, yet not in the list.
  MovieTextureInstance marked("lost");
  // Setting the flag by hand gets past the "push first" refusal and reaches the failing search,
  // which logs two messages.
  marked.flags = MovieTextureInstance::kRegistered;
  log.clear();
  EXPECT_FALSE(item.popInstance(marked));
  EXPECT_TRUE(log.has("Can't delete movie [lost] from movie data references list [intro]"));
  EXPECT_TRUE(log.has("Can't pop movie data instance from movie resources repository"));
  // Cleared before the instance goes out of scope, because destroying one that is still marked as
  // registered tries to pop it.
  marked.flags = 0;
}

TEST_F(MovieTextureTest, DestroyingARegisteredInstanceComplainsAndPopsIt) {
  MovieTextureInstance* instance = startMovie("intro", false);
  log.clear();
  // Called directly so that its effects can be read while the object still exists. The registered
  // flag is clear by the time of the delete below.
  instance->destroy();
  EXPECT_TRUE(log.has("Pop movie object [intro] before destructor call"));
  EXPECT_EQ(instance->flags & MovieTextureInstance::kRegistered, 0u);
  EXPECT_EQ(movieItem("intro").referrerCount(), 0);
  delete instance;
}

TEST_F(MovieTextureTest, StoppingWithoutSoundOnlyClearsThePlayingBit) {
  MovieTextureInstance movie("intro");
  // Two unrelated flags are set as well, to show that stop() clears the playing bit and no other.
  movie.flags = MovieTextureInstance::kPlaying | MovieTextureInstance::kAlpha |
                MovieTextureInstance::kKeepTexture;
  movie.stop();
  EXPECT_EQ(movie.flags, MovieTextureInstance::kAlpha | MovieTextureInstance::kKeepTexture);
  movie.setStopped(false);
  EXPECT_TRUE(movie.isPlaying());
}

// What the movie asks of its sound.
class MovieSoundRecord : public MovieSoundService {
 public:
  void fadeOut(float seconds) override {
    fading = true;
    fadeSeconds = seconds;
  }
  // Bits accumulate, so a flag once asked for stays visible to the checks.
  void addFlags(uint32_t bits) override { flags |= bits; }

  uint32_t flags = 0;
  bool fading = false;
  float fadeSeconds = 0.0f;
};

TEST_F(MovieTextureTest, StoppingFadesTheSoundOverTheConfiguredTimeAndHandsItOver) {
  struct Case {
    const char* setting;  // null: the key is absent
    float seconds;
  };
  const Case cases[] = {{nullptr, 1.0f}, {"sound_fadein_time = 2.5", 2.5f}};
  ConfigStore* saved = g_config;
  for (const Case& c : cases) {
    ConfigStore config;
    if (c.setting) config.parseText({"[movie]", c.setting}, false, false);
    g_config = &config;
    // Must follow the change of g_config: it copies the fade time into the shared settings, and
    // stopSound() is expected to use that value. Without the key the time is 1 second.
    readMovieSettings();
    // Declared before the movie, so it is destroyed after it and the movie's pointer stays valid
    // throughout.
    MovieSoundRecord sound;
    MovieTextureInstance movie("intro");
    movie.sound = &sound;
    movie.setStopped(false);
    movie.stopSound();
    EXPECT_TRUE(sound.fading);
    EXPECT_FLOAT_EQ(sound.fadeSeconds, c.seconds);
    // The movie drops its pointer, so the sound is told to release itself once nobody holds it
    // here.
    EXPECT_EQ(sound.flags & MovieTextureInstance::kSoundAutoRelease,
              MovieTextureInstance::kSoundAutoRelease);
    EXPECT_EQ(movie.sound, nullptr);
    EXPECT_FALSE(movie.isPlaying());
  }
  // g_config still points at a configuration local to the loop, which no longer exists. The shared
  // settings are put back as well, so the 2.5 seconds do not reach other tests.
  g_config = saved;
  movieSettings() = MovieSettings();
}

TEST_F(MovieTextureTest, AllocateMovieMakesTheTextureInTheMoviesFormat) {
  struct Case {
    bool alpha;
    platform::D3DFORMAT format;
  };
  const Case cases[] = {{true, platform::D3DFMT_A8R8G8B8}, {false, platform::D3DFMT_X8R8G8B8}};
  for (const Case& c : cases) {
    DXCompressedPackedTextureHandler handler("intro");
    handler.options = DXTextureHandler::kOptionInterfaceImage;
    MovieTextureInstance* instance = startMovie("intro");
    // The flag has to be set before allocateMovie(), which picks the format from it: with alpha
    // A8R8G8B8, without it X8R8G8B8.
    if (c.alpha) instance->flags |= MovieTextureInstance::kAlpha;
    instance->decoder = new FixedDecoder(64, 32, nullptr);
    handler.movie = instance;
    // Leaves only the calls of this case, so the last CreateTexture below belongs to this movie.
    platform::test::clearD3D9Calls();
    ASSERT_TRUE(handler.allocateMovie());
    ASSERT_NE(handler.texture, nullptr);
    EXPECT_EQ(handler.width, 64);
    EXPECT_EQ(handler.height, 32);
    EXPECT_EQ(bool(handler.state & DXTextureHandler::kStateAlpha), c.alpha);
    EXPECT_TRUE(handler.state & DXTextureHandler::kStateInterfaceImage);
    auto calls = platform::test::d3d9Calls("CreateTexture");
    ASSERT_FALSE(calls.empty());
    // Argument 4 of CreateTexture, counted from 0, is the format.
    EXPECT_EQ(calls.back().args[4], double(c.format));
    EXPECT_TRUE(handler.isMovie());
    EXPECT_TRUE(handler.isPlaying());
    // Allocated again while the movie does not keep it: made anew.
    handler.options |= DXTextureHandler::kOptionMovie;
    // allocate() succeeds although the handler has no texture afterwards: kKeepTexture is not set
    // on this instance, so the old texture is given up.
    EXPECT_TRUE(handler.allocate());
    EXPECT_EQ(handler.texture, nullptr);
    handler.release();  // pops the instance through the manager
    EXPECT_FALSE(handler.isMovie());
    EXPECT_TRUE(core.movieData().instances.empty());
  }
}

TEST_F(MovieTextureTest, AMovieWithoutFramesIsPoppedAtOnce) {
  DXCompressedPackedTextureHandler handler("intro");
  handler.movie = startMovie("intro");  // no decoder: 0 x 0
  log.clear();
  // A size of 0 x 0 cannot make a texture. The failure also detaches the movie and takes it out of
  // both lists, so the caller has nothing to pop.
  EXPECT_FALSE(handler.allocateMovie());
  EXPECT_TRUE(log.has("Can't create movie texture [intro] with 0x0"));
  EXPECT_FALSE(handler.isMovie());
  EXPECT_TRUE(core.movieData().instances.empty());
  EXPECT_EQ(movieItem("intro").referrerCount(), 0);
}

TEST_F(MovieTextureTest, EveryInstanceGetsItsFrameUpdate) {
  MovieTextureInstance* a = startMovie("intro");
  MovieTextureInstance* b = startMovie("outro");
  TimeFrame frame;
  core.ageResources(frame);  // the per-frame hook changes nothing
  EXPECT_TRUE(a->isPlaying());
  EXPECT_TRUE(b->isPlaying());
  EXPECT_EQ(core.movieData().instances.count(), 2);
  // Both are popped before the test ends, so the core is not left with listed instances.
  core.movieData().popInstance(a);
  core.movieData().popInstance(b);
}

}  // namespace

namespace {

TEST_F(MovieTextureTest, AHandlerDestroyedWithItsMovieAttachedPopsIt) {
  // Lives outside the inner block because the decoder sets it when the handler is destroyed at the
  // closing brace.
  bool deleted = false;
  {
    DXCompressedPackedTextureHandler handler("intro");
    handler.movie = startMovie("intro");
    handler.movie->decoder = new FixedDecoder(4, 4, &deleted);
  }
  EXPECT_TRUE(deleted);
  // The handler's destructor must go through the manager, since both the manager's list and the
  // item's list end up empty.
  EXPECT_TRUE(core.movieData().instances.empty());
  EXPECT_EQ(movieItem("intro").referrerCount(), 0);
}

}  // namespace
