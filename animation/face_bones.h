// The face bones: the bones lip-sync moves and the face layer owns. Kept
// apart from the bone table so that the content tools can ask about a name
// without the animation's managers.
#pragma once

// Whether the name is one of the thirteen face bones (case ignored).
bool isFaceBone(const char* name);
