// What the sound benchmarks run in: one encoded file packed in the scratch
// folder's "sound.dat" under a channel group, the file database over it and
// a sound system with the platform's device on g_sound.
#pragma once

#include <string>

#include "bench/bench_support.h"
#include "core/path_table.h"
#include "files/file_database.h"
#include "platform/dsound/dsound.h"
#include "sound/sound_system.h"
#include "tests/files/package_fixture.h"
#include "tests/support/package_roots.h"

struct SoundBenchWorld {
  // `key` is the package section (".ogg@effect"), `name` the file's name.
  SoundBenchWorld(const char* key, const char* name, const std::string& file) {
    benchWriteFile(benchScratchFolder() + "/sound.dat",
                   makePackageFile("sound.dat", {{key, {{name, file}}}}));
    g_paths = &paths;
    setPackageRoots(paths, benchScratchEnginePath(""));
    database.init(false);
    g_fileDatabase = &database;
    platform::test::resetDirectSound();
    sound.createDevice(3);  // no window: the cooperative level fails, the device stays
    g_sound = &sound;
  }

  PathTable paths;
  FileDatabase database;
  SoundSystem sound;
};
