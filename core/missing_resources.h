// The resources a run looked for and did not find, counted by name, so that
// the end of the run can tell a person at the terminal what the log holds
// (a deleted package shows as thousands of lines nobody reads).
#pragma once

#include <cstddef>
#include <string>

// Notes a resource file that was looked for and is missing ("crate.mh4").
// Any thread.
void noteMissingResource(const std::string& file);

struct MissingResources {
  size_t count = 0;     // distinct names
  bool atLeast = false;  // more were missing than were kept apart
  std::string first;     // the first one noted
};
MissingResources missingResources();
// Forgets every name (a new run in the same process).
void clearMissingResources();
