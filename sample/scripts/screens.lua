-- The sample game's screens (main.lua tells the story): the main menu
-- with its buttons, the options screen, and what the story puts on the
-- screen once it has begun (module "hud"): the subtitles of the voiced
-- phrases, what the player is asked to do, the name box and its label, the
-- picture of the door while the camera shows no scene, and the closing
-- card. Texts come from the locales; items are placed in the interface's
-- 1024 x 768 screen.

-- The locale's text of `key`, as a string.
function locale_text(key)
  return tostring(locales:get(key).value)
end

-- ---- The main menu -----------------------------------------------------------

-- The menu waits for its buttons: "Start" begins the story, "Options"
-- opens the options screen, "Quit" (or Esc) ends the game. Headless, no one
-- clicks: Start presses itself after a few seconds; in a window it does so
-- after half a minute, so that an unattended run still ends by itself.
local menu_started = false
local menu_in_options = false
local menu_extra_waits = 0
local menu_auto_start = 2
local menu_display_start = 30

-- Called once the scene is loaded and the menu opened (sample_load in
-- main.lua): the buttons take their clicks and Esc its handler; each
-- button's label (made from its layer, in dark ink) stands on a light plate
-- of the button's size, which takes the clicks too. Without the menu
-- module the story begins at once.
local menu_buttons = { btn_start = 160, btn_options = 240, btn_quit = 320 }
function menu_stage()
  -- A new game after one that ended (a saved game that did not load)
  -- shows the menu afresh.
  menu_started, menu_in_options, menu_extra_waits = false, false, 0
  local menu = sfmanager:open("menu")
  if not menu then
    log("no menu: the story begins")
    menu_start()
    return
  end
  for name, y in pairs(menu_buttons) do
    local plate = screen_item(menu, name .. "_plate", 40, y, 320, 64, "sample_button")
    if plate then
      plate.order = 2
      plate.onMouseDown = "menu_button_down"
    end
    -- The label, as tall as its words, stands in the middle of its plate.
    local button = menu:get(name)
    if button then
      button.onMouseDown = "menu_button_down"
      button.y = y + (64 - button.h) / 2
    end
  end
  input.button.onOpenMainMenu = "menu_escape"
  local wait = menu_auto_start
  if world.is_on_display then
    log("the menu waits for the player: Start, Options or Quit")
    wait = menu_display_start
  end
  local timer = timersAPI:getGlobal():create("menu_start", wait)
  if timer then timer:setEvent(onAction, "menu_start_by_itself") end
end

-- A click on one of the menu's buttons; the item's id is its name in the
-- module ("menu:btn_start").
function menu_button_down(item)
  local id = item.id
  if menu_started or menu_in_options then return end
  if id:find("btn_start") then
    menu_start()
  elseif id:find("btn_options") then
    options_open()
  elseif id:find("btn_quit") then
    menu_quit("Quit")
  end
end

function menu_escape()
  if menu_started then return end
  if menu_in_options then
    options_close(false)
    return
  end
  menu_quit("Esc")
end

function menu_quit(how)
  log("menu: ", how, " ends the game")
  world:quitGame()
end

-- Headless, Start waits for the intro movie to end too (a few seconds at
-- most), so that every run shows the whole menu.
local menu_movie_done = false
function menu_movie_ended() menu_movie_done = true end

function menu_start_by_itself(timer)
  if menu_started or menu_in_options then return end
  if not menu_movie_done and menu_extra_waits < 16 and timer then
    menu_extra_waits = menu_extra_waits + 1
    timer:set(0.25)
    return
  end
  log("menu: Start presses itself")
  menu_start()
end

-- Start: the menu closes and the story begins (sample_story, main.lua).
function menu_start()
  if menu_started then return end
  menu_started = true
  log("menu: Start begins the story")
  local menu = sfmanager:open("menu")
  if menu then menu:pop() end
  open_hud()
  sample_story()
end

function menu_has_started() return menu_started end

-- ---- The options screen --------------------------------------------------------

-- Each row shows an option of the pending copy of "GameSetup" and a click
-- moves it to its next value; "Back" applies them (which writes
-- "setup.ini") and returns to the menu; Esc returns without them.
local option_rows = {
  { id = "details", key = "options.details" },
  { id = "shadows", key = "options.shadows" },
  { id = "music", key = "options.music" },
  { id = "voice", key = "options.voice" },
  { id = "subtitles", key = "options.subtitles" },
}
local music_channel, voice_channel = 5, 2

local function option_value(id)
  if id == "details" then return locale_text("options.details_" .. setup:GDetails()) end
  if id == "shadows" then return locale_text("options.shadows_" .. setup:GShadows()) end
  if id == "music" then return string.format("%.0f%%", setup:volume(music_channel)) end
  if id == "voice" then return string.format("%.0f%%", setup:volume(voice_channel)) end
  if id == "subtitles" then return locale_text(setup:subtitles() and "options.on" or "options.off") end
  return ""
end

-- The next volume of 0, 25, 50, 75 and 100 percent after `now`.
local function next_volume(now)
  local step = math.floor(now / 25 + 0.5) + 1
  if step > 4 then step = 0 end
  return step * 25
end

local function option_next(id)
  if id == "details" then
    local most = setup:maxGDetails() + 1
    local next = setup:GDetails() + 1
    if next > most then next = 1 end
    return setup:setGDetails(next)
  elseif id == "shadows" then
    return setup:setGShadows((setup:GShadows() + 1) % 3)
  elseif id == "music" then
    return setup:setVolume(music_channel, next_volume(setup:volume(music_channel)))
  elseif id == "voice" then
    return setup:setVolume(voice_channel, next_volume(setup:volume(voice_channel)))
  elseif id == "subtitles" then
    return setup:setSubtitles(not setup:subtitles())
  end
  return false
end

-- An item of the module `module`: its name, place and size, its image and
-- its text (light or in dark ink), centred in the title's font.
function screen_item(module, name, x, y, w, h, image, text, dark)
  local item = module and module:create(name)
  if not item then return nil end
  item.x, item.y, item.w, item.h = x, y, w, h
  if image then item:set(image) end
  if text then screen_text(item, text, dark) end
  return item
end

-- One line, however long (the item takes the width of its words, keeping
-- its centre), in light ink or dark.
function screen_text(item, text, dark)
  item.auto = true
  item:setText(text, -1, "title.center")
  local ink = dark and 0.06 or 1
  item.red, item.green, item.blue = ink, ink, ink
end

local function option_row_text(row)
  return locale_text(row.key) .. ": " .. option_value(row.id)
end

-- The options screen lies over the menu: its module draws above the menu's
-- (the module's order is added to its items'), its panel is opaque and
-- covers the menu's buttons, their glow and the intro movie, and its words
-- stand above the panel (the rows in dark ink on their light plates, the
-- heading in light ink on the panel).
local options_order = 100
local options_opened = {}

-- A button of the options screen: its words in dark ink (an item as wide
-- as they are, centred) over a light plate of the button's size; both
-- take the click.
function options_button(options, name, x, y, w, text, handler)
  local plate = screen_item(options, name .. "_plate", x, y, w, 52, "sample_button")
  local words = screen_item(options, name, x, y + 10, w, 40, nil, text, true)
  for order, item in ipairs({ plate, words }) do
    item.order = order + 1
    item.onMouseDown = handler
  end
end

function options_open()
  local options = sfmanager:open("options")
  if not options then return end
  menu_in_options = true
  setup:init()
  options.order = options_order
  options:push()
  local panel = options:layer("panel")
  if panel then panel:create(options) end
  local title = screen_item(options, "title", 312, 136, 400, 40, nil, locales:get("options.title"))
  if title then title.order = 2 end
  for i, row in ipairs(option_rows) do
    options_button(options, row.id, 262, 140 + 70 * i, 500, option_row_text(row), "options_row_down")
  end
  options_button(options, "back", 412, 600, 200, locales:get("options.back"), "options_back_down")
  options_opened = { details = setup:GDetails(), shadows = setup:GShadows() }
  log("options opened: details ", setup:GDetails(), ", shadows ", setup:GShadows(),
      ", music ", string.format("%.0f", setup:volume(music_channel)),
      ", voice ", string.format("%.0f", setup:volume(voice_channel)),
      ", subtitles ", tostring(setup:subtitles()))
end

-- The rows show the pending options again (after a click, and once the
-- device has been made again for them).
local function options_refresh_rows()
  local options = sfmanager:open("options")
  if not options then return end
  for _, row in ipairs(option_rows) do
    local item = options:get(row.id)
    if item then screen_text(item, option_row_text(row), true) end
  end
end

function options_row_down(item)
  for _, row in ipairs(option_rows) do
    if item.id:find(":" .. row.id .. "$") or item.id:find(":" .. row.id .. "_plate$") then
      local changed = option_next(row.id)
      options_refresh_rows()
      log("option ", row.id, ": ", option_value(row.id), " (", tostring(changed), ")")
      return
    end
  end
end

function options_back_down(item) options_close(true) end

-- Whether the options chosen since the screen opened need a new device:
-- any other shadows, or details to or from the lowest (the fixed-function
-- pipeline); the engine then makes the device again on the next frame.
local function options_need_device()
  local before, now = options_opened.details, setup:GDetails()
  local details = before ~= now and (before == 1 or now == 1)
  return details or options_opened.shadows ~= setup:GShadows()
end

-- Back applies the options (the engine writes them to "setup.ini"), Esc
-- forgets them; either way the menu shows again. An apply answers false
-- when the options need a new device: they are applied all the same, and
-- the device made again for them calls system_after_device_recreate.
function options_close(apply)
  local options = sfmanager:open("options")
  if not options then return end
  if apply then
    local remade = options_need_device()
    local applied = setup:apply() or remade
    log("options applied: ", tostring(applied), ", details ", setup:GDetails(),
        ", subtitles ", tostring(setup:subtitles()),
        remade and ", the device is made again for them" or "")
  else
    setup:cancel()
    log("options cancelled")
  end
  options:delete()
  options:pop()
  menu_in_options = false
end

-- The engine calls this once it has made the device again (new options,
-- or a device that was lost): the textures and movies are loaded again by
-- then; the game says which options are in effect and shows them on the
-- options screen when it is open.
function system_after_device_recreate()
  log("the device was made again: details ", setup:GDetails(), ", shadows ", setup:GShadows())
  options_refresh_rows()
end

-- ---- The story's screen ---------------------------------------------------------

-- The module "hud", opened when the story begins.
function open_hud()
  local hud = sfmanager:open("hud")
  if not hud then return nil end
  hud:push()
  return hud
end

function hud_item(name, x, y, w, h)
  local hud = sfmanager:open("hud")
  local item = hud and hud:create(name)
  if item then item.x, item.y, item.w, item.h = x, y, w, h end
  return item
end

-- Words on a dark band: `band` and `words` name the two items, `y` the
-- band's top; the band spans the screen unless `x` and `w` say otherwise.
-- Bands lie over the pictures (order 1), words over the bands (order 2).
local function banded_words(band, words, y, text, x, w)
  local hud = sfmanager:open("hud")
  if not hud then return nil end
  x, w = x or 0, w or 1024
  local under = hud:get(band) or screen_item(hud, band, x, y, w, 72, "sample_band")
  if under then
    under.alpha = 1
    under.order = 1
  end
  local item = hud:get(words) or screen_item(hud, words, x + 16, y + 16, w - 32, 40)
  if item then
    item.x, item.w = x + 16, w - 32
    screen_text(item, text)
    item.alpha = 1
    item.order = 2
  end
  return item
end

local function hide_items(...)
  local hud = sfmanager:open("hud")
  if not hud then return end
  for _, name in ipairs({ ... }) do
    local item = hud:get(name)
    if item then item.alpha = 0 end
  end
end

-- A voiced phrase's words while its voice plays, in the locale's text
-- "subtitle.<voice>", unless the options turned subtitles off.
function show_subtitle(voice)
  if not setup:subtitles() then
    log("subtitle ", voice, " not shown: subtitles are off")
    return
  end
  local key = "subtitle." .. voice
  if not locales:test(key) then
    log("no subtitle text for the voice ", voice)
    return
  end
  banded_words("subtitle_band", "subtitle", 656, locales:get(key))
  log("subtitle shown: ", locale_text(key))
end

function hide_subtitle(voice)
  hide_items("subtitle_band", "subtitle")
  log("subtitle hidden: ", voice)
end

-- What the player is asked to do, at the top of the screen.
function show_prompt(key)
  banded_words("prompt_band", "prompt", 24, locales:get(key))
  log("prompt: ", locale_text(key))
end

function hide_prompt() hide_items("prompt_band", "prompt") end

-- What the player must know (a save or a load that failed), on a band of
-- its own in the middle of the screen for four seconds.
function show_notice(key)
  local shown = banded_words("notice_band", "notice", 348, locales:get(key)) ~= nil
  log("on the screen: ", locale_text(key), " (", tostring(shown), ")")
  sendEvent(4000, "hide_notice")
end

function hide_notice() hide_items("notice_band", "notice") end

-- The door the "2d" view looks at, over the whole screen under the
-- interface's other items, until the game camera is back.
function show_door_picture()
  local picture = hud_item("door_view", 0, 0, 1024, 768)
  if picture then
    picture:set("sample_door_view")
    picture.order = -10
  end
  log("door picture shown: ", tostring(picture ~= nil))
end

function hide_door_picture() hide_items("door_view") end

-- The two panes of glass say what they are on a band each, the pane
-- above its own and the copy below its own: the pane takes a click on its
-- middle (its corners are clear and let a click through), the copy none.
function label_glass_panes()
  local hud = sfmanager:open("hud")
  local glass, copy = hud and hud:get("sample_glass"), hud and hud:get("sample_glass_copy")
  -- The bands are a little wider than the panes, as wide as their words.
  local wider = 40
  if glass then
    banded_words("glass_band", "glass_label", glass.y - 72, locales:get("ui.glass_label"),
                 glass.x - wider, glass.w + 2 * wider)
  end
  if copy then
    banded_words("glass_copy_band", "glass_copy_label", copy.y + copy.h,
                 locales:get("ui.glass_copy_label"), copy.x - wider, copy.w + 2 * wider)
  end
  log("glass panes labelled: ", tostring(glass ~= nil), ", ", tostring(copy ~= nil))
end

-- The interface's own pieces the story shows while it takes the mouse (the
-- button with the splash image and the two panes of glass with their
-- labels) leave with it.
function hide_interface_pieces()
  hide_items("sample_button", "sample_glass", "sample_glass_copy", "glass_band", "glass_label",
             "glass_copy_band", "glass_copy_label")
end

-- The player's name: a label over a light field, the box's text inside it
-- in dark ink, centred. The proposed name (the user's) goes as soon as a
-- key is typed ("reset_first"); names keep to one line of at most 16
-- characters (the box stops one short of "max_length").
local name_box = { x = 440, y = 544, w = 480, h = 56 }
function show_name_box(variable)
  local hud = sfmanager:open("hud")
  if not hud then return false end
  local box = name_box
  banded_words("name_band", "name_label", box.y - 72, locales:get("ui.name_label"), box.x, box.w)
  local field = screen_item(hud, "name_field", box.x, box.y, box.w, box.h, "sample_field")
  if field then field.order = 1 end
  local name = hud_item("player_name", box.x + 16, box.y + 8, box.w - 32, 40)
  if not name then return false end
  name.order = 2
  name.auto = true
  unicode_edit.max_length = 17
  -- No width of the box's own: the item keeps the width of its words (one
  -- line, "auto"), centred on the field, where a width would stretch the
  -- item after its words were laid out and leave them at its left edge.
  -- Sixteen characters of the font fit the field.
  unicode_edit.w = -1
  unicode_edit.cx = box.x + box.w / 2
  unicode_edit.cy = box.y + box.h / 2
  local bound = unicode_edit:edit("hud:player_name", variable, true)
  -- The box shows its text in the name box's style (dark ink, centred).
  unicode_edit.style = "namebox.normal"
  local user = unicode_edit:import_user_name()
  unicode_edit.reset_first = true
  log("player name edit: ", tostring(bound), ", user name: ", tostring(user))
  show_prompt("prompt.name")
  return bound
end

function hide_name_box()
  hide_items("name_band", "name_label", "name_field", "player_name")
  hide_prompt()
end

-- The closing card: "The End" fades in over the last scene, stays, then
-- the words fade out over the dark card before the game ends.
function show_closing_card()
  local hud = sfmanager:open("hud")
  if not hud then return end
  hud:push()
  local card = screen_item(hud, "card", 0, 0, 1024, 768, "sample_card")
  local words = screen_item(hud, "card_words", 312, 360, 400, 48, nil, locales:get("card.the_end"))
  for _, item in ipairs({ card, words }) do
    item.order = 50
    item.alpha = 0
    item:setTween("alpha", "Sine.EaseOut", 1, 0.5)
  end
  log("closing card: ", locale_text("card.the_end"))
end

function fade_closing_card()
  local hud = sfmanager:open("hud")
  local words = hud and hud:get("card_words")
  if words then words:setTween("alpha", "Sine.EaseIn", 0, 0.4) end
  log("the closing card fades")
end

-- ---- The stretch of play ---------------------------------------------------------

-- The game camera of a crate driven by its position controller stands at
-- (0, -1, 6), looking down minus z: the play moves it 10 units further
-- back, above the quay below the yard's edge, where crate_far lies six
-- units in front of it (the scene's file), and drops the crazy lens, so
-- that the player sees the crate and the ground it slides over. Each move
-- key says what it does to the crate when pressed and where the crate
-- stands once it is let go.
local play_camera_distance = 10
local play_keys = {
  { key = "W", down = "onBtnFwDown", up = "onBtnFwUp", way = "away from the camera" },
  { key = "S", down = "onBtnBkDown", up = "onBtnBkUp", way = "towards the camera" },
  { key = "A", down = "onBtnStepLeftDown", up = "onBtnStepLeftUp", way = "left" },
  { key = "D", down = "onBtnStepRightDown", up = "onBtnStepRightUp", way = "right" },
}

function frame_the_play()
  world:camera_effect("none")
  world:set_fps_offset(play_camera_distance)
  for _, k in ipairs(play_keys) do
    input.button[k.down] = "play_key_down_" .. k.key
    input.button[k.up] = "play_key_up_" .. k.key
  end
  log("the play's camera stands above the quay, crate_far in front of it")
end

-- After the play the game camera stands at its own place again: the effects
-- scene's depth of field focuses at the camera, and a camera still held
-- back by the play's distance would put the focus plane behind the near
-- crate.
function unframe_the_play()
  world:set_fps_offset(0)
end

local function play_key(k, down)
  if down then
    log("play: ", k.key, " slides crate_far ", k.way)
  else
    log("play: ", k.key, " let go, crate_far ",
        string.format("%.2f", world:distance2object("crate_far", "%camera%")), " from the camera")
  end
end

for _, k in ipairs(play_keys) do
  _G["play_key_down_" .. k.key] = function()
    -- The forward key keeps its own handler's line too.
    if k.key == "W" then sample_forward_pressed() end
    play_key(k, true)
  end
  _G["play_key_up_" .. k.key] = function()
    if k.key == "W" then sample_forward_released() end
    play_key(k, false)
  end
end
