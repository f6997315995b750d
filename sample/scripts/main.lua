-- The sample game's start script. The engine runs "game_start" when the game
-- loop begins; it names the handlers of the forward key, removes the splash,
-- imports an image from beside the executable as a texture, places two
-- models of the packed crate in the scene (one far off, drawn at its least
-- detailed level) and lists the scene's models,
-- shows the 2D interface (frames are drawn from then on) and starts a timer
-- whose handler ends the program.

function game_start()
  log("game_start: the sample game has started")
  -- The options take the live settings and write them to "setup.ini".
  setup:init()
  setup:apply()
  input.button.onBtnFwDown = "sample_forward_pressed"
  input.button.onBtnFwUp = "sample_forward_released"
  input:lock()
  input:unlock()
  world:deleteSystemSplash()
  -- An image beside the executable (not a packaged name) becomes a texture.
  local imported = world:importExternalTexture("assets\\sample_logo.tga")
  log("sample logo imported: ", tostring(imported))
  place_models()
  world.camera = World.Stillframe
  local timer = timersAPI:getGlobal():create("sample_quit", 0.25)
  timer:setEvent(onAction, "sample_quit_timer")
  msg("timer [", timer:id(), "] started, period ", timer.period, " s")
end

-- The crate's detail distances: its full model nearer than 10, its middle
-- level from 10 and its least detailed level from 30 (the same on the
-- fixed-function path). A model resource reads them when its first model
-- enters the scene, so they are set before any crate is placed.
function set_detail_ranges()
  globals:get("levelofdetails"):assign4table({
    sample = { range = {
      lod1 = { crate = 10 }, lod2 = { crate = 30 },
      ffp_lod1 = { crate = 10 }, ffp_lod2 = { crate = 30 },
    } },
  })
end

-- The scene the engine starts with the game loop takes models by resource
-- name; the visitor is a second-rank NPC, which low video details hide.
-- "crate_far" stands beyond the crate's last detail distance from the
-- scene's camera.
function place_models()
  set_detail_ranges()
  scene_seam:create_model("crate", "crate_1", 0, 0, -4)
  scene_seam:create_model("crate", "npc2_visitor", 2, 0, -5)
  scene_seam:create_model("crate", "crate_far", 0, 0, -60)
  local count = world:enum_obj(World.OBJ_OBJECT)
  log("scene models: ", count)
  for i = 1, count do
    log("scene model ", i, ": ", world:enum_obj_name(World.OBJ_OBJECT, i))
  end
end

-- The interface owns the pointer in the Stillframe camera, so a press of
-- the forward key (W) posts nothing and its release always does.
function sample_forward_pressed()
  log("forward key pressed")
end

function sample_forward_released()
  log("forward key released")
end

function sample_quit_timer(timer)
  log("timer [", timer:id(), "] fired: quitting")
  world:quitGame()
end

-- Sent by the engine while it releases everything.
function system_application_finished()
  log("system_application_finished")
end
