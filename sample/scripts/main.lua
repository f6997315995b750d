-- The sample game's start script. The engine runs "game_start" when the game
-- loop begins; it names the handlers of the forward key, removes the splash,
-- imports an image from beside the executable as a texture, places two
-- models of the packed crate in the scene (one far off, drawn at its least
-- detailed level) and lists the scene's models, opens the first crate's lid
-- through the Object class, shows the scene's screen
-- sprite with its door, makes a particle of the sparks effect that it
-- pauses, plays and hides behind the screen, makes the sky cloudy and
-- starts a timer. Every
-- frame draws the scene through its camera; the timer's handler reports
-- how the crates were drawn, switches to the interface camera and ends the
-- program.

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
  switch_lamp()
  place_screen()
  place_sparks()
  test_rectangles()
  rain_shower()
  -- The scene's sky turns cloudy.
  world.weather = 1
  log("weather ", tostring(world.weather))
  log("sky shown: ", tostring(world.sky), ", light mode ", tostring(world.light))
  local timer = timersAPI:getGlobal():create("sample_quit", 0.25)
  timer:setEvent(onAction, "sample_quit_timer")
  msg("timer [", timer:id(), "] started, period ", timer.period, " s")
end

-- A shower: the sky turns to rain (the first crate takes its rain lightmap,
-- texture set 1), the rain shows and goes again, and the sky's weather
-- returns to what it was.
function rain_shower()
  local before = world.weather
  world.weather = 2
  log("rain shown: ", tostring(world:rain(true)))
  log("rain hidden: ", tostring(world:rain(false)))
  world.weather = before
  log("weather after the shower ", tostring(world.weather))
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
  local crate = scene_seam:create_model("crate", "crate_1", 0, 0, -4)
  scene_seam:create_model("crate", "npc2_visitor", 2, 0, -5)
  scene_seam:create_model("crate", "crate_far", 0, 0, -60)
  local count = world:enum_obj(World.OBJ_OBJECT)
  log("scene models: ", count)
  for i = 1, count do
    log("scene model ", i, ": ", world:enum_obj_name(World.OBJ_OBJECT, i))
  end
  open_crate(crate)
end

-- The crate's lid starts hidden (its element is stored as "lid_hide");
-- the Object class shows it. The crate's only action is "use_box", so
-- asking for "nope" logs where it would stand instead.
function open_crate(crate)
  if not crate then return end
  crate:element_show("lid", 0)
  log("crate_1 lid visible: ", tostring(crate:element_visible("lid")))
  log("crate_1 action index of nope: ", crate:action_index("nope"))
end

-- Every crate brings the lamp of its model data as a light of the scene
-- named after it ("crate_1.lamp"); the first crate's lamp is switched off
-- through the Light class.
function switch_lamp()
  local lamp = scene_seam:light("crate_1.lamp")
  if not lamp then return end
  lamp:hide(0)
  log("lamp crate_1.lamp switched off (", lamp:classof(), ")")
end

-- The scene's screen: a sprite of the sprite data "screen" (elements
-- background, bg-sky and door). It starts hidden with its background
-- elements visible; showing it loads their textures, and its door is shown
-- through the Sprite class.
function place_screen()
  scene_seam:create_sprite("screen", "screen_1")
  local screen = world:sprite("screen_1")
  if not screen then return end
  screen:show(0)
  screen:element_show("door", 0)
  log("screen door visible: ", tostring(screen:element_visible("door")))
end

-- A particle of the effect "sparks" of its own, beside the one the crate
-- brings at its hinge: the Particle class pauses it and lets it play
-- again, then lists it as hidden behind the screen sprite, so it is not
-- drawn while that sprite is the scene's screen.
function place_sparks()
  if not scene_seam:create_particle("sparks", "sparks_1", 0.5, 1, -4) then return end
  local sparks = world:particle("sparks_1")
  if not sparks then return end
  sparks.pause = true
  local paused = sparks.pause
  sparks.pause = false
  log("sparks_1 paused: ", tostring(paused), ", then paused: ", tostring(sparks.pause))
  log("sparks_1 hidden behind screen_1: ", tostring(sparks:hide_sprite("screen_1")))
end

-- Two interface rectangles tested for overlap through "intersect": their
-- boxes take the full width and height as half sizes, so rectangles whose
-- centres are 15 apart overlap and 25 apart do not.
function test_rectangles()
  local a, b = intersect.box1, intersect.box2
  a.x, a.y, a.width, a.height, a.angle = 0, 0, 10, 10, 0
  b.x, b.y, b.width, b.height, b.angle = 15, 0, 10, 10, 0
  log("rectangles 15 apart overlap: ", tostring(intersect:testBox2Box()))
  b.x = 25
  log("rectangles 25 apart overlap: ", tostring(intersect:testBox2Box()))
end

-- The forward key (W): the scene's camera mode leaves the keys to the game,
-- so its press and its release each run their handler.
function sample_forward_pressed()
  log("forward key pressed")
end

function sample_forward_released()
  log("forward key released")
end

-- The frames so far were drawn through the scene's camera: the near crate
-- at its full model, the far one at its least detailed level.
function report_models()
  for _, name in ipairs({"crate_1", "crate_far"}) do
    log("model ", name, " drawn: ", tostring(scene_seam:model_drawn(name)),
        ", level of detail ", scene_seam:model_lod(name))
  end
end

-- Animation events as the crate's animation would raise them: a footstep
-- of the drawn crate (its sound is named from the footstep globals), and its
-- background sparks paused on the leaving call of "particle" and started
-- again on the entering one.
function send_animation_events()
  log("footstep taken: ", tostring(scene_seam:animation_event("crate_1", "footstep=left", false)))
  scene_seam:animation_event("crate_1", "particle=bg_sparks", true)
  scene_seam:animation_event("crate_1", "particle=bg_sparks", false)
end

-- The objects the scene's waypoints ("game.txt") made at its first frame:
-- a crate by a model pose, an NPC of the group "crowd" and a lamp.
function report_waypoints()
  log("waypoint objects: crate_2 ", tostring(world:object("crate_2") ~= nil),
      ", visitor_1 ", tostring(world:object("visitor_1") ~= nil),
      ", lamp_2 ", tostring(scene_seam:light("lamp_2") ~= nil))
end

-- A slow build may not have drawn a frame yet when the period ends: the
-- timer then waits another period (at most 8 times) before reporting.
local quit_waits = 0

function sample_quit_timer(timer)
  if not scene_seam:model_drawn("crate_1") and quit_waits < 8 then
    quit_waits = quit_waits + 1
    timer:set(0.25)
    return
  end
  report_models()
  report_waypoints()
  send_animation_events()
  -- The interface camera to end with: the scene stays as last drawn.
  world.camera = World.Stillframe
  log("timer [", timer:id(), "] fired: quitting")
  world:quitGame()
end

-- Sent by the engine while it releases everything.
function system_application_finished()
  log("system_application_finished")
end
