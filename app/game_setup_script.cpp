// Script class "GameSetup" over the options object, its shadow constants and
// the global "setup". The getters and setters work on the pending copy.
#include <climits>
#include <cmath>

#include "app/game_setup.h"
#include "script/lua_binding.h"

namespace {

// An integer argument or result: the integer part, held to the int range.
int toInt(double value) {
  // NaN has no integer part and its conversion would be undefined, so it counts as 0.
  if (std::isnan(value)) return 0;
  // Values beyond the int range are held to its ends, unlike scriptIndex, which turns them into a
  // refused index: 1e12 becomes INT_MAX here, and -3.7 becomes -3.
  if (value <= double(INT_MIN)) return INT_MIN;
  if (value >= double(INT_MAX)) return INT_MAX;
  return int(value);
}

// The object is ignored: the name is the same for each instance, and the parameter is there so
// that the function can be bound as a method.
const char* setupClassOf(const GameSetup&) { return "GameSetup"; }
bool applyOptions(GameSetup& s) { return s.apply(); }

// Depth buffer precision, post-effect switches, window mode, sync.
bool getVDepth(const GameSetup& s) { return s.pending.video.bits == 1; }
// The switch setters in this group return true because a bool can't be out of range; the result
// matches the setters of GameSetup, which return false for a refused value.
bool setVDepth(GameSetup& s, bool on) {
  s.pending.video.bits = on ? 1 : 0;
  return true;
}
// Reads as on for exactly 1; any other stored number counts as off.
bool getGDepth(const GameSetup& s) { return s.pending.video.ppDepth == 1; }
bool setGDepth(GameSetup& s, bool on) {
  s.pending.video.ppDepth = on ? 1 : 0;
  return true;
}
// The stored sense is reversed: window mode 0 is fullscreen, so the getter and the setter both
// invert. GameSetup::set and toggleFullscreen rely on the same meaning.
bool getFullscreen(const GameSetup& s) { return s.pending.video.windowMode == 0; }
bool setFullscreen(GameSetup& s, bool on) {
  s.pending.video.windowMode = on ? 0 : 1;
  return true;
}
// Anything but 1 reads as on, so a stored 0 is reported as on although the setter writes 2 for on
// and 1 for off. Reading the switch and setting it back can therefore turn a 0 into a 2.
bool getVSync(const GameSetup& s) { return s.pending.video.vSync != 1; }
bool setVSync(GameSetup& s, bool on) {
  s.pending.video.vSync = on ? 2 : 1;
  return true;
}
bool getReflection(const GameSetup& s) { return s.pending.video.waterReflection != 0; }
bool setReflection(GameSetup& s, bool on) {
  s.pending.video.waterReflection = on ? 1 : 0;
  // Reflection is one of the options a device without shaders can force, so the player's choice
  // has to clear the remembered value, as the details, water and shadow setters do. Bloom below
  // has no such step.
  s.playerChose(&FixedPipelineChoice::waterReflection);
  return true;
}
bool getBloom(const GameSetup& s) { return s.pending.video.ppBloom == 1; }
bool setBloom(GameSetup& s, bool on) {
  s.pending.video.ppBloom = on ? 1 : 0;
  return true;
}

// 1-based choices.
int getVAA(const GameSetup& s) { return s.pending.video.aa + 1; }
// The field named texture holds the anisotropy level. getTexture reads quality instead, so the two
// must not be swapped to suit their names.
int getVAniso(const GameSetup& s) { return s.pending.video.texture + 1; }
int getVFreq(const GameSetup& s) { return s.pending.video.frequency + 1; }
// Must stay equal to the count that setFrequency passes to setChoice, or scripts would offer a
// choice that is refused or miss one that is accepted.
int maxVFreq(const GameSetup&) { return 8; }
int getDetails(const GameSetup& s) { return s.pending.video.details + 1; }
int getTexture(const GameSetup& s) { return s.pending.video.quality + 1; }
int getNMap(const GameSetup& s) { return s.pending.video.nmap + 1; }
int getWater(const GameSetup& s) { return s.pending.video.water + 1; }
// Not shifted by one like the getters above: scripts compare the result with the ShadowDisable,
// ShadowEnable and ShadowSoft constants, which are the stored numbers 0 to 2.
int getShadows(const GameSetup& s) { return s.pending.video.shadows; }

// Game options.
float getMouse(const GameSetup& s) { return s.pending.mouseSensitivity; }
float getCamera(const GameSetup& s) { return s.pending.cameraSensitivity; }
bool getInvert(const GameSetup& s) { return s.pending.invertCamera; }
bool setInvert(GameSetup& s, bool on) {
  s.pending.invertCamera = on;
  return true;
}
bool getSubtitles(const GameSetup& s) { return s.pending.subtitles; }
bool setSubtitles(GameSetup& s, bool on) {
  s.pending.subtitles = on;
  return true;
}
int getCrosshair(const GameSetup& s) { return s.pending.crosshair; }
// The number is cut to an int but not checked against a list of crosshairs, so a negative or large
// index is stored as given.
bool setCrosshair(GameSetup& s, double index) {
  s.pending.crosshair = toInt(index);
  return true;
}
// Scripts see the whole part: a value of 0.75 read from the configuration is returned as 0, while
// the field keeps its fraction until the setter is called.
int getCrosshairTransparency(const GameSetup& s) {
  return toInt(double(s.pending.crosshairTransparency));
}
bool setCrosshairTransparency(GameSetup& s, double value) {
  s.pending.crosshairTransparency = float(toInt(value));
  return true;
}

}  // namespace

void GameSetup::registerScript(lua_State* state) {
  using namespace luabind;
  // Free functions that take the object as first argument are bound as methods beside the real
  // members. The Depth and Deph spellings lead to the same functions, so scripts may use either; a
  // change to one pair has to be made to both.
  module(state)[class_<GameSetup>("GameSetup")
                    .enum_("constants")[value("ShadowEnable", kShadowEnable),
                                        value("ShadowDisable", kShadowDisable),
                                        value("ShadowSoft", kShadowSoft)]
                    .def("classof", &setupClassOf)
                    .def("init", &GameSetup::init)
                    .def("cancel", &GameSetup::cancel)
                    .def("default_keys", &GameSetup::defaultKeys)
                    .def("default_video", &GameSetup::defaultVideo)
                    .def("default_sound", &GameSetup::defaultSound)
                    .def("default_game", &GameSetup::defaultGame)
                    .def("apply", &applyOptions)
                    .def("get", &GameSetup::get)
                    .def("set", &GameSetup::set)
                    .def("VResCount", &GameSetup::resolutionCount)
                    .def("VResName", &GameSetup::resolutionName)
                    .def("VResIndex", &GameSetup::resolutionIndex)
                    .def("setVResIndex", &GameSetup::setResolutionIndex)
                    .def("VDepth", &getVDepth)
                    .def("VDeph", &getVDepth)
                    .def("setVDepth", &setVDepth)
                    .def("setVDeph", &setVDepth)
                    .def("GDepth", &getGDepth)
                    .def("GDeph", &getGDepth)
                    .def("setGDepth", &setGDepth)
                    .def("setGDeph", &setGDepth)
                    .def("Fullscreen", &getFullscreen)
                    .def("setFullscreen", &setFullscreen)
                    .def("VSync", &getVSync)
                    .def("setVSync", &setVSync)
                    .def("VAA", &getVAA)
                    .def("setVAA", &GameSetup::setAntiAliasing)
                    .def("VAniso", &getVAniso)
                    .def("setVAniso", &GameSetup::setAnisotropy)
                    .def("VGamma", &GameSetup::gammaPercent)
                    .def("setVGamma", &GameSetup::setGammaPercent)
                    .def("VFreq", &getVFreq)
                    .def("setVFreq", &GameSetup::setFrequency)
                    .def("maxVFreq", &maxVFreq)
                    .def("GDetails", &getDetails)
                    .def("setGDetails", &GameSetup::setDetails)
                    .def("maxGDetails", &GameSetup::maxDetails)
                    .def("GTexture", &getTexture)
                    .def("setGTexture", &GameSetup::setTextureQuality)
                    .def("GNMap", &getNMap)
                    .def("setGNMap", &GameSetup::setNormalMapQuality)
                    .def("GWater", &getWater)
                    .def("setGWater", &GameSetup::setWaterQuality)
                    .def("GReflection", &getReflection)
                    .def("setGReflection", &setReflection)
                    .def("GShadows", &getShadows)
                    .def("setGShadows", &GameSetup::setShadows)
                    .def("GBloom", &getBloom)
                    .def("setGBloom", &setBloom)
                    .def("volume", &GameSetup::volume)
                    .def("setVolume", &GameSetup::setVolume)
                    .def("mouse", &getMouse)
                    .def("setMouse", &GameSetup::setMouse)
                    .def("camera", &getCamera)
                    .def("setCamera", &GameSetup::setCamera)
                    .def("invertCamera", &getInvert)
                    .def("setInvertCamera", &setInvert)
                    .def("subtitles", &getSubtitles)
                    .def("setSubtitles", &setSubtitles)
                    .def("crosshair", &getCrosshair)
                    .def("setCrosshair", &setCrosshair)
                    .def("crosshairTransparency", &getCrosshairTransparency)
                    .def("setCrosshairTransparency", &setCrosshairTransparency)];
  // Has to come after the class is registered, since luabind can't convert the pointer to a script
  // object before that. A raw pointer leaves ownership with the C++ side, so the object must
  // outlive the scripts' use of "setup". If the object doesn't exist yet at this call, the global
  // isn't set here.
  if (g_gameSetup) luabind::globals(state)["setup"] = g_gameSetup;
}
