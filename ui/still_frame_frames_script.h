// The frame chains from a script table (the item's "setup_frames_anim"):
//
//   { { fps0 = 8, fps1 = 12, period0 = 2, period1 = 5, repeat0 = 0,
//       repeat1 = 2, sound = "blink", frames = { image1, image2 } }, ... }
//
// Every numeric key whose value is a table makes a chain; fps0 and fps1
// default to 1, the pauses and repeats to 0, the sound to none.
#pragma once

struct lua_State;
class StillFrameScriptDataItem;

// Replaces the item's chains by those of the table at `tableIndex`, starts
// them and enables the frames. A frames entry that is not an Image is
// reported and skipped.
void setupFramesAnim(StillFrameScriptDataItem& item, lua_State* state, int tableIndex);
