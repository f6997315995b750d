-- Helpers of the Lua tests: checks that fail the running test function.

function check(condition, what)
  if not condition then error("check failed: " .. tostring(what), 2) end
end

function check_eq(actual, expected, what)
  if actual ~= expected then
    error(string.format("%s: expected [%s], got [%s]", tostring(what), tostring(expected),
                        tostring(actual)), 2)
  end
end

function check_near(actual, expected, what)
  if math.abs(actual - expected) > 1e-9 then
    error(string.format("%s: expected %.12f, got %.12f", tostring(what), expected, actual), 2)
  end
end

function check_logged(text)
  if not log_has(text) then error("not logged: " .. text, 2) end
end

-- Collects handler calls: trail() gives them joined with ",".
calls = {}
function record(name) table.insert(calls, name) end
function trail() return table.concat(calls, ",") end
