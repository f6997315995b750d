-- The script class "Blender" on an envelope the test publishes as "blender";
-- blender_update steps it as its owner would and blender_state reads its
-- level and running flag.

local function check_state(value, running, what)
  local v, r = blender_state()
  if math.abs(v - value) > 1e-6 then
    error(string.format("%s: level expected %.6f, got %.6f", what, value, v), 2)
  end
  check_eq(r, running, what .. " running")
end

function test_blender_answers_classof()
  check_eq(blender:classof(), "Blender")
end

function test_start_fades_in_from_its_start_time()
  blender:low(0)
  blender:high(1)
  check_eq(blender:start(1, 2), true)
  check_eq(blender:run(), true)
  local expected = {0, 0, 0.25, 0.5, 0.75, 1, 1}
  for i, value in ipairs(expected) do
    blender_update(0.5)
    check_state(value, true, "update " .. i)
  end
  check_eq(blender:enabled(), true)
end

function test_finish_drops_to_low_and_stops()
  blender:low(0.25)
  blender:start(0, 0)
  blender:run()
  blender_update(1)
  check_state(1, true, "faded in")
  check_eq(blender:finish(3, 0), true)
  blender_update(2.5)
  check_state(1, true, "held")
  blender_update(0.5)
  check_state(0.25, false, "at the end")
  check_eq(blender:enabled(), false)
end

function test_run_is_refused_while_a_level_shows()
  blender:start(0, 1)
  check_eq(blender:run(), true)
  blender_update(0.3)
  check_state(0.3, true, "running")
  check_eq(blender:run(), false)
  check_state(0.3, true, "after the refused run")
  blender:stop()
  check_state(0, false, "stopped")
  check_eq(blender:enabled(), false)
  check_eq(blender:run(), true)
  blender_update(0.5)
  check_state(0.5, true, "run again")
end

function test_high_and_low_wait_for_the_next_start()
  blender:start(0, 0)
  blender:high(0.5)
  blender:run()
  blender_update(0.1)
  check_state(1, true, "the level of the last start")
  blender:start(0, 0)
  blender_update(0.1)
  check_state(0.5, true, "after a new start")
  blender:high(0)
  blender:start(0, 0)
  blender_update(0.1)
  check_eq(blender:enabled(), false)
end

function test_bad_arguments_are_refused_and_logged()
  check_eq(blender:start(-1, 1), false)
  check_logged("BlenderHeader: start must be more than 0")
  check_eq(blender:start(1, -1), false)
  check_logged("BlenderHeader: start blend must be positive or zero")
  check_eq(blender:finish(0 / 0, 1), false)
  check_logged("BlenderHeader: end must be more than 0")
  check_eq(blender:finish(1, -2), false)
  check_logged("BlenderHeader: end blend must be positive or zero")
  check_eq(pcall(blender.start, blender, "soon", 1), false)
  -- Far beyond the float range: a start that never comes.
  check_eq(blender:start(1e300, 0), true)
  blender:run()
  blender_update(1e6)
  check_state(0, true, "waiting")
end
