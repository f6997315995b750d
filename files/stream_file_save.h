// Built bytes written to a file through the database's stream save, as the
// import commands write their output: callers report with their own texts.
#pragma once

#include <string>

class MemoryStream;

enum class StreamFileSave { kSaved, kOpenFailed, kRefused };

// The file is opened without truncation, and one made here is removed again
// when the save refuses (always without a database), so a file that existed
// keeps its content.
StreamFileSave streamSaveToFile(MemoryStream& bytes, const std::string& path);
