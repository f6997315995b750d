// The connections the application makes at start-up: every subsystem's
// service interfaces filled with their implementations above it, the script
// classes' registration steps, the mesh morph channels and the model and
// sprite header readers. Made once every member of the application exists;
// its end undoes them in the reverse order, all but the resource services,
// which the data managers still ask while the application deletes them.
#pragma once

class InputApplicationService;
class ResourceApplicationService;
class SaveGame;
class ScriptApplicationService;
class ScriptEngine;
class SoundSystem;

class ApplicationConnections {
 public:
  // What the connections hand over: the application's own services and the
  // members they are connected to.
  struct Context {
    ScriptApplicationService* script = nullptr;
    InputApplicationService* input = nullptr;
    ResourceApplicationService* resources = nullptr;
    SaveGame* gameCore = nullptr;
    SoundSystem* sound = nullptr;
    ScriptEngine* scriptEngine = nullptr;
  };

  explicit ApplicationConnections(const Context& context);
  ~ApplicationConnections();
  ApplicationConnections(const ApplicationConnections&) = delete;
  ApplicationConnections& operator=(const ApplicationConnections&) = delete;

  // The resource services' end, once the data managers are gone.
  static void disconnectResourceServices();
};
