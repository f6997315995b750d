// The interface's Flash movie host: it starts the player kit on the first
// movie with the engine's file opener, render handler and settings, opens
// movie definitions by name, makes and ends their instances (counted per
// definition), advances and draws an instance with the engine's matrices,
// and hands device loss and restore to the render handler.
#pragma once

#include <memory>
#include <vector>

#include "core/matrix34.h"
#include "platform/flash/gameswf.h"

struct TimeFrame;
class render_handler_d3d;

class FlashPlayerHost {
 public:
  // A definition and the instances made from it.
  struct Entry {
    gameswf::movie_definition* definition = nullptr;
    std::vector<gameswf::root*> instances;
  };

  // Holds an instance alive: an instance ended while held (a script run by
  // its own advance or by its item's events changed the item's source) is
  // ended when the last hold goes.
  class Hold {
   public:
    Hold(FlashPlayerHost& host, gameswf::root* instance);
    ~Hold();
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

   private:
    FlashPlayerHost& m_host;
    gameswf::root* m_instance;
  };

  FlashPlayerHost();
  ~FlashPlayerHost();
  FlashPlayerHost(const FlashPlayerHost&) = delete;
  FlashPlayerHost& operator=(const FlashPlayerHost&) = delete;

  // The definition of that movie (the kit keeps one per name), or null
  // (logged). The first call starts the player.
  gameswf::movie_definition* openMovie(const char* name);
  // The definition's entry, made empty when it has none.
  Entry* movieEntry(gameswf::movie_definition* definition);
  // A new instance appended to the entry, or null.
  gameswf::root* createInstance(Entry& entry);
  bool isPlaying(gameswf::root* instance) const;
  // The instance becomes the current root and runs for the frame's
  // world-clock seconds.
  void advance(gameswf::root* instance, const TimeFrame& frame);
  // Draws the instance placed by the item's matrix A and the module's B.
  void display(gameswf::root* instance, const Matrix34& a, const Matrix34& b, float alpha);
  // Ends the instance; with the definition's last instance its bitmaps give
  // their textures back (they are made again when drawn).
  void destroyInstance(gameswf::root* instance);
  void releaseDeviceResources();
  // True when there is no player or no render handler.
  bool restoreDeviceResources();

  gameswf::player* player() const { return m_player; }
  render_handler_d3d* renderHandler() const { return m_handler; }
  int entryCount() const { return int(m_entries.size()); }
  // Whether an ending of the instance waits for its holds.
  bool endPending(gameswf::root* instance) const;

 private:
  void startPlayer();
  void hold(gameswf::root* instance);
  void letGo(gameswf::root* instance);
  void endInstance(gameswf::root* instance);

  gameswf::player* m_player = nullptr;
  render_handler_d3d* m_handler = nullptr;
  std::vector<std::unique_ptr<Entry>> m_entries;
  // Instances held, once per hold, and those whose end waits for them.
  std::vector<gameswf::root*> m_held;
  std::vector<gameswf::root*> m_endPending;
};

// The engine's 3x4 transform in the kit's layout.
gameswf::engine_matrix flashEngineMatrix(const Matrix34& m);
