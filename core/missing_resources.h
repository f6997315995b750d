// The resources a run looked for and did not find, and those it found but
// refused as damaged, counted by name, so that the end of the run can tell a
// person at the terminal what the log holds (a deleted package shows as
// thousands of lines nobody reads).
#pragma once

#include <cstddef>
#include <string>

// Notes a resource file that was looked for and is missing ("crate.mh4").
// A resource already noted as damaged is not missing. Any thread.
void noteMissingResource(const std::string& file);

// Notes a resource that was found but refused because its file is damaged:
// `resource` the name it was asked for by ("sample_card"), `file` the file
// ("sample_card.dds"). True the first time the resource is noted. Any thread.
bool noteDamagedResource(const std::string& resource, const std::string& file);
// Whether the resource (by either name) was noted as damaged.
bool isDamagedResource(const std::string& resource);

struct MissingResources {
  size_t count = 0;     // distinct names
  bool atLeast = false;  // more were missing than were kept apart
  std::string first;     // the first one noted
};
MissingResources missingResources();
// The damaged ones, by their files.
MissingResources damagedResources();
// Forgets every name, missing and damaged (a new run in the same process).
void clearMissingResources();
