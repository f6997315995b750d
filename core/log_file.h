// The file of the log: opened once per run at the log's first line, in the
// per-user folder. Kept apart from the log so that the log itself needs
// neither the folders nor the file streams (which report through it).
#pragma once

#include <memory>
#include <string>

class DataStream;

// Opens `path` for writing, empty: the previous run's file of that name is
// kept aside as `path` + ".prev" (it may hold that run's only crash report)
// and the missing folders of the path are made. Null when the file cannot
// be made; then `reason`, when given, holds the host's words for why.
std::unique_ptr<DataStream> openLogFile(const std::string& path, std::string* reason = nullptr);

// Where the saved games go (`saves` when it is a folder already, else the
// per-user folder `user`) when that folder cannot take files; empty when it
// can or when neither is known.
std::string unwritableSaveFolder(const std::string& saves, const std::string& user);
