// The build stamp that system initialisation writes into the log: the time
// the program was built (on this platform its file's last-write time) as
// ctime writes it, between lines of dashes, with the data versions.
#pragma once

// Writes the stamp as system messages; without the program's time only the
// error "GAME VERSION UNDEFINED", and false.
bool writeBuildStamp();
