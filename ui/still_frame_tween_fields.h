// The 73 fields of an interface item that tweens animate, by name and index:
// one getter and one setter per field over the item's parts and its
// module's geometry.
#pragma once

class StillFrameScriptDataItem;

constexpr int kTweenFieldCount = 73;
// What an unknown field name maps to.
constexpr int kUnknownTweenField = 74;
// Indices the effect code treats specially.
constexpr int kTweenFieldAngle = 29;
constexpr int kTweenFieldShortAngle = 30;

// Builds the name lookups of the field and easing tables; runs during static
// initialisation, and every lookup builds them first if it has not.
void buildTweenTables();
// 0..72 for a known name (compared exactly), else kUnknownTweenField.
int tweenFieldIndex(const char* name);
// The name of a valid index, else null.
const char* tweenFieldName(int index);
// The field's value on the item's complete object; 0 for an index outside
// the table.
float tweenFieldGetter(int index, const StillFrameScriptDataItem& item);
// Writes the field; an index outside the table changes nothing.
void tweenFieldSetter(int index, StillFrameScriptDataItem& item, float value);
