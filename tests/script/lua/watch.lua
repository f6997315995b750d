-- The watch entry of bound instances: a snapshot of the class name and the
-- values of the properties, without methods.

local function watch(object)
  return debug.getmetatable(object).__towatch(object)
end

function test_a_timer_shows_its_properties_and_no_methods()
  local timer = timersAPI:getGlobal():create("watched", 2.5)
  timer.loop = true
  advance(0.5)
  local seen = watch(timer)
  check_eq(seen.ClassName, "Timer", "ClassName")
  check_near(seen.period, 2.5, "period")
  check_near(seen.elapsed, timer.elapsed, "elapsed")
  check_eq(seen.loop, true, "loop")
  check_eq(seen.stop, nil, "stop")
  check_eq(seen.classof, nil, "classof")
  check_eq(seen.setEvent, nil, "setEvent")
end

function test_the_table_is_a_snapshot()
  local timer = timersAPI:getGlobal():create("snapshot", 1)
  local seen = watch(timer)
  timer.period = 7
  check_near(seen.period, 1, "period kept")
  check_near(watch(timer).period, 7, "a new watch sees the change")
end

function test_every_bound_instance_has_the_entry()
  local seen = watch(world)
  check_eq(seen.ClassName, "World", "World")
  check_eq(seen.light, 1, "world light")
  check_eq(seen.sky, false, "world sky")
  check_eq(seen.camera_mask, "auto", "world camera_mask")
  check_eq(seen.quitGame, nil, "world quitGame")
  check_eq(watch(Time()).ClassName, "Time", "Time")
  check_eq(watch(timersAPI).ClassName, "TimerCoreAPI", "TimerCoreAPI")
  check_eq(watch(timersAPI:getGlobal()).ClassName, "TimerAPI", "TimerAPI")
  check_eq(watch(input).ClassName, "InputCore", "InputCore")
end

function test_other_values_give_nothing()
  local towatch = debug.getmetatable(world).__towatch
  check_eq(select("#", towatch(12)), 0, "a number")
  check_eq(select("#", towatch("text")), 0, "a text")
  check_eq(select("#", towatch({})), 0, "a table")
  check_eq(select("#", towatch(nil)), 0, "nil")
end
