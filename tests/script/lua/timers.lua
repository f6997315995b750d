-- Script timers on a clock that the test drives: advance(game [, real [, system]]).

local function core() return timersAPI:getGlobal() end

function test_classes_answer_classof()
  check_eq(timersAPI:classof(), "TimerCoreAPI")
  check_eq(core():classof(), "TimerCore")
  local t = core():create("c", 1)
  check_eq(t:classof(), "Timer")
  check_eq(t:id(), "c")
  check_eq(core().debug, false)
  core().debug = true
  check_eq(core().debug, true)
end

function test_a_one_shot_timer_fires_when_its_period_has_run_out()
  function on_action(t, arg) record("action:" .. t:id() .. ":" .. tostring(arg)) end
  function on_release(t) record("release:" .. t:id()) end
  local t = core():create("once", 2)
  check(t:setEvent(onAction, "on_action"), "setEvent")
  check(t:setEvent(onRelease, "on_release"), "setEvent")
  check_eq(t:getEvent(onAction), "on_action")
  advance(1.5)
  check_eq(trail(), "", "not yet due")
  advance(0.5)
  check_eq(trail(), "action:once:nil,release:once", "fires and goes in the same update")
  check_eq(core():count(), 0)
  check(not core():test("once"), "removed")
end

function test_a_repeating_timer_catches_up_once_per_period()
  function tick_handler() record("tick") end
  local t = core():create("rep", 0.5)
  t.loop = true
  t:setEvent(onAction, "tick_handler")
  advance(1.6)
  check_eq(trail(), "tick,tick,tick")
  check_near(t.elapsed, 0.1, "the remainder is kept")
  check(core():test("rep"), "still running")
  advance(0.4)
  check_eq(trail(), "tick,tick,tick,tick")
end

function test_set_below_the_minimum_makes_a_one_shot_due_at_once()
  function fired() record("fired") end
  local t = core():create("zero", 5)
  t.loop = true
  t:setEvent(onAction, "fired")
  t:set(0)
  check_logged("Try to launch infinite timer loop [zero] wrong period = 0.000000")
  check_eq(t.loop, false)
  check_eq(t.period, 1)
  check_eq(t.elapsed, 2)
  advance(0)
  check_eq(trail(), "fired")
  check_eq(core():count(), 0)
end

function test_a_repeating_timer_with_a_period_of_zero_never_loops_forever()
  function spin() record("spin") end
  local t = core():create("spin", 1)
  t.loop = true
  t.period = 0
  t:setEvent(onAction, "spin")
  advance(0.1)
  check_eq(trail(), "spin", "fired once")
  check_logged("Try to launch infinite timer loop [spin] wrong period = 0.000000")
  check_eq(core():count(), 0, "gone after firing")
  -- A handler that sets the period to zero ends the catch-up the same way.
  function shrink(t) record("shrink") t.period = 0 end
  local u = core():create("shrink", 1)
  u.loop = true
  u:setEvent(onAction, "shrink")
  advance(5)
  check_eq(trail(), "spin,shrink")
  check_eq(core():count(), 0)
end

function test_a_handler_that_stops_its_repeating_timer_ends_the_catch_up()
  function stopper(t) record("stop") t:stop() end
  local t = core():create("stopper", 1)
  t.loop = true
  t:setEvent(onAction, "stopper")
  advance(5)
  check_eq(trail(), "stop")
  check_eq(core():count(), 0)
end

function test_a_duplicate_name_is_refused_and_names_are_case_sensitive()
  check(core():create("T1", 1) ~= nil, "created")
  check_eq(core():create("T1", 2), nil, "duplicate")
  check_logged("Cannot create timer [T1]. This identifier already in use")
  check(core():create("t1", 3) ~= nil, "another case is another name")
  check_eq(core():count(), 2)
  check_eq(core():get("T1").period, 1)
  check_eq(core():get("t1").period, 3)
end

function test_missing_timers_are_reported_with_the_call_stack()
  check_eq(core():get("none"), nil)
  check_logged(" Cannot find timer [none]")
  check(log_contains("<<callstack>>"), "the call stack is logged")
  check_eq(core():delete("none"), false)
  check_logged(" Cannot delete timer [none]. Timer with requested name not found")
end

function test_delete_inside_its_own_handler_is_refused()
  function self_delete(t) record("action") deleted = core():delete(t:id()) end
  function released() record("release") end
  local t = core():create("self", 1)
  t:setEvent(onAction, "self_delete")
  t:setEvent(onRelease, "released")
  advance(1)
  check_eq(deleted, false)
  check_logged("Timer Core remove_element(): Timer 'self' CAN'T delete inside self event handler [self_delete]")
  check_eq(trail(), "action,release", "removed by the update as a one-shot")
end

function test_delete_from_another_handler_stops_at_once_and_releases_twice()
  function released(t) record("release:" .. t:id()) end
  function killer() record("killer") check(core():delete("victim"), "deleted") end
  core():create("victim", 10):setEvent(onRelease, "released")
  core():create("killer", 1):setEvent(onAction, "killer")
  advance(1)
  check_eq(trail(), "killer,release:victim,release:victim")
  check_eq(core():count(), 0)
end

function test_stop_releases_and_the_timer_goes_at_the_next_update()
  function released() record("release") end
  local t = core():create("s", 10)
  t:setEvent(onRelease, "released")
  t:stop()
  check_eq(trail(), "release")
  check_eq(t.period, -1)
  check(core():test("s"), "still held until the update")
  advance(0)
  check_eq(trail(), "release,release")
  check_eq(core():count(), 0)
end

function test_timers_created_by_a_handler_are_updated_in_the_same_pass()
  function spawn() record("spawn") core():create("child", 0.5):setEvent(onAction, "child") end
  function child() record("child") end
  core():create("parent", 1):setEvent(onAction, "spawn")
  advance(1)  -- the child already counts this frame's second
  check_eq(trail(), "spawn,child")
  check_eq(core():count(), 0)
end

function test_a_system_timer_runs_on_while_the_game_clock_stands()
  local game = core():create("game", 1)
  local sys = core():create_system("sys", 1)
  advance(0, 0.5, 0.5)  -- the game is paused: its clock does not move
  check_eq(game.elapsed, 0)
  check_near(sys.elapsed, 0.5, "system timer")
  advance(0.25, 2, 0.25)  -- game speed 8: the game clock and the unscaled clock
  check_near(game.elapsed, 0.25, "game timer")
  check_near(sys.elapsed, 0.75, "system timer")
end

function test_a_timer_that_finishes_inside_its_own_handler_is_not_freed()
  function nested(t)
    record("action")
    if not updated_inside then
      updated_inside = true
      advance(0)  -- the core updates again while this handler still runs
    end
    record("after:" .. t:id())
  end
  local t = core():create("nested", 1)
  t:setEvent(onAction, "nested")
  advance(1)
  check_logged("Timer Core remove(): Timer 'nested' CAN'T delete inside self event handler: \r\n\r\nSCRIPT RECURSION????")
  check_eq(trail(), "action,action,after:nested,after:nested")
  check_eq(core():count(), 0, "removed once its handler had returned")
end

function test_a_timer_kept_by_a_script_outlives_its_removal()
  local t = core():create("kept", 1)
  advance(1)
  check_eq(core():count(), 0)
  check_eq(t:id(), "kept", "the script's reference still answers")
  t:set(3)
  advance(5)
  check(not core():test("kept"), "a removed timer does not come back")
end

function test_events_outside_the_table_are_refused()
  local t = core():create("ev", 1)
  check_eq(t:setEvent(26, "h"), false)
  check_logged("Invalid script event [26] for TimerItem::[ev]: valid range is 0..25")
  check_eq(t:setEvent(-1, "h"), false)
  check_eq(t:getEvent(99), "")
  check_eq(t:setEvent(onAction, nil), false)
  check_logged("Can't set event TimerItem::[ev].onAction to [(null)]")
  t:setEvent(onAction, "h")
  t:clearEvents()
  check_eq(t:getEvent(onAction), "")
end

function test_an_undefined_handler_is_reported_and_the_timer_goes_on()
  local t = core():create("undef", 1)
  t.loop = true
  t:setEvent(onAction, "not_defined")
  advance(1)
  check_logged("Can't call undefined script function [not_defined]")
  check(core():test("undef"), "still running")
end

function test_scene_timers_need_a_scene()
  with_scene(false)
  check_eq(timersAPI:get(), nil)
  check_logged("Can't use scene timers: Create scene first")
  with_scene(true)
  local scene = timersAPI:get()
  check(scene ~= nil, "the scene's core")
  function hit() record("scene") end
  scene:create("st", 1):setEvent(onAction, "hit")
  advance(1)
  check_eq(trail(), "", "not a global timer")
  advance_scene(1)
  check_eq(trail(), "scene")
end
