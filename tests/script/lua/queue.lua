-- Delayed and immediate calls from the scripts.

function test_a_delayed_event_runs_once_its_delay_has_passed()
  ran = 0
  function later(a, b) ran = ran + 1; got = a .. b end
  sendEvent(1000, "later", "x", 2)
  check_eq(script_tick(0.5), false, "not due after half a second")
  check_eq(ran, 0)
  check_eq(script_tick(0.5), true, "due after one second")
  check_eq(ran, 1)
  check_eq(got, "x2")
  check_eq(script_tick(1), false, "it ran once")
end

function test_zero_and_negative_delays_run_in_the_next_drain_in_order()
  order = ""
  function a() order = order .. "a" end
  function b() order = order .. "b" end
  sendEvent(300, "b")
  sendEvent(0, "a")
  sendEvent(-5, "b")
  check(script_tick(0), "due calls ran")
  check_eq(order, "ab")
  check(script_tick(0.3), "the waiting call ran")
  check_eq(order, "abb")
end

function test_seven_arguments_are_queued_and_refused_when_run()
  function f() error("must not run") end
  sendEvent("f", 1, 2, 3, 4, 5, 6, 7)
  script_tick(0)
  check_logged("Invalid script event [f('1', '2', '3', '4', '5', '6', '7');]: Args count is to big")
end

function test_call_runs_at_once_and_tells_when_it_did_not()
  function now(x) seen = x end
  function fails() error("inner") end
  check_eq(select("#", call("now", "y")), 0, "nothing returned when the call ran")
  check_eq(seen, "y")
  check_eq(call(50, "now", "z"), nil, "a leading number is ignored")
  check_eq(seen, "z")
  check_eq(call("no_such_function"), false)
  check_logged("Can't call undefined script function [no_such_function]")
  check_eq(call("fails"), false)
  check(log_contains("Exception script call(fails();): "), "the failure is logged")
end

function test_a_call_queued_inside_a_queued_call_runs_in_the_same_drain()
  function first() sendEvent("second") end
  function second() done = true end
  sendEvent("first")
  script_tick(0)
  check_eq(done, true)
end
