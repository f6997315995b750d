// The resource kinds of the render core's seven managers, as seams: each
// kind's resource type with its descriptor (scene data is with the world
// data, world_data_kinds.h). The subsystem that owns a kind (models,
// sprites, particles, lights, fonts) derives its resource from the type here
// and installs its header reader; until it does, the header step makes a
// bare resource object and reads nothing.
#pragma once

#include <cstdint>

#include "render/resource_holder.h"
#include "render/resource_object.h"

template <typename T>
class SeamResource : public ResourceObject {
 public:
  // Creates the resource object in `holder.resource` and reads the header:
  // the bytes read, or a negative error.
  using HeaderReader = int32_t (*)(const char* name, DataStream& stream, ResourceHolder<T>& holder);

  // The kind's header reader, installed by the subsystem that owns the kind.
  static HeaderReader& headerReader() {
    static HeaderReader reader = nullptr;
    return reader;
  }
  static int32_t readHeader(const char* name, DataStream& stream, ResourceHolder<T>& holder) {
    if (HeaderReader reader = headerReader()) return reader(name, stream, holder);
    holder.resource = new T();
    return 0;
  }
};

class ZelkModelData : public SeamResource<ZelkModelData> {
 public:
  // The periodic maintenance of the model's mesh instances, which the frame
  // runs every 5 s for the models whose data are in memory.
  virtual void maintain() {}
  // The model kind of the data (geometry's ZelkModelKind), known without a
  // type query; -1 for a bare object made before a header reader exists.
  virtual int32_t dataKind() const { return -1; }
};
class ZelkSpriteData : public SeamResource<ZelkSpriteData> {};
// The particle kind's resource base; objects/ derives the effect data
// (`ZelkParticleData`) from it and installs the header reader.
class ParticleDataResource : public SeamResource<ParticleDataResource> {};
// A font's header load clears the world clock's delta only while the window
// is inactive (loadFontHeader), instead of restarting the load clock.
class ZelkFontHandler : public SeamResource<ZelkFontHandler> {
 public:
  static constexpr bool kRestartLoadClock = false;
};

// A light is destroyed without the release line.
class ZelkLightData : public SeamResource<ZelkLightData> {
 public:
  static constexpr bool kReleaseMessage = false;
};

// A movie resource is only its name: its header reader consults no file and
// always succeeds.
class MovieBinkData : public ResourceObject {
 public:
  static constexpr int kNameMax = 127;
  static constexpr bool kHeaderLookup = false;

  explicit MovieBinkData(const char* name);
  static int32_t readHeader(const char* name, DataStream& stream,
                            ResourceHolder<MovieBinkData>& holder);

  const char* name() const { return m_name; }

 private:
  char m_name[kNameMax + 1] = {};
};

inline constexpr ResourceKind kModelResourceKind{"model", "object", ".mh4", "", ".mx4", "", ""};
inline constexpr ResourceKind kSpriteResourceKind{"sprite data", "sprite", ".sprite", "", "", "",
                                                  ""};
inline constexpr ResourceKind kParticleResourceKind{
    "particle data", "particle", ".effect", "", "", ".xls", ""};
inline constexpr ResourceKind kLightResourceKind{"ZelkLight", "light", "", "", "", "", ""};
inline constexpr ResourceKind kFontResourceKind{"font data", "font", ".font4", "", "", "", ""};
// The movie kind's texts come with the movie textures; these stand in.
inline constexpr ResourceKind kMovieResourceKind{"movie data", "movie", ".bik", "", "", "", ""};
