-- The sample game's start script. The engine runs "game_start" when the game
-- loop begins; it names the handlers of the forward key and of the game's
-- loading events, imports an image from beside the
-- executable as a texture, then asks for the scene "game" by a delayed call
-- (a scene is never loaded from inside a script event), removing the
-- splash as the load begins. Once loaded, the script opens the interface
-- module "menu" over its own backdrop, and the story waits for its Start (the
-- screens are screens.lua's); the menu's items hold the rest of the menu
-- (and a parent loop among them that the interface breaks);
-- the scene holds what its data file "game.ms4" places: the crates, the
-- visitor, the screen sprite and the lamp "game.lamp". The script lists
-- the scene's models, opens the first crate's lid through the Object
-- class, shows the screen with its door, pauses and resumes a particle of
-- the crate, gives the visitor a character controller and sends it walking
-- to the waypoint "door", plays a click, a wind loop and the music theme
-- through sound aliases, lists the lip-sync tracks (the visitor says
-- "npc2_bye" with its face when the greeting dialog ends; its head turns to
-- its nearest model as it walks), lets a
-- shower pass, makes the sky cloudy and
-- starts a timer. Every frame draws the scene through its camera; the
-- timer's handler reports the waypoints' objects, holds the world still
-- for the interface, gives the game camera and the move keys back for a
-- stretch of play, then shows the second scene "effects" for a stretch
-- (lighting, shadows, water, sky, rain, a sepia picture; bloom and depth of
-- field with the effects profile), and ends the program.

-- The sample provokes a few refusals on purpose, to show that they are
-- handled; each is announced first, so that a reader of the log can tell an
-- expected Error line from a fault.
function expect_refusal(what)
  log("expected refusal: ", what)
end

-- Content the engine refused (a damaged file, told in its log by name):
-- the story cannot be told without it. The log says what is missing, and
-- the run ends at once with the game's failure result.
function sample_cannot_go_on(what)
  log("the story cannot go on: ", what)
  world:quitGame(what)
end

function game_start()
  log("game_start: the sample game has started")
  -- The options take the live settings and write them to "setup.ini".
  setup:init()
  setup:apply()
  input.button.onBtnFwDown = "sample_forward_pressed"
  input.button.onBtnFwUp = "sample_forward_released"
  input:lock()
  input:unlock()
  -- An image beside the executable (not a packaged name) becomes a texture.
  local imported = world:importExternalTexture("assets\\sample_logo.tga")
  log("sample logo imported: ", tostring(imported))
  watch_loading()
  list_animation_groups()
  -- The crates' detail distances are read when the first crate enters the
  -- scene, so they are set before the scene loads.
  set_detail_ranges()
  sendEvent("sample_load")
end

-- The interface module "menu" (source/.sf/menu.txt, class "menu"): opened
-- and pushed once the scene is loaded; items are made from the layers of
-- its group "buttons"; its function "opened" runs at once; the module
-- manager's scene becomes "menu", so that the menu's ambient sounds (the
-- rain loop and the birds, see set_module_ambient) play while it is open.
-- The start button's glow plays by a delayed call once the menu is shown.
function open_menu()
  local menu = sfmanager:open("menu")
  -- Without the module at all (its package gone) the story begins without
  -- it (menu_stage); only a module the engine refused ends the run.
  if not menu then return true end
  menu:push()
  -- A module whose data the engine refused (its file damaged) does not
  -- stay open.
  if not sfmanager:open("menu") then return false end
  -- The menu's own backdrop over the whole screen.
  local backdrop = menu:layer("background")
  if backdrop then backdrop:create(menu) end
  local made = 0
  for _, layer in ipairs(menu:map_layers("buttons.*")) do
    if layer:create(menu) then made = made + 1 end
  end
  log("menu buttons made: ", made)
  menu_movie(menu)
  menu:call("opened")
  -- A variable of the module, kept in the saved game.
  local visits = menu:var("visits")
  visits.value = "1"
  log("menu variable visits: ", visits.value)
  -- The sound aliases (sample_sounds) replaced the "sounds" tree, so the
  -- menu's ambient entries are set after them.
  set_module_ambient()
  sfmanager.scene = "menu"
  interface_items()
  sendEvent("menu_glow")
  return true
end

function menu__opened(menu)
  log("menu opened: ", menu.id, ", items ", menu:count())
  return true
end

-- The start button's glow: the frames 0, glow1 and glow2 of the menu's
-- group "glow" at ten frames a second, played once; its end calls
-- menu__glow_done with the animation's id and the part after its last ".".
function menu_glow()
  local menu = sfmanager:open("menu")
  if not menu then return end
  log("menu glow made: ", tostring(menu:anim_create("start.glow", "glow", "Linear.EaseNone") ~= nil))
  log("menu glow plays: ", tostring(menu:anim_play({ id = "start.glow", path = "glow",
                                                     prefix = "glow", fps = 10,
                                                     func = "glow_done" })))
end

function menu__glow_done(menu, id, tail)
  log("menu glow done: ", id, " (", tail, ")")
  return true
end

-- The engine calls this for each item made from a module layer that has a
-- text key: the key names a locale text, which the item shows, centred in
-- the font "title". A key without a locale text leaves the item as it is.
function __sys_support_texture_text(item, layer)
  local key = layer.text
  if not locales:test(key) then
    log("no locale text for the layer ", layer.id, ": ", key)
    return false
  end
  local shown = item:setText(locales:get(key), -1, "title.center")
  -- Dark ink (colours are stored at half strength), over the button's bright
  -- additive glass.
  if layer.id:find("^btn_") then
    item.red, item.green, item.blue = 0.04, 0.04, 0.07
  end
  log("layer ", layer.id, " text ", key, ": ", tostring(shown), ", ", item.text_count, " glyphs")
  return shown
end

-- An item of the menu module: "menu:" and the name, at x, y with the size
-- w by h.
function menu_item(name, x, y, w, h)
  local menu = sfmanager:open("menu")
  local item = menu and menu:create(name)
  if item then
    item.x, item.y, item.w, item.h = x, y, w, h
  end
  return item
end

-- Items of the menu: a panel with two buttons attached to it, counted; then
-- two items made each other's parent, a loop that the interface's next
-- update finds and breaks.
function interface_items()
  local panel = menu_item("sample_panel", 312, 184, 400, 300)
  local ok = menu_item("sample_ok", 340, 420, 120, 40)
  local cancel = menu_item("sample_cancel", 560, 420, 120, 40)
  local linked = panel and ok:attachSF("menu:sample_panel") and cancel:attachSF("MENU:SAMPLE_PANEL")
  log("menu items: ", sfmanager:open("menu"):count(), ", buttons on the panel: ", tostring(linked))
  expect_refusal("two interface items made each other's parent; the next update breaks the loop")
  local a = menu_item("sample_loop_a", 0, 0, 10, 10)
  local b = menu_item("sample_loop_b", 0, 0, 10, 10)
  a:attachSF("menu:sample_loop_b")
  b:attachSF("menu:sample_loop_a")
end

-- The title: a text item laid out centred in the font "title" (the text
-- style "title.center": font, alignment), sized to its text, then faded in
-- by a tween of its "alpha" from 0 to 1 over a second, whose end fires the
-- item's onAction with the field's name; the item style "title.normal"
-- colours it. The item is an item of the menu ("menu:sample_title"),
-- driven through its "Image" members.
function interface_title()
  local title = menu_item("sample_title", 212, 40, 600, 60)
  if not title then return end
  local shown = title:setText("Harbour Lights", -1, "title.center")
  log("title text: ", tostring(shown), ", ", title.text_count, " glyphs")
  title.onAction = "sample_title_tween_done"
  title.alpha = 0
  log("title fades in: ", tostring(title:setTween("alpha", "Sine.EaseOut", 1, 1)))
  -- The style "title.normal" (script/defaults/globals.vars: the table
  -- style.text.title, one column a substyle) gives the text a warm colour
  -- (stored at half strength); applied animated, the channels it changes
  -- ease there from where they were by the style's tw_green and tw_blue
  -- tweens, whose ends fire onAction too.
  log("title style: ", tostring(title:setStyle("title.normal")))
  -- Sparks fly beside the title, never over its letters: the particle
  -- effect "sparks" at two small items left and right of the words, drawn
  -- in the interface's order.
  local left = menu_item("sample_title_sparks_left", 320, 60, 16, 16)
  local right = menu_item("sample_title_sparks_right", 688, 60, 16, 16)
  log("title sparks: ", tostring(left ~= nil and right ~= nil and left:setParticle("sparks") and
                                 right:setParticle("sparks")))
  log(string.format("title colour at the start: %.3f %.3f %.3f", title.red, title.green,
                    title.blue))
end

function sample_title_tween_done(item, field)
  log("title tween done: ", tostring(field))
end

-- A button in the middle of the screen showing the splash image, whose press
-- logs; an item of the story's screen (module "hud"), made once the game
-- it keeps is back.
function interface_button()
  local button = hud_item("sample_button", 412, 334, 200, 100)
  if not button then return end
  button.onMouseDown = "sample_button_down"
  log("button image: ", tostring(button:set("splash_screen")),
      ", handler: ", tostring(button.onMouseDown == "sample_button_down"))
end

function sample_button_down(item)
  log("sample button pressed: ", item:classof())
end

-- A pane of glass left of the button, hit by its image's alpha
-- ("alpha_test"): the image "sample_glass" is opaque in the middle and
-- clear at its corners, so a click on a corner passes through and one on
-- the middle logs. A copy of it (made through the item record, without its
-- handler) stands below it.
function interface_glass()
  local glass = hud_item("sample_glass", 112, 334, 256, 128)
  if not glass then return end
  glass.alpha_test = true
  glass.onMouseDown = "sample_glass_down"
  log("glass image: ", tostring(glass:set("sample_glass")),
      ", alpha test: ", tostring(glass.alpha_test),
      ", handler: ", tostring(glass.onMouseDown == "sample_glass_down"))
  local copy = glass:clone("sample_glass_copy")
  if copy then copy.y = 500 end
  log("glass copy: ", tostring(copy ~= nil))
  label_glass_panes()
end

function sample_glass_down(item)
  log("sample glass pressed: ", item:classof())
end

-- The player's name: the story's item "hud:player_name" is bound to the
-- text input box over the scratch variable locales_temp1 and proposes the
-- user's name, which the first key typed replaces (screens.lua:
-- show_name_box); clicks still reach the interface meanwhile, and RETURN
-- applies the edit, whose onFinish logs the name the variable holds.
function player_name_entry()
  local name = locales_temp1
  name.value = ""
  unicode_edit.onFinish = "player_name_entered"
  show_name_box(name)
end

function player_name_entered()
  log("player name: ", tostring(locales_temp1.value))
end

-- The animation groups of the shared animation files ("crate." and
-- "npc2.": a group is a name up to its first dot).
function list_animation_groups()
  local groups = animations:group_count()
  log("animation groups: ", groups)
  for i = 0, groups - 1 do
    log("animation group ", i, ": ", animations:group_name(i))
  end
end

-- The game's loading events: each names a global function, which logs.
function watch_loading()
  game.onStartProgress = "sample_start_progress"
  game.onProgress = "sample_progress"
  game.onFinishProgress = "sample_finish_progress"
  game.onStartReload = "sample_start_reload"
  game.onFinishReload = "sample_finish_reload"
  game.onInitialize = "sample_initialize"
end

function sample_start_progress() log("loading starts") end
function sample_progress() log("loading ", string.format("%.2f", game.progress)) end
function sample_finish_progress() log("loading finished") end
function sample_start_reload() log("reload starts") end
function sample_finish_reload() log("reload finished") end
function sample_initialize()
  log("scene data allocated")
  -- The waypoints' objects belong to the scene "game".
  if game.scene == "game" then report_initialized_waypoints() end
end

-- The delayed call that loads the scene, then the main menu over its own
-- backdrop (screens.lua): the story waits until Start (sample_story). The
-- interface camera holds the scene still and gives the mouse to the menu.
local splash_deleted = false
function sample_load()
  -- The splash shows until the first scene's load, whose frames show its
  -- progress; the menu follows them. (A new game after a saved game that
  -- did not load finds it gone.)
  if not splash_deleted then
    splash_deleted = true
    world:deleteSystemSplash()
  end
  local loaded = game:load("game")
  log("scene loaded: ", tostring(loaded), ", state ", game:state(), ", scene ", game.scene)
  -- A scene whose data file the engine refused cannot be played; one
  -- without some of its content (a package gone) is played as it can be.
  if not loaded and game:damaged("game.ms4") then
    sample_cannot_go_on("the scene \"game\" (game.ms4) did not load")
    return
  end
  world.camera = World.Stillframe
  if not open_menu() then
    sample_cannot_go_on("the interface module \"menu\" (menu.sf) did not load")
    return
  end
  interface_title()
  menu_stage()
  restore_failed_notice()
end

-- The story, once the menu's Start has closed the menu: what the start
-- script shows in the scene.
function sample_story()
  world.camera = World.Game
  -- The fixed view and back to the game view (the camera log shows both).
  world.camera = World.Fixed
  world.camera = World.Game
  camera_shots()
  list_models()
  open_crate(world:object("crate_1"))
  place_screen()
  pause_sparks()
  main_character_and_aim()
  crate_far_slides()
  visitor_takes_control()
  automatic_camera()
  sample_sounds()
  lip_sync_tracks()
  test_rectangles()
  scene_triggers()
  rain_shower()
  -- The scene's sky turns cloudy.
  world.weather = 1
  log("weather ", tostring(world.weather))
  log("sky shown: ", tostring(world.sky), ", light mode ", tostring(world.light))
  start_quit_timer()
  start_scene_timer()
  -- The visitor greets as the story begins.
  sendEvent("visitor_greets")
end

-- Camera shots on the scene's camera: a cut to the camera waypoint "cam1"
-- (panned, twisted, held for 3 seconds) with the last frame dissolving over
-- it in half a second, whose view the game camera keeps ("!"); the crazy
-- lens; and a text without its brackets, which the shot parser refuses with
-- a marker line under the place.
function camera_shots()
  log("camera shot to cam1: ", tostring(game:camera("b0.5:2[3 !.cam1 p10,-20 t90]")))
  log("crazy lens: ", tostring(world:camera_effect("CRAZY")))
  expect_refusal("a camera shot without its brackets")
  log("camera shot without brackets: ", tostring(game:camera("cam1")))
end

-- The automatic camera of the "3d" mode: the visitor, once it has its
-- controller, becomes the main character, the mask "auto" lets the
-- waypoints' areas "2d:hall" and "2d:yard" count, and their cameras
-- ("2d>hall.fixed" in the hall; in the yard the nearer of "2d>yard_a" and
-- the line camera "2d>yard_b.line" with its partner "2d>yard_b.pair") take
-- turns as the visitor walks to the door. The waypoints are read at the
-- scene's first frame, so whether the visitor stands in a camera area is
-- asked a tenth of a second later. Each change of camera calls
-- signal_area_camera_changed; the pointer over an area of other cameras
-- calls signal_cursor_hint_enter, and leaving it signal_cursor_hint_leave.
function automatic_camera()
  local visitor = world:object("visitor")
  if not visitor or not visitor:control() then return end
  log("main character visitor: ", tostring(world:setMainCharacter("visitor")))
  world.camera_mask = "auto"
  world.camera = World.Auto
  sendEvent(100, "visitor_camera_area")
end

function visitor_camera_area()
  local visitor = world:object("visitor")
  if not visitor then return end
  log("visitor in a camera area: ", tostring(visitor:isInCameraArea()))
end

function signal_area_camera_changed()
  log("the automatic camera changed")
end

function signal_cursor_hint_enter()
  log("cursor hint shown")
end

function signal_cursor_hint_leave()
  log("cursor hint hidden")
end

-- The global timer that ends the run. A saved game does not keep global
-- timers (ending a game deletes them), so the restored game starts it again.
function start_quit_timer()
  local timer = timersAPI:getGlobal():create("sample_quit", 0.25)
  if not timer then return end
  timer:setEvent(onAction, "sample_quit_timer")
  msg("timer [", timer:id(), "] started, period ", timer.period, " s")
end

-- Whether this run's save of "slot1" went through. A save that failed (a
-- folder that cannot be written, a full disk) leaves the slot's earlier
-- file, if any, which holds another run's game: it is not restored as if
-- it were this one.
local slot1_saved = false
-- Set when the saved game did not load: the new game that starts instead
-- says so on the screen.
local restore_failed = false
-- The waypoints' objects are reported once a game: before the save, and
-- again once the restored game is back.
local waypoints_reported = false

-- Saves the running game as "slot1" (the file "save/slot1.sav" in the
-- per-user folder) and lists the saves; a later call loads "slot1" back,
-- checks the door's quest state, the menu and its variable, and lists the
-- scene's models again (delayed calls: a game is never saved or restored
-- from inside a script event). A save that fails is told on the screen,
-- and the list names the slot's file as an earlier one.
function sample_save_game()
  local menu = sfmanager:open("menu")
  log("menu before the save: items ", menu and menu:count() or 0)
  slot1_saved = game:save("slot1", locales:get("ui.sample_save_title"))
  log("saved slot1: ", tostring(slot1_saved))
  for name, entry in pairs(game:enum_saves()) do
    if name == "slot1" and not slot1_saved then
      log("save [", name, "]: ", tostring(entry.player.value), ", an earlier save of ",
          tostring(entry.date.value), " ", tostring(entry.time.value), ", not this game")
    else
      log("save [", name, "]: ", tostring(entry.player.value))
    end
  end
  if not slot1_saved then
    log("the game was not saved: there is nothing of this game to restore")
    show_notice("ui.sample_save_failed")
  end
end

-- Whether the timer's next step restores "slot1": only a save of this run.
function sample_restores()
  return slot1_saved
end

function sample_restore_game()
  if not game:restore("slot1") then
    sample_restore_failed()
    return
  end
  log("restored slot1: state ", game:state(), ", scene ", game.scene)
  waypoints_reported = false
  sample_sounds_after_restore()
  log("door after the restore: action ", quest:getAction("main", "door"))
  local menu = sfmanager:open("menu")
  log("menu after the restore: items ", menu and menu:count() or 0)
  if menu then log("menu variable visits: ", menu:var("visits").value) end
  check_scene_timer()
  list_models()
  start_quit_timer()
end

-- A saved game that did not load (a damaged file, refused before anything
-- of it was used): the game it would have replaced is ended, and a new
-- game starts from the scene's beginning, which tells the player on the
-- screen, rather than going on as if the save had come back.
function sample_restore_failed()
  log("the saved game slot1 did not load (state ", game:state(), "): a new game starts")
  restore_failed = true
  game:gameOver()
  -- Ending the game gave the globals their built-in values back.
  set_detail_ranges()
  story_starts_afresh()
  sendEvent("sample_load")
end

-- The new game after a saved game that did not load says so once, over the
-- menu it opens with, until the player's Start (or the menu's own) closes
-- it. The menu's items go with the menu, so the notice stands on it rather
-- than on the story's screen, which opens only with Start.
function restore_failed_notice()
  if not restore_failed then return end
  restore_failed = false
  local menu = sfmanager:open("menu")
  local key = "ui.sample_load_failed"
  local band = menu and screen_item(menu, "notice_band", 0, 560, 1024, 72, "sample_band")
  local words = menu and screen_item(menu, "notice", 16, 576, 992, 40, nil, locales:get(key))
  if band then band.order = 1 end
  if words then words.order = 2 end
  log("on the screen: ", locale_text(key), " (", tostring(words ~= nil), ")")
end

-- A timer of the scene's own core (saved and restored with the scene,
-- unlike the global ones): it repeats every half second while the world
-- runs, and stands while the camera is Stillframe.
local scene_ticks = 0
local scene_tick_restored = false

function start_scene_timer()
  local core = timersAPI:get()
  log("scene timers: ", tostring(core ~= nil))
  if not core then return end
  local timer = core:create("sample_scene_tick", 0.5)
  if not timer then return end
  timer.loop = true
  timer:setEvent(onAction, "sample_scene_tick")
end

function sample_scene_tick(timer)
  scene_ticks = scene_ticks + 1
  if scene_ticks == 1 then log("scene timer [", timer:id(), "] fired") end
  if scene_tick_restored then
    scene_tick_restored = false
    log("scene timer [", timer:id(), "] fired after the restore")
  end
end

-- After the restore the scene's timer is there again, as it was saved.
function check_scene_timer()
  local core = timersAPI:get()
  local timer = core and core:test("sample_scene_tick") and core:get("sample_scene_tick") or nil
  log("scene timer after the restore: ", tostring(timer ~= nil),
      ", loop ", tostring(timer ~= nil and timer.loop))
  scene_tick_restored = timer ~= nil
end

-- The scene's waypoint objects, made while the scene is initialised, are
-- there when game.onInitialize runs.
function report_initialized_waypoints()
  log("waypoint objects at initialize: crate_2 ", tostring(world:object("crate_2") ~= nil),
      ", visitor_1 ", tostring(world:object("visitor_1") ~= nil))
end

-- A shower: the sky turns to rain (the first crate takes its rain lightmap,
-- texture set 1), the scene's rain map is traced anew from above (the
-- heights of the crates' tops, written to "game.raindata" and read back),
-- the rain shows on it and goes again, and the sky's weather returns to
-- what it was.
function rain_shower()
  local before = world.weather
  world.weather = 2
  log("rain map built: ", tostring(world:build_rain()))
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

-- The module ambient sounds of the interface module "menu" in the scene
-- "game": the rain loops while the module manager's scene is "menu", and one
-- of the two birds calls at a time, half a second to a second after the
-- last one ended. What the "sounds" tree holds is read back and kept.
function set_module_ambient()
  local tree = globals:get("sounds")
  local sounds = tree:map2table()
  sounds.ambient = sounds.ambient or {}
  local root = sounds.ambient["module-ambient"] or {}
  root.game = { menu = { rain_loop = "", ["#bird1"] = "0.5;1", ["#bird2"] = "0.5;1" } }
  sounds.ambient["module-ambient"] = root
  tree:assign4table(sounds)
end

-- The scene's models, placed by its data file: the visitor is a
-- second-rank NPC, which low video details hide, and "crate_far" stands
-- right of the game camera's view, where the player slides it.
function list_models()
  local count = world:enum_obj(World.OBJ_OBJECT)
  log("scene models: ", count)
  for i = 1, count do
    log("scene model ", i, ": ", world:enum_obj_name(World.OBJ_OBJECT, i))
  end
end

-- The crate's lid starts hidden (its element is stored as "lid_hide");
-- the Object class shows it. The crate's only action is "use_box", so
-- asking for "nope" logs where it would stand instead.
function open_crate(crate)
  if not crate then return end
  crate:element_show("lid", 0)
  log("crate_1 lid visible: ", tostring(crate:element_visible("lid")))
  expect_refusal("an action the crate does not have")
  log("crate_1 action index of nope: ", crate:action_index("nope"))
  -- The lid swings open on its hinge; the animation's event "action=opened"
  -- comes back through callback_animation_enter (a crate has no controller).
  log("crate_1 lid_open: ", tostring(crate:sequence("crate.lid_open")))
  -- The visitor is a crate too: its bones come with its lid.
  local visitor = world:object("visitor")
  if visitor then
    visitor:element_show("lid", 0)
    log("visitor idle: ", tostring(visitor:sequence("npc2.idle")))
  end
end

-- The "action" events of the animations of models without a controller.
function callback_animation_enter(object, argument)
  if object == "crate_1" and argument == "opened" then log("crate_1 opened") end
end

-- The scene's screen "screen_1": a sprite of the sprite data "screen"
-- (elements background, bg-sky and door). It starts hidden with its
-- background elements visible; showing it loads their textures, and its
-- door is shown through the Sprite class.
function place_screen()
  local screen = world:sprite("screen_1")
  if not screen then return end
  screen:show(0)
  screen:element_show("door", 0)
  log("screen door visible: ", tostring(screen:element_visible("door")))
end

-- Every crate brings the sparks of its model data at its hinge: the
-- Particle class pauses the first crate's and lets it play again, then
-- lists it as hidden behind the screen sprite, so it is not drawn while
-- that sprite is the scene's screen.
function pause_sparks()
  local count = world:enum_obj(World.OBJ_PARTICLE)
  if count < 1 then return end
  local name = world:enum_obj_name(World.OBJ_PARTICLE, 1)
  local sparks = world:particle(name)
  if not sparks then return end
  sparks.pause = true
  local paused = sparks.pause
  sparks.pause = false
  log(name, " paused: ", tostring(paused), ", then paused: ", tostring(sparks.pause))
  log(name, " hidden behind screen_1: ", tostring(sparks:hide_sprite("screen_1")))
end

-- The visitor becomes the main character (a crate has no controller, so
-- the input cannot take it), and the dynamic waypoint "near_crate" is
-- aligned from it to crate_1.
function main_character_and_aim()
  expect_refusal("a main character without a controller")
  log("main character: ", tostring(world:setMainCharacter("visitor")))
  log("near_crate aligned: ", tostring(world:alignAim("near_crate", "crate_1")),
      ", found ", world:enum_obj_find(World.OBJ_WAYPOINT, "near_crate"))
  log("crate_1 to camera: ", string.format("%.2f", world:distance2object("crate_1", "%camera%")))
  -- The aim point follows the pointer's ray onto a cell of the yard's path
  -- grid ("grid_game").
  log("aim caught: ", tostring(world:catchAim("aim_point")),
      ", to crate_1 ", string.format("%.2f", world:distance2object("aim_point", "crate_1")))
end

-- crate_far takes a position controller and becomes the main character:
-- the held move keys slide it within its limits. Its "Controller" has no
-- state to report and no speed table to set.
function crate_far_slides()
  local far = world:object("crate_far")
  if not far then
    log("crate_far is not in the scene")
    return
  end
  log("crate_far control: ", tostring(far:add_control("position")))
  expect_refusal("a position controller takes no target")
  log("main character crate_far: ", tostring(world:setMainCharacter("crate_far")))
  local control = far:control()
  expect_refusal("a position controller has no state to report")
  log("crate_far state: [", control:getState("walk"), "]")
  expect_refusal("a position controller has no speed table")
  log("crate_far speed set: ", tostring(control:setCharacterSpeed(0, 2.5)))
end

-- The visitor becomes a character: the Object class gives it the
-- controller, which binds the visitor's own animation-control rules
-- ("crate.visitor": idle standing and turning, the walk walking). Its
-- forward walking speed is set through the Controller class, and a delayed
-- call sends it walking.
function visitor_takes_control()
  local visitor = world:object("visitor")
  if not visitor then return end
  log("visitor control: ", tostring(visitor:add_control("Character")))
  local control = visitor:control()
  if not control then return end
  log("visitor speed set: ", tostring(control:setCharacterSpeed(0, 2)))
  sendEvent("visitor_walks")
end

-- The visitor walks to the waypoint "door" over the yard's path grid,
-- carried by its walk's root motion. A command clears the controller's
-- handlers, so the arrival handler is set after it.
function visitor_walks()
  local visitor = world:object("visitor")
  local control = visitor and visitor:control()
  if not control then return end
  log("visitor goes to the door: ", tostring(control:go2waypoint("door")))
  control:setEvent("onMoveDone", "visitor_arrived")
end

-- Sounds. Names are aliases: a file of the channel's folder, or a script
-- variable "sounds.alias.alias_<scene>.ogg.<name>" (else the shared one,
-- "alias_shared") giving the file; a file name ending in "##" picks one of
-- the files beginning with the rest at random (the visitor's footsteps,
-- "fs_default(male)l_##", find "fs_default(male)l_1" or "_2"). The click
-- plays once as a global one-shot named automatically ("AUTO-effect-..."),
-- the yard's wind loops as a scene sound of the ambient loop channel and
-- the music theme plays as a global sound, each started by its volume
-- envelope (a looping sound without a running envelope stops at its next
-- update), the music fading in over 2 s.
function sample_sounds()
  sample_sound_aliases()
  local click = soundManager:gPlay(SoundManager.Effect, nil, "ui_click")
  log("click: ", click and click:name() or "none")
  local wind = soundManager:create(SoundManager.AmbientLoop, "wind", "yard_wind")
  if wind then
    wind.blend:start(0, 1)
    wind.blend:run()
    log("wind: ", wind:name(), " in the scene: ", tostring(soundManager:test(SoundManager.AmbientLoop, "wind")))
  end
  start_music()
  soundManager:set_volume(SoundManager.Music, 80)
  log("music volume ", string.format("%.0f", soundManager:get_volume(SoundManager.Music)))
end

-- The aliases live in variables the script made, which a saved game does
-- not hold (it keeps the changed cells of the built-in variables only).
function sample_sound_aliases()
  globals:get("sounds"):assign4table({ alias = {
    alias_shared = { ogg = { ui_click = "click", theme = "theme",
                             ["visitor\\npc2_hello"] = "npc2_hello" } },
    alias_game = { ogg = { yard_wind = "wind_loop" } },
    alias_effects = { ogg = { effects_wind = "wind_loop", effects_rain = "rain_heavy" } },
  } })
end

-- The music is a global sound: it belongs to no scene and no saved game.
function start_music()
  local music = soundManager:gCreate(SoundManager.Music, "music", "theme")
  if music then
    music.blend:start(0, 2)
    music.blend:run()
    log("music: ", music:name(), ", ", string.format("%.1f", music:duration()), " s")
  end
end

-- A continue sounds as its save did: the scene's own sounds (the wind) come
-- back with the saved game; the aliases, the menu's ambient sounds (rain
-- and birds, chosen by variables the script made) and the music, which no
-- saved game holds, are set and started again.
function sample_sounds_after_restore()
  sample_sound_aliases()
  set_module_ambient()
  start_music()
end

-- Quests (the package source/.quest/main.txt, ".text\quests\main.quest"):
-- "begin" builds the quest "main" merged with the quest "shared"; the
-- action "open" of the object "menu" tests its case's rule lines
-- [is_closed and is_ready] or [is_forced] at once (is_ready fails, so
-- is_forced is tested next) and pushes the case's command "opened"; the
-- event "start" pushes its three "say" calls and "open_door" on top of it.
-- Nothing runs until the budget allows: "request" 5 lets the main loop's
-- drain run the five commands, "say" one, two, three, "open_door", then
-- "opened", each the script function "quest_" + its name. With "debug" on, the quest log traces the
-- event, the action, every rule test and every call.
function sample_quests()
  -- The runtime's trace lines (the quest_log switch is on by default).
  quest.debug = true
  log("quest begin main: ", tostring(quest:begin("main")), ", name ", quest.name)
  log("quest action open on menu: ", tostring(quest:action("menu", "open")))
  log("quest event start: ", tostring(quest:event("start")), ", stack top ", quest.top)
  quest.request = 5
end

function quest_say()
  log("quest say ", quest.arg1, " (event of ", quest.object == "" and "no object" or quest.object, ")")
end
function quest_is_closed()
  log("quest test is_closed for ", quest.object)
  return true
end
function quest_is_ready()
  log("quest test is_ready for ", quest.object)
  return false
end
function quest_is_forced()
  log("quest test is_forced for ", quest.object)
  return true
end
-- The door's quest state: with action 0 the screen action "spr:door" of
-- the screen "screen_1" counts (a new state has -1, which no pointer hits).
function quest_open_door()
  quest:setAction("main", "door", 0)
  log("quest command open_door: action ", quest:getAction("main", "door"))
  sendEvent("door_pointer")
end
function quest_opened()
  log("quest command opened for ", quest.object, ", request left ", quest.request)
end

-- The lip-sync tracks the engine knows (the ".lip" files, counted from 1).
function lip_sync_tracks()
  log("morph tracks: ", morphs:count(), ", first ", morphs:name(1))
end

-- When the greeting dialog ends the visitor says "npc2_bye": the voice of
-- that name plays on the scene's voice channel while the track of that
-- name moves the visitor's face; the answer is the track's length in
-- seconds. The greeting itself, "npc2_hello", is the dialog's voice line
-- alone, so that it plays once. The crate model the visitor borrows has a
-- head (see source/.model/crate.txt). Its words show as a subtitle while
-- the voice lasts.
function visitor_says_bye()
  local visitor = world:object("visitor")
  if not visitor then return end
  local length = visitor:voice("npc2_bye")
  log("visitor says npc2_bye: ", string.format("%.2f", length))
  if length > 0 then
    show_subtitle("npc2_bye")
    sendEvent(math.floor(length * 1000 + 0.5), "visitor_bye_said")
  end
end

function visitor_bye_said() hide_subtitle("npc2_bye") end

local visitor_done = false
local dialog_done = false
local door_done = false

-- The pointer on the door: in the sprite camera mode the scene camera asks
-- every frame for the screen action under the pointer (the screen
-- "screen_1" of the scene's screen actions, whose sprite shows the door);
-- once the door's quest state counts, its layer "spr:door" is hovered and
-- the World's onActionLayerOver names it.
function door_pointer()
  world:setEvent(onActionLayerOver, "door_layer_over")
  actions.screen = "screen_1"
  log("actions screen: ", actions.screen)
  world.camera = World.Sprite
  -- The camera shows no scene meanwhile: the door is a picture.
  show_door_picture()
  -- With a window the pointer takes the system cursor's place every frame,
  -- within the pointer's box: the box is held to the door's corner (300,
  -- 240), the grid cell (75, 60), until the door answers.
  input.cursor:setLimit(300, 240, 304, 244)
  input.cursor:set(300, 240)
end


function door_layer_over()
  log("action layer over: ", world:getActionLayer())
  log("actions test: ", actions:test())
  door_done = true
  input.cursor:resetLimit()
end

-- The handler gets the walker's name.
function visitor_arrived(name)
  visitor_done = true
  log(name, " arrived")
end

-- The menu's movie calls the game: "game" in the movie runs this at once
-- with four texts (a number in the movie arrives as ""). Its first frame
-- says "movie_started".
function quest_flash_cmd(command, first, second, third)
  log("quest_flash_cmd(", command, ", ", first, ", ", second, ", ", third, ")")
end

-- The dialog "intro" (source/.dialog/intro.txt): its label "start" cuts to
-- the camera waypoint "cam1", plays the voice line "visitor\npc2_hello" and
-- calls dlg_hello; its closing phrase "#end" calls dlg_bye (then the label
-- "idle" plays in a dialog of its own, see dlg_restored). Each of the six
-- events names a handler that logs; onFinished deletes the dialog, which
-- gives the game view back.
function visitor_greets()
  log("dialog files: ", dlg:count(), ", first ", dlg:name(1), ", labels of intro: ",
      dlg:label_count("intro"), ", phrases of intro.start: ", dlg:phrase_count("intro.start"))
  local dialog = dlg:createMain("intro.start")
  if not dialog then
    dialog_done = true
    return
  end
  dialog.onStarted = "dialog_started"
  dialog.onFinished = "dialog_finished"
  dialog.onPhraseStarted = "dialog_phrase_started"
  dialog.onPhraseFinished = "dialog_phrase_finished"
  dialog.onSubtitleStarted = "dialog_subtitle_started"
  dialog.onSubtitleFinished = "dialog_subtitle_finished"
  log("dialog ", dialog:classof(), " plays: ", tostring(dialog:play(1)))
  -- The second dialog waits in its first phrase while the game is saved
  -- and goes on after the restore.
  local waiting = dlg:create("intro.idle")
  if waiting then
    waiting.onPhraseStarted = "dialog_phrase_started"
    log("dialog intro.idle plays: ", tostring(waiting:play(1)))
  end
end

function dialog_started(name) log("dialog [", name, "] started") end
-- A dialog's events are queued and handled once the frame's steps are done:
-- a frame long enough for two steps may have run the dialog on to its
-- closing phrase and its end (phrase -2) by the time this one runs, so the
-- phrases are counted here rather than read from the dialog.
local phrases_started = {}
function dialog_phrase_started(name)
  phrases_started[name] = (phrases_started[name] or 0) + 1
  log("dialog [", name, "] phrase ", phrases_started[name], " started")
end
function dialog_phrase_finished(name) log("dialog [", name, "] phrase finished") end
-- A voice's words show from its start to its end (screens.lua).
function dialog_subtitle_started(name, folder, voice)
  log("dialog [", name, "] subtitle ", folder, "\\", voice)
  show_subtitle(voice)
end
function dialog_subtitle_finished(name, folder, voice)
  log("dialog [", name, "] subtitle ", folder, "\\", voice, " done")
  hide_subtitle(voice)
end
-- The greeting's end begins the quest "main" and fires its event, whose
-- commands open the door (see quest_open_door).
function dialog_finished(name)
  log("dialog [", name, "] finished; deleted: ", tostring(dlg:delete(name)),
      ", still there: ", tostring(dlg:test(name)))
  dialog_done = true
  sample_quests()
end

-- Dialog script commands: "dlg_" and the command's word, with the dialog's
-- name, its file and the command's argument ("nul" without one).
function dlg_hello(dialog, file, argument)
  log("dlg_hello(", dialog, ", ", file, ", ", argument, ")")
end
function dlg_bye(dialog, file, argument)
  log("dlg_bye(", dialog, ", ", file, ", ", argument, ")")
  visitor_says_bye()
end
function dlg_restored(dialog, file, argument)
  log("dlg_restored(", dialog, ", ", file, ", ", argument, "): dialogs in the scene ",
      dlg:obj_count(), ", first ", dlg:obj_name(1))
end

-- The scene's triggers: none is ever made (the registry stays empty), so
-- the lookup finds nothing and enabling one is refused in the script log.
function scene_triggers()
  trigger.onEnter = "sample_trigger_entered"
  expect_refusal("a trigger that was never made")
  log("trigger door_zone: ", tostring(trigger:test("door_zone")), ", enabled ",
      tostring(trigger:enable("door_zone", true)), ", class ", trigger:classof())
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

-- The forward key (W): its press and its release each name a handler. While
-- the camera shot of the scene's start holds the player's view the game
-- takes no key presses, so a press then is refused and only its release
-- runs its handler.
function sample_forward_pressed()
  log("forward key pressed")
end

function sample_forward_released()
  log("forward key released")
end

-- The objects the scene's waypoints ("game.txt") made as it was initialised:
-- a crate by a model pose and an NPC of the group "crowd".
function report_waypoints()
  if waypoints_reported or game.scene ~= "game" then return end
  waypoints_reported = true
  log("waypoint objects: crate_2 ", tostring(world:object("crate_2") ~= nil),
      ", visitor_1 ", tostring(world:object("visitor_1") ~= nil))
end

-- A second and a half of frames is drawn before the timer's handler acts
-- (crate_1's lid is open by then), and longer while the visitor is still
-- walking or greeting (six seconds at most): the first time it saves the game and
-- loads it back (which starts the timer again), the second time it ends
-- the program.
local quit_waits = 0
local saved = false
local restored = false
local interface_wait = false
local play_periods = -1
local effects_periods = -1
local closing_periods = -1
-- On a display a person plays: the story waits for the player where it asks
-- for the player (the name, until RETURN applies it or Esc cancels it; the
-- play stretch, until Esc ends it), each wait at most this many periods of
-- the timer (30 s), so that an unattended run still ends by itself. A
-- headless run keeps its scripted timing: one period for the name, two
-- seconds of play.
local player_wait_periods = 120
local name_waits = 0
local play_over = false

function sample_quit_timer(timer)
  -- (The visitor's farewell, its voice "visitor.morph", is heard out too:
  -- a save would cut it and the restored game say it again from its start.)
  local speaking = soundManager:test(SoundManager.Voice, "visitor.morph")
  if quit_waits < 6 or
      (not (visitor_done and dialog_done and door_done and not speaking) and quit_waits < 32) then
    quit_waits = quit_waits + 1
    timer:set(0.25)
    return
  end
  report_waypoints()
  if not saved then
    saved = true
    sendEvent("sample_save_game")
    timer:set(0.25)
    return
  end
  if not restored then
    restored = true
    -- The restore ends the game this timer belongs to; the restored game
    -- starts the timer again. Without a save of this run the story goes on.
    if sample_restores() then
      sendEvent("sample_restore_game")
      return
    end
    log("no restore: slot1 holds no save of this game")
    timer:set(0.25)
    return
  end
  -- The interface camera to end with: the world holds still, the scene
  -- stays as last drawn, and the interface answers the mouse for one more
  -- period, so the button can be pressed.
  if not interface_wait then
    interface_wait = true
    world.camera = World.Stillframe
    -- The story's screen shows again (and so do its items).
    open_hud()
    interface_button()
    interface_glass()
    player_name_entry()
    log("the interface takes the mouse")
    if world.is_on_display then
      log("the interface waits for the player's name: RETURN applies it")
    end
    timer:set(0.25)
    return
  end
  if play_periods < 0 and world.is_on_display and unicode_edit.enabled and
      name_waits < player_wait_periods then
    name_waits = name_waits + 1
    timer:set(0.25)
    return
  end
  -- Back to the game camera after the screens: the scene shows again, and
  -- for a stretch of play the player's move keys drive crate_far.
  if play_periods < 0 then
    play_periods = 7  -- eight periods of the timer, two seconds
    if world.is_on_display then play_periods = player_wait_periods - 1 end
    start_play()
    timer:set(0.25)
    return
  end
  if play_periods > 0 and not play_over then
    play_periods = play_periods - 1
    timer:set(0.25)
    return
  end
  if effects_periods < 0 then
    log("the play ends")
    unframe_the_play()
    hide_prompt()
    -- The effects stretch: the scene "effects" for four seconds.
    effects_periods = 15
    sendEvent("sample_effects")
    timer:set(0.25)
    return
  end
  if effects_periods > 0 then
    effects_periods = effects_periods - 1
    -- The rain begins halfway through, over the scene drawn dry until then.
    if effects_periods == 7 then log("effects rain shown: ", tostring(world:rain(true))) end
    timer:set(0.25)
    return
  end
  -- The closing card, a fade of its words, and the end.
  if closing_periods < 0 then
    log("the effects end")
    closing_periods = 6
    show_closing_card()
    timer:set(0.25)
    return
  end
  if closing_periods > 0 then
    closing_periods = closing_periods - 1
    if closing_periods == 2 then fade_closing_card() end
    timer:set(0.25)
    return
  end
  log("timer [", timer:id(), "] fired: quitting")
  world:quitGame()
end

function effects_camera()
  log("effects camera: ", tostring(game:camera("[10 !.cam_effects]")))
end

-- The effects stretch (a delayed call: a scene is never loaded from inside
-- a script event): the scene "effects" (source/.scene/effects.txt) under
-- the game camera, in clear weather by day, with the splash image in a
-- corner of the menu drawn in sepia; halfway through, the rain begins. On a device with shaders at the sample's
-- effects profile (sample/profiles/effects) the frames show the lamp's
-- light on the near crate, the near crate mirrored in the pond, the 3D sky's layers and fog, the
-- rain's drops and ripples, bloom and depth of field.
function sample_effects()
  log("effects scene loaded: ", tostring(game:load("effects")), ", scene ", game.scene)
  world.camera = World.Game
  world.weather = 0
  -- The scene's waypoints are read at its first frame: the cut to its
  -- camera "cam_effects" (1.7 high, 1.5 in front of the pond, looking down
  -- minus z and 15 degrees down), held to the end, waits a tenth of a second.
  sendEvent(100, "effects_camera")
  -- The load deleted every interface item; the menu makes a new one, the
  -- splash image drawn in sepia in the frame's top left corner.
  local picture = hud_item("sample_sepia", 32, 32, 200, 100)
  log("sepia picture: ", tostring(picture ~= nil and picture:set("splash_screen")),
      ", effect: ", tostring(picture ~= nil and picture:setEffect("sepia")))
  -- The effect's power (the item's field "ppower") is 1 from the first
  -- frame on: a tween would start from 0 and show the picture's own colours
  -- in the frame before it first moves.
  if picture then picture.power = 1 end
  effects_sounds()
end

-- The effects scene's sounds, all here: the load released the yard's, so
-- the scene's own wind loops from its start and the rain's loop fades in
-- when the rain begins, two seconds in (a delayed call: an envelope whose
-- start lies ahead would wait that long again once its sound plays), both
-- scene sounds of the ambient loop channel through the scene's aliases,
-- started by their envelopes. The lamp's hum needs no call: it is the start
-- sound of the particle at the lamp (source/.particles/lamp_hum.txt), a 3D
-- sound heard from the lamp's side, right of the camera.
function effects_sounds()
  local wind = effects_fade_in(soundManager:create(SoundManager.AmbientLoop, "wind", "effects_wind"))
  local rain = soundManager:create(SoundManager.AmbientLoop, "rain", "effects_rain")
  log("effects sounds: wind ", tostring(wind ~= nil), ", rain ", tostring(rain ~= nil))
  sendEvent(2000, "effects_rain_sound")
end

function effects_rain_sound()
  effects_fade_in(soundManager:get(SoundManager.AmbientLoop, "rain"))
end

-- Starts a scene sound through its envelope, fading in over half a second.
function effects_fade_in(sound)
  if sound then
    sound.blend:start(0, 0.5)
    sound.blend:run()
  end
  return sound
end

-- The stretch of play: the game camera ("Game": the mouse and the move
-- keys are the player's, not the pointer's) with crate_far, whose position controller came back with
-- the restored game, as the main character. Held, W slides it up, S down,
-- A left and D right, within its limits; two seconds later the run ends.
function start_play()
  -- A name still being typed is taken as it stands, so that the keys are
  -- the game's again.
  if unicode_edit.enabled then unicode_edit:apply() end
  hide_name_box()
  hide_door_picture()
  hide_interface_pieces()
  world.camera = World.Game
  -- Becoming the main character asks the controller to stay where it is,
  -- which a position controller, having no targets, refuses.
  expect_refusal("a position controller takes no target")
  log("main character crate_far again: ", tostring(world:setMainCharacter("crate_far")))
  log("the player's move keys drive crate_far")
  frame_the_play()
  show_prompt("prompt.play")
  if world.is_on_display then
    input.button.onOpenMainMenu = "sample_play_over"
    log("the play waits for the player: Esc ends it")
  end
end

-- Esc (the main menu's key) during the play on a display.
function sample_play_over()
  if play_over then return end
  play_over = true
  log("the player ended the play")
end

-- Sent by the engine while it releases everything.
function system_application_finished()
  log("system_application_finished")
end

-- The intro movie: the menu's layer "movie" (its image ":intro", the movie
-- intro.flash) made into the item menu:movie. The movie plays from the
-- item's first drawing: its first advance fires onPlay, and the stop on its
-- last frame fires onStop.
function menu_movie(menu)
  local layer = menu:layer("movie")
  local item = layer and layer:create(menu)
  if not item then return end
  item:setEvent(onPlay, "intro_movie_play")
  item:setEvent(onStop, "intro_movie_stop")
end

function intro_movie_play(item)
  log("intro onPlay")
end

function intro_movie_stop(item)
  log("intro onStop")
  menu_movie_ended()
end

-- A new game after a saved game that did not load tells its story again
-- from the menu on, one screen at a time, as the first one did: every step
-- of the story waits again. The save and the restore are not tried again.
function story_starts_afresh()
  quit_waits, interface_wait, name_waits, play_over = 0, false, 0, false
  play_periods, effects_periods, closing_periods = -1, -1, -1
  visitor_done, dialog_done, door_done = false, false, false
  phrases_started = {}
  scene_ticks, scene_tick_restored = 0, false
  waypoints_reported = false
end
