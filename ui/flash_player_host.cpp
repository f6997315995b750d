// The movie host: the kit's start, definitions and instances, advance and
// display, device loss, and the kit's log hook from the program's start.
#include "ui/flash_player_host.h"

#include <algorithm>

#include "core/game_time.h"
#include "core/log.h"
#include "render/render_core.h"
#include "render/render_state_cache.h"
#include "ui/flash_hooks.h"
#include "ui/flash_render_handler.h"
#include "ui/flash_resource_file.h"

namespace {

// The kit's log reaches the program's log from the start, before any movie.
const bool g_flashLogHooked = (gameswf::register_log_callback(&flashLog), true);

}  // namespace

// The axes fill rows 0 to 2 and the translation row 3, the row-vector order that flashD3DEngine
// later widens to 4x4 with a last column of 0, 0, 0, 1.
gameswf::engine_matrix flashEngineMatrix(const Matrix34& m) {
  gameswf::engine_matrix e;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) e.m[r][c] = m.axes.at(r, c);
  }
  e.m[3][0] = m.t.x;
  e.m[3][1] = m.t.y;
  e.m[3][2] = m.t.z;
  return e;
}

FlashPlayerHost::Hold::Hold(FlashPlayerHost& host, gameswf::root* instance)
    : m_host(host), m_instance(instance) {
  m_host.hold(m_instance);
}

// May end the instance here, so the pointer must not be used after the last hold has gone.
FlashPlayerHost::Hold::~Hold() { m_host.letGo(m_instance); }

FlashPlayerHost::FlashPlayerHost() {
  // The same hook again, in case the kit's own start-up came after ours.
  if (g_flashLogHooked) gameswf::register_log_callback(&flashLog);
}

FlashPlayerHost::~FlashPlayerHost() {
  // Instances that items still show would outlive the player otherwise.
  for (const std::unique_ptr<Entry>& entry : m_entries) {
    for (gameswf::root* instance : entry->instances) {
      // The player must not keep as its root an instance whose reference is dropped on the next
      // line.
      if (m_player && m_player->get_root() == instance) m_player->set_root(nullptr);
      instance->drop_ref();
    }
    entry->instances.clear();
  }
  if (m_handler) {
    // The global handler is cleared only while it is still this one, and before the delete, so the
    // kit is not left pointing at freed memory.
    if (gameswf::get_render_handler() == m_handler) gameswf::set_render_handler(nullptr);
    delete m_handler;
    m_handler = nullptr;
  }
  if (m_player) {
    m_player->drop_ref();
    m_player = nullptr;
  }
  m_entries.clear();
}

// Runs once, from the first openMovie. The opener, handler and settings are all in place before
// that call goes on to create its movie. The reference taken here is the one the destructor drops.
void FlashPlayerHost::startPlayer() {
  m_player = new gameswf::player();
  m_player->add_ref();
  gameswf::register_file_opener_callback(&openFlashResource);
  m_handler = createFlashRenderHandler();
  gameswf::set_render_handler(m_handler);
  gameswf::set_curve_max_pixel_error(0.25f);
  gameswf::set_verbose_action(false);
  gameswf::set_verbose_parse(false);
  gameswf::register_game_command_callback(&flashGameCommand);
}

gameswf::movie_definition* FlashPlayerHost::openMovie(const char* name) {
  if (!m_player) startPlayer();
  gameswf::movie_definition* definition = m_player->create_movie(name);
  if (!definition) {
    logError("Flash: can't open movie '%s'\n", name ? name : "");
    return nullptr;
  }
  return definition;
}

// Entries are found by definition pointer and stay until the host is destroyed, even with no
// instances left. Each is allocated on its own, so a returned pointer survives growth of the
// vector.
FlashPlayerHost::Entry* FlashPlayerHost::movieEntry(gameswf::movie_definition* definition) {
  if (!definition) return nullptr;
  for (const std::unique_ptr<Entry>& entry : m_entries) {
    if (entry->definition == definition) return entry.get();
  }
  m_entries.push_back(std::make_unique<Entry>());
  m_entries.back()->definition = definition;
  return m_entries.back().get();
}

gameswf::root* FlashPlayerHost::createInstance(Entry& entry) {
  if (!entry.definition) return nullptr;
  gameswf::root* instance = entry.definition->create_instance();
  if (!instance) return nullptr;
  // The entry holds the instance's reference.
  if (instance->get_ref_count() == 0) instance->add_ref();
  entry.instances.push_back(instance);
  return instance;
}

bool FlashPlayerHost::isPlaying(gameswf::root* instance) const {
  return instance && instance->get_play_state() == gameswf::root::PLAY;
}

void FlashPlayerHost::advance(gameswf::root* instance, const TimeFrame& frame) {
  if (!instance || !m_player) return;
  // Declared before the instance runs, so an ending asked for by its own script waits until
  // advance returns.
  Hold held(*this, instance);
  m_player->set_root(instance);
  instance->advance(float(frame.real().delta));
}

void FlashPlayerHost::display(gameswf::root* instance, const Matrix34& a, const Matrix34& b,
                              float alpha) {
  if (!instance || !m_player) return;
  Hold held(*this, instance);
  m_player->set_root(instance);
  RenderStateCache* cache = g_renderCore ? g_renderCore->stateCache.get() : nullptr;
  if (cache) cache->pushState();
  instance->set_matrices(flashEngineMatrix(a), flashEngineMatrix(b));
  instance->set_alpha(alpha);
  instance->display();
  // The pop drops the saved block: the movie's states stay in force.
  if (cache) cache->popState();
}

void FlashPlayerHost::destroyInstance(gameswf::root* instance) {
  if (!instance) return;
  if (std::find(m_held.begin(), m_held.end(), instance) != m_held.end()) {
    // Queued once only: letGo removes a single pending entry, and a duplicate would stay behind as
    // a pointer to an ended instance.
    if (!endPending(instance)) m_endPending.push_back(instance);
    return;
  }
  endInstance(instance);
}

// Takes the instance out of its entry by moving the last one into its place, so the order of
// instances is not kept. The reference goes only after the player's root has been cleared.
void FlashPlayerHost::endInstance(gameswf::root* instance) {
  Entry* entry = movieEntry(instance->get_movie_definition());
  if (!entry) return;
  auto it = std::find(entry->instances.begin(), entry->instances.end(), instance);
  // Not one of ours: nothing to end.
  if (it == entry->instances.end()) return;
  *it = entry->instances.back();
  entry->instances.pop_back();
  if (m_player && m_player->get_root() == instance) m_player->set_root(nullptr);
  instance->drop_ref();
  if (!entry->instances.empty()) return;
  // Taken from the entry, since the instance may be gone after its drop_ref.
  gameswf::movie_definition* definition = entry->definition;
  const int count = definition->get_bitmap_info_count();
  for (int i = 0; i < count; ++i) {
    if (gameswf::bitmap_info* bitmap = definition->get_bitmap_info(i)) bitmap->release_texture();
  }
}

bool FlashPlayerHost::endPending(gameswf::root* instance) const {
  return std::find(m_endPending.begin(), m_endPending.end(), instance) != m_endPending.end();
}

void FlashPlayerHost::hold(gameswf::root* instance) {
  if (instance) m_held.push_back(instance);
}

// Removes one hold, not all: with two holds on an instance the first call leaves one and returns,
// and the second carries out a pending end.
void FlashPlayerHost::letGo(gameswf::root* instance) {
  if (!instance) return;
  auto it = std::find(m_held.begin(), m_held.end(), instance);
  if (it == m_held.end()) return;
  m_held.erase(it);
  if (std::find(m_held.begin(), m_held.end(), instance) != m_held.end()) return;
  auto pending = std::find(m_endPending.begin(), m_endPending.end(), instance);
  if (pending == m_endPending.end()) return;
  // Erased before the end, so endPending no longer reports an instance that is being destroyed.
  m_endPending.erase(pending);
  endInstance(instance);
}

void FlashPlayerHost::releaseDeviceResources() {
  if (!m_player) return;
  if (gameswf::render_handler* handler = gameswf::get_render_handler()) {
    handler->release_device_objects();
  }
}

bool FlashPlayerHost::restoreDeviceResources() {
  // With no player there is nothing to restore, which counts as success and does not hold up the
  // device's recovery.
  if (!m_player) return true;
  gameswf::render_handler* handler = gameswf::get_render_handler();
  return !handler || handler->restore_device_objects();
}
