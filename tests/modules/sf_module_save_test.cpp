// Modules in a saved game: the manager's section and the module payload,
// byte by byte from their field tables, a whole game saved and loaded
// through the object repository, the handles a load drops and damaged
// input.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/memory_stream.h"
#include "modules/sf_module_script_manager.h"
#include "tests/modules/sf_module_bytes.h"
#include "tests/modules/sf_module_fixture.h"
#include "tests/modules/sf_module_save_bytes.h"
#include "tests/script/script_host.h"
#include "tests/ui/refusal_lines.h"

namespace {

using sf_bytes::put;
using sf_bytes::putName;

// The length is passed explicitly because the saved bytes contain zeros, which would end a string
// built from the pointer alone.
std::string smtBytes(MemoryStream& stream) {
  return std::string(reinterpret_cast<const char*>(stream.buffer()), size_t(stream.size()));
}

// The loading facade: modules through the manager, everything else refused.
class SmtModuleLoader : public ObjectLoadingRefusals {
 public:
  // Installs itself as the global loading service and puts the previous one back on destruction,
  // so nested loaders have to be destroyed in reverse order. Modules are created through
  // g_sfModules, which must already point to the test's manager when the object repository loads.
  SmtModuleLoader() : m_previous(objectServices().loading) { objectServices().loading = this; }
  ~SmtModuleLoader() override { objectServices().loading = m_previous; }
  GameObject* createSfModuleForLoading(const char* name, ObjectHandle) override {
    return g_sfModules->createForLoading(name);
  }

 private:
  ObjectLoadingService* m_previous;
};

class SFModuleSaveTest : public SFModuleTest {
 protected:
  // A module made for loading (not open yet) from `bytes`; the result of
  // its load.
  int32_t loadPayload(const std::string& bytes, SFModule*& module, const char* name = "g") {
    // The module's data has to be provided under this name before the manager is asked to create
    // it.
    provide(name);
    module = manager.createForLoading(name);
    EXPECT_NE(nullptr, module);
    // A missing module is reported as -1, so callers that expect a size or a failure see a failed
    // load and not a crash.
    if (!module) return -1;
    MemoryStream stream(bytes.data(), int32_t(bytes.size()));
    return module->load(stream);
  }
  // The section is read into the fixture's own manager, so modules that are already open affect
  // the result. Returns the bytes read, or a negative value on failure.
  int32_t loadSection(const std::string& bytes) {
    MemoryStream stream(bytes.data(), int32_t(bytes.size()));
    return manager.load(stream);
  }
};

// Puts into a live module the values that smtGoldenPayload writes by hand; change the two
// together. No flags are set here, so the kSleeping in the payload has to come from the state in
// which open() leaves the module.
void smtFillGolden(SFModuleScript& m) {
  m.orderValue = 5;
  m.tag = -2;
  std::copy_n(std::initializer_list<float>{1, 2, 3, 4}.begin(), 4, m.clip);
  m.transform.reset();
  m.transform.x = 10;
  m.transform.y = 20;
  m.alphaValue = 0.5f;
  // In the payload a matrix is its nine cells followed by the translation: 1 0 0 0 1 0 0 0 1, then
  // 7 8 9.
  m.baseMatrix = Matrix34(1.0f);
  m.baseMatrix.t = Vector3(7, 8, 9);
  m.parentMatrix = Matrix34(2.0f);
  m.inheritedAlpha = 0.25f;
  m.exclusiveChild = "kid";
  m.owner = "boss";
  ASSERT_TRUE(m.addDelayedCall(false, 1.5, "~f", "a"));
  m.children.assign(1, ObjectHandle(7));
  m.top = ObjectHandle(9);
  m.box = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
}

TEST_F(SFModuleSaveTest, AnItemlessModuleWritesItsFieldsInTableOrder) {
  SFModuleScript& m = open("m");
  smtFillGolden(m);
  ASSERT_TRUE(m.module().registered());
  MemoryStream stream;
  const int32_t n = m.module().save(stream);
  // Registration is part of the object flags, the first field of the payload, so the expected
  // bytes carry kRegistered because the module is registered when saved.
  const std::string golden = smtGoldenPayload(SFModule::kRegistered, "boss");
  EXPECT_EQ(int32_t(golden.size()), n);
  EXPECT_EQ(golden, smtBytes(stream));
}

TEST_F(SFModuleSaveTest, AnItemlessModuleReadsBackByteExactWithoutItsRegistration) {
  SFModule* module = nullptr;
  const std::string golden = smtGoldenPayload(SFModule::kRegistered, "boss");
  ASSERT_EQ(int32_t(golden.size()), loadPayload(golden, module));
  SFModuleScript& m = module->script();
  // Registration is not taken over from the saved flags. That is why the module written again
  // below gives object flags 0 while all the other bytes stay the same.
  EXPECT_FALSE(module->registered());
  EXPECT_EQ("boss", m.owner);
  EXPECT_EQ(-2, m.tag);
  EXPECT_FLOAT_EQ(9.0f, m.baseMatrix.t.z);
  EXPECT_FLOAT_EQ(10.0f, m.box.topOrder);
  ASSERT_EQ(1u, m.delayedCalls.size());
  EXPECT_EQ("~f", m.delayedCalls[0].function);
  EXPECT_EQ("a", m.delayedCalls[0].argument1);
  EXPECT_DOUBLE_EQ(1.5, m.delayedCalls[0].time);
  ASSERT_EQ(1u, m.children.size());
  EXPECT_EQ(7u, m.children[0].value());
  EXPECT_EQ(9u, m.top.value());
  MemoryStream again;
  module->save(again);
  EXPECT_EQ(smtGoldenPayload(0, "boss"), smtBytes(again));
  delete module;
}

TEST_F(SFModuleSaveTest, LongNamesAreCutAt127AndTheRecordStillLinesUp) {
  SFModule* module = nullptr;
  // The length field says 300 and 127 characters are kept, so the reader has to step over the
  // other 173. If it did not, the box at the end of the payload would be read from the wrong
  // place, which the checks on box.x and box.topOrder would show.
  const std::string golden = smtGoldenPayload(0, std::string(300, 'o'));
  ASSERT_EQ(int32_t(golden.size()), loadPayload(golden, module));
  EXPECT_EQ(std::string(127, 'o'), module->script().owner);
  EXPECT_FLOAT_EQ(1.0f, module->script().box.x);
  EXPECT_FLOAT_EQ(10.0f, module->script().box.topOrder);
  delete module;

  // The smallest section around a long scene name: no modules, the scene, flags 1, no signals, no
  // variables.
  std::string section;
  put(section, uint32_t(0));
  putName(section, std::string(130, 's'));
  put(section, uint32_t(1));
  put(section, uint32_t(0));
  put(section, uint32_t(0));
  ASSERT_EQ(int32_t(section.size()), loadSection(section));
  EXPECT_EQ(std::string(127, 's'), manager.scene());
  EXPECT_EQ(SFModuleScriptManager::kSceneChanged, manager.flags());
}

TEST_F(SFModuleSaveTest, TheManagerSectionListsTheOpenModulesTheSceneAndTheSignals) {
  SFModuleScript& a = open("a");
  // Opened between a and b so that the section has to skip it: the handle count is 2 although
  // three modules are open.
  openInstance("hud");
  SFModuleScript& b = open("b");
  manager.setScene("menu");
  ASSERT_TRUE(manager.signal("a", "go", ""));
  // A signal with an empty first text and a non-empty argument. Together with the one before it,
  // both texts are covered empty and filled.
  ASSERT_TRUE(manager.signal("", "tick", "abc"));
  MemoryStream stream;
  const int32_t n = manager.save(stream);

  std::string golden;
  put(golden, uint32_t(2));
  put(golden, a.module().handle().value());
  put(golden, b.module().handle().value());
  putName(golden, "menu");
  put(golden, SFModuleScriptManager::kSceneChanged);
  put(golden, uint32_t(2));
  putName(golden, "a");
  putName(golden, "go");
  putName(golden, "");  // an empty argument has length 0
  putName(golden, "");
  putName(golden, "tick");
  putName(golden, "abc");
  put(golden, uint32_t(0));  // no variables
  EXPECT_EQ(int32_t(golden.size()), n);
  EXPECT_EQ(golden, smtBytes(stream));

  // Read back: the queue and the flags; the listed modules are open
  // already, so nothing is appended.
  manager.setScene("other");
  LogCapture log;
  ASSERT_EQ(n, loadSection(golden));
  EXPECT_EQ("menu", manager.scene());
  // Two signals were queued before the load and two are queued after it, so loading replaces the
  // queue instead of adding to it.
  EXPECT_EQ(2u, manager.queuedSignals());
  EXPECT_EQ(3u, manager.modules().size());
  MemoryStream again;
  manager.save(again);
  EXPECT_EQ(golden, smtBytes(again));
}

// A whole game: an instance module "hud" and two others, "o" (class Owner)
// and its child "c", with items, a forgotten item, references, delayed
// calls (one locked), variables and a queued signal with no argument.
class SFModuleGameSaveTest : public SFModuleSaveTest {
 protected:
  SFModuleGameSaveTest() {
    // Must be set before a game is loaded, since SmtModuleLoader creates modules through this
    // pointer.
    g_sfModules = &manager;
    opened = host.open();
    if (opened) {
      // The handler appends to a global, so one delivery with an empty argument leaves "go:;". If
      // the argument came back as nil, the concatenation would raise an error instead.
      host.run(
          "got = '' function go__Owner(self, sender, arg) got = got .. 'go:' .. arg .. ';' "
          "return true end");
    }
  }

  // The modules and their items go while the host's registry and
  // repository are still there.
  ~SFModuleGameSaveTest() override { manager.deleteAll(); }

  void buildGame() {
    SFModuleScript& hud = openInstance("hud");
    hud.show(false, false);
    // The pointer is kept because loadGame leaves the instance module alone; the first test looks
    // this same item up after a load.
    hudItem = hud.createItem("h");
    SFModuleScript& o = open("o", "Owner");
    provide("c", "Child");
    SFModuleScript* c = o.openChild("c");
    ASSERT_NE(nullptr, c);
    StillFrameScriptDataItem* i1 = o.createItem("i1");
    StillFrameScriptDataItem* i2 = o.createItem("i2");
    StillFrameScriptDataItem* f1 = o.createItem("f1");
    StillFrameScriptDataItem* i3 = o.createItem("i3");
    ASSERT_TRUE(i2->link.attach(i1));
    // i3 is attached before f1 is forgotten, so the save holds a reference from a listed item to a
    // forgotten one.
    ASSERT_TRUE(i3->link.attach(f1));
    o.forgetItem(f1);
    StillFrameScriptDataItem* x = c->createItem("x");
    ASSERT_TRUE(x->link.attach(i1));  // another module's item: not found on loading
    ASSERT_TRUE(o.addDelayedCall(false, 5, "later", "p", "q"));
    // The one locked call in the game, which takes the mouse lock from 0 to 1.
    ASSERT_TRUE(c->addDelayedCall(true, 3, "locked"));
    ASSERT_EQ(1, live().mouseLock);
    o.variables.get("v");
    ASSERT_TRUE(manager.signal("c", "go", ""));
    manager.setScene("menu");
  }

  // Leaves the two halves of a saved game in objects and section. The section names modules by
  // handle only, so it is of use only together with the objects from the same save.
  void saveGame() {
    MemoryStream objectStream, sectionStream;
    ASSERT_GT(g_objects->save(objectStream), 0);
    ASSERT_GT(manager.save(sectionStream), 0);
    objects = smtBytes(objectStream);
    section = smtBytes(sectionStream);
  }

  void loadGame() {
    // Lets go of the modules that the save will bring back, so pointers to o and c from before
    // this call are dead and have to be looked up again.
    manager.releaseModules(true);
    manager.restorePushed(1);
    MemoryStream objectStream(objects.data(), int32_t(objects.size()));
    // The objects go first: the section lists handles, and a handle with no object behind it is
    // dropped.
    ASSERT_EQ(int32_t(objects.size()), g_objects->load(objectStream));
    ASSERT_EQ(int32_t(section.size()), loadSection(section));
    manager.restorePushed(0);
  }

  // The script host brings an interface registry of its own: the live one.
  static StillFrameData& live() { return *StillFrameData::current(); }

  // Members are destroyed in reverse order, so loader puts the previous loading service back while
  // host still exists. The manager belongs to the base fixture and outlives both, which is why the
  // destructor empties it by hand.
  ScriptHost host;
  bool opened = false;
  SmtModuleLoader loader;
  StillFrameScriptDataItem* hudItem = nullptr;
  std::string objects, section;
};

TEST_F(SFModuleGameSaveTest, TheOpenModulesComeBackWithTheirState) {
  ASSERT_TRUE(opened);
  buildGame();
  saveGame();
  uint32_t listed = 0;
  ASSERT_GE(section.size(), 4u);
  std::memcpy(&listed, section.data(), 4);
  EXPECT_EQ(2u, listed);  // the instance module is not listed

  LogCapture log;
  loadGame();
  // x in module c was attached to i1 in module o. References are looked up within the loaded
  // module alone, so this one is logged and x ends up without a parent.
  EXPECT_TRUE(log.has("Can't restore link to SFrame o:i1"));
  SFModule* hud = manager.find("hud");
  ASSERT_NE(nullptr, hud);
  EXPECT_TRUE(hud->isInstance());
  EXPECT_GE(live().indexOf(hudItem), 0);
  SFModule* o = manager.find("o");
  SFModule* c = manager.find("c");
  ASSERT_NE(nullptr, o);
  ASSERT_NE(nullptr, c);
  EXPECT_TRUE(o->registered());
  EXPECT_EQ(3u, manager.modules().size());

  SFModuleScript& os = o->script();
  // i1, i2 and i3. The forgotten f1 is kept in a list of its own and not counted here.
  ASSERT_EQ(3u, os.items().size());
  ASSERT_EQ(1u, os.forgottenItems().size());
  StillFrameScriptDataItem* i1 = os.findItem("i1");
  StillFrameScriptDataItem* i2 = os.findItem("i2");
  StillFrameScriptDataItem* i3 = os.findItem("i3");
  ASSERT_TRUE(i1 && i2 && i3);
  EXPECT_EQ(&os, i1->module);
  EXPECT_EQ(i1, i2->link.parent());
  EXPECT_EQ(os.forgottenItems()[0], i3->link.parent());  // a forgotten item's reference
  ASSERT_NE(nullptr, c->script().findItem("x"));
  EXPECT_EQ(nullptr, c->script().findItem("x")->link.parent());
  ASSERT_EQ(1u, os.delayedCalls.size());
  EXPECT_EQ("later", os.delayedCalls[0].function);
  EXPECT_EQ("q", os.delayedCalls[0].argument2);
  EXPECT_NE(nullptr, os.variables.find("v"));
  // The child is saved as a handle, so resolving it to the new c shows that the loaded module
  // answers to the handle its parent saved.
  ASSERT_EQ(1u, os.resolvedChildren().size());
  EXPECT_EQ(&c->script(), os.resolvedChildren()[0]);
  EXPECT_EQ("menu", manager.scene());

  // The loaded game writes the bytes it was loaded from.
  saveGame();
  // The comparison starts from a save of the loaded game, not of the built one, because the first
  // load has already lost x's reference to i1. From here on, loading and saving must change
  // nothing.
  const std::string loadedObjects = objects, loadedSection = section;
  loadGame();
  saveGame();
  EXPECT_EQ(loadedObjects, objects);
  EXPECT_EQ(loadedSection, section);
  // The second load replaced the modules, so the earlier pointers can no longer be used.
  o = manager.find("o");
  c = manager.find("c");
  ASSERT_TRUE(o && c);

  // The queued signal is delivered with its empty argument.
  ASSERT_EQ(1u, manager.queuedSignals());
  o->script().show(false, true);
  c->script().show(false, true);
  manager.dispatchSignals(0);
  EXPECT_EQ("go:;", host.global("got"));
}

TEST_F(SFModuleGameSaveTest, LoadingKeepsTheLockedByteButLeavesTheLockCount) {
  ASSERT_TRUE(opened);
  buildGame();
  saveGame();
  loadGame();
  // The release gave the old lock back; the load takes none.
  EXPECT_EQ(0, live().mouseLock);
  saveGame();
  loadGame();
  EXPECT_EQ(0, live().mouseLock);
  SFModuleScript& c = manager.find("c")->script();
  ASSERT_EQ(1u, c.delayedCalls.size());
  EXPECT_TRUE(c.delayedCalls[0].locked);
  // An instance module's lock taken after the load stays taken when the
  // loaded call runs and gives its lock back.
  SFModuleScript& hud = manager.find("hud")->script();
  // Taken by a module that stays open, this lock is counted: 0 becomes 1.
  ASSERT_TRUE(hud.addDelayedCall(true, 9, "hold"));
  EXPECT_EQ(1, live().mouseLock);
  LogCapture log;
  c.show(false, true);
  // Makes the loaded call due at once.
  c.delayedCalls[0].time = 0;
  EXPECT_TRUE(c.runDelayedCalls());
  EXPECT_TRUE(c.delayedCalls.empty());
  // The loaded call has its locked byte set but was never counted. If running it lowered the
  // count, 1 would become 0 and hud's lock would be lost.
  EXPECT_EQ(1, live().mouseLock);
  EXPECT_FALSE(log.has("SF MOUSE EVENTS lock/unlock pair broken!!"));
  // Adding "hold" again, unlocked and with time -1, ends hud's lock, and the count goes from 1 to
  // 0 with no complaint about a broken pair.
  ASSERT_TRUE(hud.addDelayedCall(false, -1, "hold"));
  EXPECT_EQ(0, live().mouseLock);
  EXPECT_FALSE(log.has("SF MOUSE EVENTS lock/unlock pair broken!!"));
}

TEST_F(SFModuleSaveTest, HandlesThatNameNoLoadableModuleAreDropped) {
  SFModuleScript& open1 = open("already");
  SFModuleScript& kid = open("kid");
  GameObject* sound = new TestObject(GameObjectType_SOUND, "rain");
  const uint32_t soundHandle = sound->handle().value();
  provide("loaded");
  SFModule* loaded = manager.createForLoading("loaded");
  ASSERT_NE(nullptr, loaded);
  const uint32_t kidHandle = kid.module().handle().value();
  const uint32_t stale = 999;
  // Four child handles, of which one survives: the sound is not a module, the second mention of
  // kid is a duplicate and 999 names no object.
  loaded->script().children = {ObjectHandle(soundHandle), ObjectHandle(kidHandle),
                               ObjectHandle(kidHandle), ObjectHandle(stale)};
  loaded->script().top = ObjectHandle(soundHandle);

  // Of these five only the first mention of loaded is accepted. The others cover one reason for
  // dropping each, and the accepted one is placed late so that a drop must not stop the reading.
  const uint32_t handles[] = {stale, soundHandle, open1.module().handle().value(),
                              loaded->handle().value(), loaded->handle().value()};
  std::string bytes;
  put(bytes, uint32_t(5));
  for (uint32_t h : handles) put(bytes, h);
  putName(bytes, "");
  // Flags, signal count and variable count, all zero.
  for (int i = 0; i < 3; ++i) put(bytes, uint32_t(0));
  LogCapture log;
  // Counted after createForLoading, so the one module gained is loaded itself: it joins the open
  // modules only when a section lists it.
  const size_t before = manager.modules().size();
  ASSERT_EQ(int32_t(bytes.size()), loadSection(bytes));
  ASSERT_EQ(before + 1, manager.modules().size());
  EXPECT_EQ(loaded, manager.modules().back());
  struct {
    uint32_t handle;
    const char* why;
  } drops[] = {{stale, "no object"},
               {soundHandle, "not a module"},
               {open1.module().handle().value(), "already open"},
               {loaded->handle().value(), "listed twice"}};
  for (const auto& d : drops) {
    EXPECT_TRUE(log.has("Saved sfmodule handle " + std::to_string(d.handle) + " dropped: " + d.why))
        << d.why;
  }
  ASSERT_EQ(1u, loaded->script().children.size());
  EXPECT_EQ(kidHandle, loaded->script().children[0].value());
  EXPECT_TRUE(loaded->script().top.isNull());
  // One line per dropped child: the sound, the second kid and the stale handle, 1 + 1 + 1. The
  // first kid is kept and must not be logged.
  EXPECT_EQ(
      3,
      log.count("Module [loaded]: saved child handle " + std::to_string(soundHandle) + " dropped") +
          log.count("Module [loaded]: saved child handle " + std::to_string(kidHandle) +
                    " dropped") +
          log.count("Module [loaded]: saved child handle " + std::to_string(stale) + " dropped"));
}

TEST_F(SFModuleSaveTest, CountsBeyondTheBytesLeftFailCleanly) {
  struct Case {
    const char* what;
    std::string bytes;
  };
  std::string hugeHandles, hugeSignals;
  // At 4 bytes a handle this count needs 2^32 bytes, which is 0 in 32-bit arithmetic. A check that
  // multiplied in 32 bits would accept it.
  put(hugeHandles, uint32_t(0x40000000));
  put(hugeHandles, uint32_t(1));
  put(hugeSignals, uint32_t(0));
  putName(hugeSignals, "");
  put(hugeSignals, uint32_t(0));
  // As a signed number this is -16, so it also catches a check that only refuses large positive
  // counts.
  put(hugeSignals, uint32_t(0xFFFFFFF0));
  const Case cases[] = {{"module handles", hugeHandles}, {"signals", hugeSignals}};
  for (const Case& c : cases) {
    LogCapture log;
    EXPECT_LT(loadSection(c.bytes), 0) << c.what;
    EXPECT_TRUE(log.has(std::string("Can't load sfmodules: save data is broken in its ") + c.what))
        << c.what;
  }
  // In the payload: a delayed-call count the bytes cannot hold.
  std::string payload = smtGoldenPayload(0, "boss");
  // Finds the call's function name with its 2-byte length and steps back over the 4-byte count
  // before it. The string needs its explicit size of 4 because it contains a zero byte.
  const size_t callsAt = payload.find(std::string("\x02\x00~f", 4)) - 4;
  // The last byte of a little-endian count is the highest, so 1 becomes 0x7F000001.
  payload[callsAt + 3] = '\x7F';
  SFModule* module = nullptr;
  LogCapture log;
  EXPECT_LT(loadPayload(payload, module), 0);
  EXPECT_TRUE(log.has("Can't load module [g]: save data is broken in its delayed calls"));
  EXPECT_TRUE(module->script().delayedCalls.empty());
  delete module;
}

TEST_F(SFModuleSaveTest, AChainFrameMarkComesBackOnlyWhereAChainNamesTheItem) {
  SFModuleScript& m = open("m");
  StillFrameScriptDataItem* owner = m.createItem("owner");
  StillFrameScriptDataItem* frame = m.createItem("frame");
  StillFrameScriptDataItem* stray = m.createItem("stray");
  ASSERT_TRUE(owner && frame && stray);
  StillFrameFrameChain& chain = owner->frames.addChain();
  chain.frames.push_back(frame);
  // Starting the chain is what marks frame as a chain frame, so its mark has a chain behind it,
  // unlike the one set by hand on stray.
  owner->frames.startChain(chain);
  ASSERT_TRUE(frame->frames.isChainFrame());
  // A mark that no chain stands behind, as a damaged save may hold it.
  stray->frames.flags |= StillFrameFrames::kChainFrame;
  MemoryStream stream;
  ASSERT_GT(m.module().save(stream), 0);
  const std::string bytes = smtBytes(stream);
  for (bool cut : {false, true}) {
    SCOPED_TRACE(cut);
    SFModule* loaded = nullptr;
    // Cut in the box, after every item: the load fails with the items read.
    const int32_t read = loadPayload(cut ? bytes.substr(0, bytes.size() - 8) : bytes, loaded);
    ASSERT_NE(nullptr, loaded);
    EXPECT_EQ(cut, read < 0);
    SFModuleScript& ls = loaded->script();
    ASSERT_EQ(3u, ls.items().size());
    // The items keep the names they were saved with.
    auto named = [&](const char* name) -> StillFrameScriptDataItem* {
      for (StillFrameScriptDataItem* item : ls.items()) {
        if (item->name == name) return item;
      }
      return nullptr;
    };
    StillFrameScriptDataItem* loadedFrame = named("m:frame");
    StillFrameScriptDataItem* loadedStray = named("m:stray");
    ASSERT_TRUE(loadedFrame && loadedStray);
    // After a complete load the mark is back on the frame that owner's chain names; after a failed
    // one it is on no item, even though the items were read.
    EXPECT_EQ(!cut, loadedFrame->frames.isChainFrame());
    EXPECT_FALSE(loadedStray->frames.isChainFrame());
    EXPECT_TRUE(loadedStray->isDeletable());
    // Deleting the module deletes every item; a frame whose chain's owner
    // went after it goes with the manager's next update, and the stray one
    // never waits.
    delete loaded;
    // The complete load leaves one item waiting, the marked frame. In the cut load nothing is
    // marked, so deletion leaves nothing behind.
    EXPECT_EQ(cut ? 0u : 1u, manager.pendingItems());
    manager.update(TimeFrame());
    EXPECT_EQ(0u, manager.pendingItems());
  }
  // The mark set by hand is taken off first, since there is no chain whose end would clear it.
  stray->frames.flags &= ~StillFrameFrames::kChainFrame;
  manager.deleteAll();
  manager.update(TimeFrame());
  EXPECT_EQ(0u, manager.pendingItems());
}

TEST_F(SFModuleSaveTest, ARefusedPayloadOrSectionSaysWhyInOneLine) {
  // The item-less payload: object flags 0..3, order, tag, flags and clip
  // 4..31, transform 32..179, alpha and matrices 180..283, names 284..296,
  // item and forgotten counts 297..304, animations 305..308, delayed calls
  // 309..330, variables 331..334, children 335..342, top module and box
  // 343..386.
  const std::string payload = smtGoldenPayload(0, "boss");
  // The cut lengths below are offsets into this layout. If a field is added or resized, this stops
  // the test before the cuts land in the wrong fields.
  ASSERT_EQ(387u, payload.size());
  const std::string in = "Can't load module [g]: save data is broken in its ";
  const struct {
    // How many leading bytes are kept. Fields with several parts are cut more than once: 311 ends
    // inside the delayed-call count at 309..312, and 325 inside the call's time at 322..329.
    size_t length;
    // The complete expected line. The transform block and the variable set report their own
    // failure, so the module must not add a second line for them.
    std::string line;
  } cuts[] = {
      {2, in + "object flags"},
      {10, in + "order, tag, flags and clip"},
      {30, in + "order, tag, flags and clip"},
      {100, "StillFrame transform block is truncated or holds an invalid wave term count"},
      {200, in + "alpha and matrices"},
      {290, in + "exclusive, owner and source names"},
      {299, in + "items"},
      {303, in + "forgotten items"},
      {307, in + "animations"},
      {311, in + "delayed calls"},
      {325, in + "delayed calls"},
      {333, "Can't read the count of a script variable set"},
      {337, in + "child modules"},
      {341, in + "child modules"},
      {345, in + "top module and box"},
      {380, in + "top module and box"},
  };
  provide("g");
  for (const auto& c : cuts) {
    SFModule* module = manager.createForLoading("g");
    ASSERT_NE(nullptr, module);
    const std::string bytes = payload.substr(0, c.length);
    MemoryStream stream(bytes.data(), int32_t(bytes.size()));
    LogCapture log;
    EXPECT_LT(module->load(stream), 0) << c.length;
    // Comparing whole vectors checks the number of lines as well as the text, so a second message
    // for the same failure is caught too.
    EXPECT_EQ(std::vector<std::string>{c.line}, refusalLines(log)) << c.length;
    delete module;
  }
  // A section: one handle, the scene, the flags, one signal, no variables.
  std::string section;
  put(section, uint32_t(1));
  put(section, uint32_t(77));
  putName(section, "menu");
  put(section, uint32_t(0));
  put(section, uint32_t(1));
  putName(section, "a");
  putName(section, "go");
  putName(section, "x");
  put(section, uint32_t(0));
  // 8 bytes of handles, 6 of scene, 4 of flags, 14 of signals and 4 of variables.
  ASSERT_EQ(36u, section.size());
  const std::string broken = "Can't load sfmodules: save data is broken in its ";
  // Handles 0..7, scene 8..13, flags 14..17, signals 18..31, variables
  // 32..35.
  const struct {
    // 10 keeps the scene's length but none of its characters. 20 ends inside the signal count, and
    // 29 ends exactly after "go", where the argument's length is missing altogether.
    size_t length;
    std::string line;
  } sectionCuts[] = {
      {2, broken + "module handles"},       {6, broken + "module handles"},
      {10, broken + "scene name and flags"}, {16, broken + "scene name and flags"},
      {20, broken + "signals"},              {29, broken + "signals"},
      {33, "Can't read the count of a script variable set"},
  };
  for (const auto& c : sectionCuts) {
    LogCapture log;
    EXPECT_LT(loadSection(section.substr(0, c.length)), 0) << c.length;
    EXPECT_EQ(std::vector<std::string>{c.line}, refusalLines(log)) << c.length;
  }
}

TEST_F(SFModuleGameSaveTest, CountsAndLengthsAtTheirExtremesAreReadOrRefusedInOneLine) {
  ASSERT_TRUE(opened);
  buildGame();
  SFModule* o = manager.find("o");
  ASSERT_NE(nullptr, o);
  // Gives o's payload a locked call as well, so the altered payloads loaded below contain a locked
  // byte.
  ASSERT_TRUE(o->script().addDelayedCall(true, 2, "held", "a", "b"));
  MemoryStream payloadStream;
  ASSERT_GT(o->save(payloadStream), 0);
  const std::string payload = smtBytes(payloadStream);
  saveGame();
  const std::string sectionBytes = section;
  // Taken while the built modules still hold their own locks, so the check at the end is for no
  // change and not for zero.
  const int32_t lockBefore = live().mouseLock;
  forEachExtremeField(payload, [&](const std::string& bytes, const std::string& label) {
    SFModule* module = nullptr;
    LogCapture log;
    const int32_t read = loadPayload(bytes, module);
    // An extreme value may still be loadable, so both outcomes are accepted. What must hold is
    // that a load never claims more bytes than it was given, and that a refusal logs exactly one
    // line.
    EXPECT_LE(read, int32_t(bytes.size())) << label;
    if (read < 0) {
      EXPECT_EQ(1u, refusalLines(log).size())
          << label << ": " << testing::PrintToString(refusalLines(log));
    }
    delete module;
    // Deleting the module must leave no item waiting, whether the load succeeded or stopped
    // partway.
    EXPECT_EQ(0u, manager.pendingItems()) << label << " " << read;
  });
  forEachExtremeField(sectionBytes, [&](const std::string& bytes, const std::string& label) {
    LogCapture log;
    const int32_t read = loadSection(bytes);
    EXPECT_LE(read, int32_t(bytes.size())) << label;
    if (read < 0) {
      EXPECT_EQ(1u, refusalLines(log).size()) << label;
    }
  });
  // Loaded locks were never counted, so none is left over.
  EXPECT_EQ(lockBefore, live().mouseLock);
}

TEST_F(SFModuleGameSaveTest, DamagedPayloadsAndSectionsFailWithoutHarm) {
  ASSERT_TRUE(opened);
  buildGame();
  SFModule* o = manager.find("o");
  MemoryStream payloadStream;
  ASSERT_GT(o->save(payloadStream), 0);
  const std::string payload = smtBytes(payloadStream);
  saveGame();
  const std::string sectionBytes = section;
  const int32_t lockBefore = live().mouseLock;
  // Captures the log during the two loops below, which check only that each shortened input fails.
  LogCapture quiet;

  // The step grows with the length to keep the number of loads down: each length up to 64, then
  // every second one up to 128, then every third. Any shortened payload must be refused, because
  // the box at its end is required.
  for (size_t length = 0; length < payload.size(); length += 1 + length / 64) {
    SFModule* module = nullptr;
    EXPECT_LT(loadPayload(payload.substr(0, length), module), 0) << length;
    delete module;
  }
  // The section is short enough to try each length.
  for (size_t length = 0; length < sectionBytes.size(); ++length) {
    EXPECT_LT(loadSection(sectionBytes.substr(0, length)), 0) << length;
  }
  for (size_t at = 0; at < payload.size(); at += 1 + at / 128) {
    // Lowest bit, highest bit and all bits. On the low byte of a count of 1 they give 0, 129 and
    // 254.
    for (uint8_t flip : {uint8_t(0x01), uint8_t(0x80), uint8_t(0xFF)}) {
      std::string bytes = payload;
      bytes[at] = char(uint8_t(bytes[at]) ^ flip);
      SFModule* module = nullptr;
      LogCapture log;
      // A flipped byte may hit a plain value such as a float and still load, so only refusals are
      // checked, for a single line each.
      if (loadPayload(bytes, module) < 0) {
        EXPECT_EQ(1u, refusalLines(log).size()) << at;
      }
      delete module;
    }
  }
  for (size_t at = 0; at < sectionBytes.size(); ++at) {
    std::string bytes = sectionBytes;
    bytes[at] = char(uint8_t(bytes[at]) ^ 0xFF);
    LogCapture log;
    if (loadSection(bytes) < 0) {
      EXPECT_EQ(1u, refusalLines(log).size()) << at;
    }
  }
  // Every lock a damaged load took went with its module.
  EXPECT_EQ(lockBefore, live().mouseLock);
}

}  // namespace
