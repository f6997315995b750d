// The modules' side of what the item class "Image" asks of them: an item's
// module as its "SFModule" object and a "SFLayer" value's placement.
#pragma once

// Connects the modules' implementation to the interface (and back to none).
void connectSfModuleItemScripts();
void disconnectSfModuleItemScripts();
