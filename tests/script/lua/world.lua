-- The World and Time classes without a scene, as the scripts see them.

function test_event_globals_hold_their_numbers()
  local expected = {onMouseOver = 0, onMouseOut = 1, onMouse1Up = 7, onAction = 8,
                    onActionLayerOut = 12, onPlay = 15, onRelease = 17,
                    onScrollXLimitEnter = 22, onScrollYLimitLeave = 25}
  for name, value in pairs(expected) do check_eq(_G[name], value, name) end
end

function test_the_world_answers_classof_and_quits_the_game()
  check_eq(world:classof(), "World")
  world:quitGame()
  check_logged("Called exit from script")
end

function test_constants_hold_their_values()
  local expected = {Morning = 0, Day = 1, Evening = 2, Night = 3,
                    Clear = 0, Clouds = 1, Rain = 2, Fog = 3,
                    Observer = 0, Game = 1, Dialog = 2, DialogCursor = 3, Fixed = 4, Movie = 5,
                    Stillframe = 6, Editor = 7, Sprite = 9, Auto = 10,
                    OBJ_PARTICLE = 0, OBJ_OBJECT = 1, OBJ_LIGHT = 9, OBJ_SPRITE = 11,
                    OBJ_WAYPOINT = 15}
  for name, value in pairs(expected) do check_eq(World[name], value, name) end
end

function test_without_a_scene_the_sky_answers_its_defaults()
  check_eq(world.light, World.Day, "light")
  check_eq(world.weather, World.Clear, "weather")
  check_eq(world.sky, false, "sky")
  world.sky = true
  check_eq(world.sky, false, "sky after setting it")
end

function test_scene_setters_refuse_without_a_scene()
  world.light = World.Night
  check_logged("Can't set sky light mode: load scene first")
  check_eq(world.light, World.Day, "light")
  world.weather = World.Fog
  check_logged("Can't set sky weather: load scene first")
  check_eq(world.weather, World.Clear, "weather")
end

function test_members_that_need_a_scene_log_and_fail()
  local cases = {
    {function() return world:rain(true) end, false, "Can't change rain visibility: load scene first"},
    {function() return world:build_rain() end, false, "Can't generate rain map: load scene first"},
    {function() return world:catchAim("a") end, false,
     "Can't update current scene aim point: load scene first"},
    {function() return world:alignAim("a", "b") end, false,
     "Can't align current scene aim point: load scene first"},
    {function() return world:alignAim("a", "b", "c") end, false,
     "Can't move current scene aim point: load scene first"},
    {function() return world:setLightSet("ls", World.Day) end, false,
     "Can't set scene lightset: Create scene first"},
    {function() return world:setTriggerLightSet("area", "ls", World.Night) end, false,
     "Can't set scene lightset: Create scene first"},
    {function() return world:setCameraPose("cam1", 3) end, false,
     "Can't setup fixed camera position to camera waypoint [cam1]: Waypoint not found"},
    {function() return world:setMainCharacter("hero") end, 0,
     "Can't set main character to object [hero]: Object NOT found"},
    {function() return world:object("box") end, nil, "Can't find game object with name [box]"},
    {function() return world:particle("smoke") end, nil, "Can't find particle with name [smoke]"},
    {function() return world:sprite("sign") end, nil, "Can't find game sprite with name [sign]"},
    {function() return world:testObjectAim("Door") end, 0,
     "Can't search nearest waypoints: Create scene first"},
    {function() return world:enum_obj_name(World.OBJ_OBJECT, 1) end, "INVALID",
     "Can't enum  obj name for index [1]: INDEX IS INVALID"},
    {function() return world:enum_obj_name(World.OBJ_LIGHT, 2) end, "INVALID",
     "Can't enum  obj name for index [2]"},
    {function() return world:enum_obj_find(World.OBJ_LIGHT, "lamp") end, 0,
     "Can't enum  obj find [lamp]: requested type is empty"},
    {function() return world:link_objects("sword", "hero", "hand") end, false,
     "Failed attach model [sword] to [hero->hand]"},
    {function() return world:unlink_object("sword") end, false, "Failed deattach model [sword]"},
  }
  for i, c in ipairs(cases) do
    log_clear()
    check_eq(c[1](), c[2], "case " .. i)
    check_logged(c[3])
  end
end

function test_quiet_members_without_a_scene()
  check_eq(world:enum_obj(World.OBJ_OBJECT), 0, "enum_obj")
  check_eq(world:enum_obj_find(World.OBJ_OBJECT, "box"), 0, "enum_obj_find")
  check_eq(world:getActionModel(), "none", "getActionModel")
  check_eq(world:getActionName(), "", "getActionName")
  check_eq(world:getCursorInCurrentArea(), false, "getCursorInCurrentArea")
  check_eq(world:getActionLayer(), "none", "getActionLayer")
  check_eq(world:collision("box", true), false, "collision")
  check_eq(world.is_hw_cursor, false, "is_hw_cursor")
  world.picker_enable = true
  check_eq(world.picker_enable, false, "picker_enable")
  check_eq(world:locales(), "en", "locales")
end

function test_camera_mode_refuses_values_outside_the_range()
  world.camera = World.Stillframe
  check_eq(world.camera, 6, "camera")
  log_clear()
  world.camera = 12
  check_logged("Can't set game camera mode to invalid value [12]. Valid range is 0..11")
  check_eq(world.camera, 6, "camera after 12")
  world.camera = -1
  check_logged("Can't set game camera mode to invalid value [-1]. Valid range is 0..11")
  check_eq(world.camera, 6, "camera after -1")
end

function test_camera_mask_keeps_at_most_127_characters()
  check_eq(world.camera_mask, "auto", "initial mask")
  world.camera_mask = string.rep("m", 200)
  check_eq(world.camera_mask, string.rep("m", 127), "long mask")
  world.camera_mask = ""
  check_eq(world.camera_mask, "", "empty mask")
end

function test_pause_logs_and_follows_the_application()
  world.pause = true
  check_logged("Pause [ON]")
  check_eq(world.pause, true, "paused")
  check_eq(Time().pause, true, "the game clock paused with it")
  world.pause = false
  check_logged("Pause [OFF]")
  check_eq(world.pause, false, "resumed")
end

function test_time_pause_touches_only_the_game_clock_and_logs_nothing()
  local time = Time()
  check_eq(time:classof(), "Time")
  log_clear()
  time.pause = true
  check_eq(time.pause, true, "time paused")
  check_eq(world.pause, false, "the application's flag")
  check_eq(log_size(), 0, "log lines")
  time.pause = false
  check_eq(time.pause, false, "time resumed")
  check(type(time.system) == "number", "system is a number")
end

function test_event_codes_and_names()
  check_eq(world:event_code("ONACTION"), 8, "ONACTION")
  check_eq(world:event_code("onScrollYLimitLeave"), 25, "onScrollYLimitLeave")
  check_eq(world:event_code("onFoo"), -1, "onFoo")
  check_eq(world:event_code(string.rep("x", 300)), -1, "long text")
  check_eq(world:event_id(8), "onAction", "event 8")
  check_eq(world:event_id(0), "onMouseOver", "event 0")
end

function test_event_numbers_outside_the_table_are_refused()
  for _, event in ipairs({26, -1, 1000}) do
    log_clear()
    check_eq(world:event_id(event), "", "event_id " .. event)
    check(log_contains("Invalid script event [" .. event .. "]"), "event_id logged " .. event)
    log_clear()
    check_eq(world:getEvent(event), "", "getEvent " .. event)
    check(log_contains("Invalid script event [" .. event .. "]"), "getEvent logged " .. event)
    check_eq(world:setEvent(event, "h"), false, "setEvent " .. event)
  end
end

function test_world_events_store_and_fire_their_handlers()
  check_eq(world:setEvent(onActionOver, "over_handler"), true, "set")
  check_eq(world:getEvent(onActionOver), "over_handler", "get")
  world:clearEvents()
  check_eq(world:getEvent(onActionOver), "", "cleared")
end

function test_distance_between_unknown_names_is_zero_and_both_are_reported()
  check_eq(world:distance2object("ghost", "phantom"), 0, "distance")
  check(log_contains("Invalid arg1 [ghost]: enter correct value"), "first name reported")
  check(log_contains("Invalid arg2 [phantom]: enter correct value"), "second name reported")
end

function test_clipboard_reads_at_most_1000_characters()
  world.clipboard = string.rep("a", 999) .. "bc" .. string.rep("d", 500)
  local text = world.clipboard
  check_eq(#text, 1000, "length")
  check_eq(string.sub(text, 999), "ab", "the cut")
  world.clipboard = "short"
  check_eq(world.clipboard, "short", "short text")
end

function test_update_logic_runs_due_calls_once()
  ran = 0
  function queued() ran = ran + 1 end
  sendEvent("queued")
  check_eq(world:update_logic(), true, "work done")
  check_eq(ran, 1, "ran")
  check_eq(world:update_logic(), false, "nothing left")
end

function test_system_splash_and_game_mode()
  world:deleteSystemSplash()
  check_logged("Delete system splash")
  world:startGameMode()
  check_logged("Start game mode and enable CPU resources optimization for window")
  log_clear()
  world:startGameMode()
  check_eq(log_contains("Start game mode"), false, "only once")
end

function test_fps_rig_members_take_numbers()
  world:set_fps_pose(1, 2, 3)
  world:set_fps_offset(4)
  check_eq(world.is_fullscreen, false, "windowed")
end

function test_a_headless_window_is_on_no_display()
  check_eq(world.is_on_display, false, "headless")
end
