-- The global functions of the script host.

function test_string_hash()
  check_eq(string_hash(), "00000000", "no arguments")
  check_eq(string_hash("a"), "00000061", "a")
  check_eq(string_hash("ab"), "00611841", "ab")
  check_eq(string_hash("a", "b"), "00611841", "a and b are joined")
  check_eq(string_hash(1, true), string_hash("1true"), "arguments go through tostring")
  check_eq(#string_hash(string.rep("z", 1000)), 8, "always eight digits")
end

function test_messages_follow_their_debug_switches()
  set_debug(0)
  msg("quiet") msg_error("quiet") log("quiet")
  check(not log_contains("quiet"), "nothing is written while the switches are off")
  set_debug(0x8 + 0x10000)  -- enable_script_msg, enable_script_log_msg
  msg("a", 1, nil)
  check_logged("msg(): a1nil")
  msg_error("bad ", 2)
  check_logged("error(): bad 2")
  log(" x")
  check_logged("log(): x")
  dbg("never")
  check(not log_contains("never"), "dbg writes nothing")
end

function test_a_value_without_text_stops_the_function()
  set_debug(0x8 + 0x10000)
  local bad = setmetatable({}, {__tostring = function() return {} end})
  for _, name in ipairs({"msg", "msg_error", "dbg", "log"}) do
    log_clear()
    check_eq(_G[name]("x", bad), nil, name .. " returns nothing")
    check_logged(" `tostring' must return a string to `" .. name .. "'")
    check(not log_contains("x"), name .. " wrote nothing else")
  end
  check_eq(select("#", string_hash(bad)), 0, "string_hash gives no value")
end
