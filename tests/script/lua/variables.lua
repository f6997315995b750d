-- The script class "Variable" over the built-in trees "globals" and
-- "locales" and the scratch cells "locales_temp%i".

-- A fresh array cell under the globals to work in.
local function scratch_tree()
  local t = locales_temp1
  check(t:assign4table({}), "assign4table of an empty table")
  return t
end

function test_globals_and_locales_are_variables()
  check_eq(globals:classof(), "Variable")
  check_eq(globals.id, "root")
  check_eq(locales.type, "array")
  local title = locales:get("system.ApplicationName")
  check_eq(title.type, "wstring")
  check_eq(title.value, "Harbour Lights")
  check_eq(title:strlen(), 14)
  check_eq(globals:get("style.text.shadow").type, "2d-array")
end

function test_scratch_cells_exist_up_to_the_configured_count()
  for i = 1, 10 do
    local cell = _G["locales_temp" .. i]
    check(cell ~= nil, "locales_temp" .. i)
    check_eq(cell.id, "locales_temp" .. i)
    check_eq(cell.type, "empty")
  end
  check_eq(locales_temp11, nil, "no further scratch cell")
end

function test_properties_read_values_and_shapes()
  local t = scratch_tree()
  t:assign4table({flag = true, n = 2.5, s = "text", list = {10, 20, 30}})
  check_eq(t:get("flag").value, true)
  check_eq(t:get("n").value, 2.5)
  check_eq(t:get("s").value, "text")
  check_eq(t:get("list").value, nil, "arrays have no value")
  check_eq(t:get("list").width, 1)
  check_eq(t:get("list").height, 3)
  check_eq(t:get("s").width, 0)
  local shadow = globals:get("style.text.shadow")
  check_eq(shadow.width, 2)
  check_eq(shadow.height, 6)
  -- id and type accept writes and ignore them
  local s = t:get("s")
  s.id = "other"
  s.type = "number"
  check_eq(s.id, "s")
  check_eq(s.type, "string")
end

function test_navigation_by_index_and_path()
  local t = scratch_tree()
  t:assign4table({a = {b = {c = "deep"}}, list = {"x", "y"}})
  check_eq(t:get("a.b.c").value, "deep")
  check_eq(t:get("list"):get(2).value, "y")
  check_eq(t:get("list", 1).value, "x")
  check_eq(t:get("a", "b.c").value, "deep")
  local li = -1
  for i = 1, 2 do if t:get(i).id == "list" then li = i end end
  check(li > 0, "list found by index")
  check_eq(t:get(li, 2).value, "y")
  check_eq(t:get(li, "2").value, "y")

  check(t:test("a.b.c"), "test path")
  check(not t:test("a.b.x"), "test missing path")
  check(t:test(1) and t:test(2) and not t:test(3) and not t:test(0), "test index")
  check(t:test("list", 2) and not t:test("list", 3), "test path, index")
  check(t:test("a", "b.c") and not t:test("a", "c"), "test path, path")
  check(t:test(li, 1) and not t:test(li, 5), "test index, index")
  check(t:test(li, "1") and not t:test(li, "9"), "test index, path")
  check_eq(log_count("Script variable child has NULL PTR"), 0, "tests are quiet")
end

function test_misses_give_nil_and_are_reported()
  local t = scratch_tree()
  t:assign4table({a = {b = 1}})
  log_clear()
  check_eq(t:get("a.x"), nil)
  check_logged("Variable path [x] is invalid")
  check_logged("Variable path [a.x] is invalid")
  check_eq(t:get(5), nil)
  check_logged("Cannot find variable by index [5]")
  log_clear()
  check_eq(t:get("a", "nope"), nil)
  check_logged("Variable path [nope] is invalid")
  check_logged("Script variable child has NULL PTR")
  log_clear()
  check_eq(t:get("zz", 1), nil)
  check_logged("Script variable child has NULL PTR")
end

function test_assigning_values_marks_and_converts()
  local t = scratch_tree()
  t:assign4table({w = "x", n = 1, b = false, e = {}})
  local w = t:get("w")
  w:add("")  -- appending makes it a wide string
  check_eq(w.type, "wstring")
  log_clear()
  w.value = "narrow"
  check_eq(w.type, "string")
  check_eq(w.value, "narrow")
  check_eq(log_count("New cell [w] value has another type: Expected [wstring], but found [string]"), 1)

  local n = t:get("n")
  n.value = true
  check_eq(n.type, "boolean")
  check_logged("New cell [n] value has another type: Expected [number], but found [boolean]")
  n.value = 5
  check_logged("New cell [n] value has another type: Expected [boolean], but found [number]")
  check_eq(n.value, 5)
  n.value = nil
  check_eq(n.type, "number")
  check_eq(n.value, 0)
  local s = t:get("w")
  s.value = {}
  check_eq(s.type, "string")
  check_eq(s.value, "")
end

function test_assign4table_and_map2table_round_trip()
  local t = scratch_tree()
  check(t:assign4table({10, 20, x = 1}), "assign4table")
  check_eq(t.type, "array")
  check_eq(t:get("1").value, 10)
  check_eq(t:get("2").value, 20)
  check_eq(t:get("x").value, 1)
  local m = t:map2table()
  check_eq(m[1], 10)
  check_eq(m[2], 20)
  check_eq(m.x, 1)
  check_eq(m["1"], nil, "ids give number keys")
  check(t:assign4table({[0] = "zero"}), "key 0")
  check_eq(t:get(1).id, "")
  check(t:assign4table("plain"), "a plain value")
  check_eq(t.type, "string")
  check_eq(t:map2table(), "plain")
  check(t:assign4table({a = {}, b = {c = true}}), "nested")
  local back = t:map2table()
  check_eq(type(back.a), "table")
  check_eq(back.b.c, true)
end

function test_assign4table_refuses_what_it_cannot_store()
  local t = scratch_tree()
  log_clear()
  check(not t:assign4table({[true] = 1}), "boolean key")
  check_logged("Unsupported KEY type in var locales_temp1")
  check(not t:assign4table(print), "a function")
  check_logged("Can't set variable [locales_temp1] TABLE data")
  check(not t:assign4table({ok = 1, f = print}), "a function inside")
  check_eq(t:get("ok").value, 1, "the rest is kept")
  local loop = {}
  loop.self = loop
  check(not t:assign4table(loop), "a table that holds itself")
  check(log_contains("nested deeper than 64 levels"), "depth reported")
end

function test_add_appends_wide_text()
  local t = scratch_tree()
  t:assign4table({e = {}, n = 2})
  local e = t:get("e")
  e:clear()
  e.value = nil
  local cell = locales_temp2
  cell:add(3.14159, 2)
  check_eq(cell.type, "wstring")
  check_eq(cell.value, "3.14")
  cell:add(2.9, 0)
  check_eq(cell.value, "3.142")
  cell:add(" and ")
  cell:add(7)
  cell:add(nil)
  check_eq(cell.value, "3.142 and 7 <<NULL>> ")
  local n = t:get("n")
  n:add(3)
  check_eq(n.value, "2.0000003")
  local other = locales_temp3
  other:add("x")
  other:add(locales:get("system.ApplicationQuitBtn"))
  check_eq(other.value, "xQuit")
  other:clear()
  other:add(1e30, 0)
  other:add(1.5, 1000)
  check(other:strlen() < 200, "bounded")
end

function test_copy_gives_the_value_to_another_cell()
  local t = scratch_tree()
  t:assign4table({a = 5, b = "text", dest = {}})
  t:get("a"):copy(t:get("dest"))
  check_eq(t:get("dest").value, 5)
  t:get("b"):copy(t:get("dest"))
  check_eq(t:get("dest").value, "text")
  log_clear()
  check(not globals:get("style.text.shadow"):copy(t:get("dest")), "a table cannot be copied")
  check_logged("Can't copy variable [shadow]: Type is invalid (2d-array)")
  check_eq(t:get("dest").value, "text", "unchanged")
end

function test_test_2d_field_looks_up_a_table_cell()
  local t = scratch_tree()
  t:assign4table({a = {t = {c1 = {r1 = 1}}}})
  check(t:test_2d_field("a.t.r1", "c1"), "a.t.c1.r1")
  check(not t:test_2d_field("a.t.r3", "c1"), "a missing row")
  -- style.text.default holds empty placeholders
  check(globals:test_2d_field("style.text.default.a", "normal"), "a value")
  check(not globals:test_2d_field("style.text.default.show", "normal"), "an empty cell")
  log_clear()
  check(not t:test_2d_field("nodot", "c1"), "no dot")
  check_logged("Stillframe: invalid path2field value [nodot]")
  check(not t:test_2d_field(".start", "c1"), "dot at the start")
end

function test_a_released_cell_is_an_error_not_a_crash()
  local t = scratch_tree()
  t:assign4table({a = {b = 1}})
  local kept = t:get("a.b")
  t:clear()
  log_clear()
  check_eq(kept.value, nil)
  check_eq(kept:get("x"), nil)
  check(not kept:test("x"), "test")
  check_logged("Script variable is no longer valid: fetch it again")
end

function test_tools_save_and_load_round_trip_through_tools_ini()
  local t = locales_temp4
  t:assign4table({speed = 2.5, on = true, label = "two words", list = {1, 2}})
  check(t:tools_save("lua_tests", "x"), "saved")
  t:get("speed").value = 1
  t:get("on").value = false
  t:get("label").value = "other"
  t:get("list"):get(2).value = 5
  check(t:tools_load("lua_tests", "x"), "loaded")
  check_eq(t:get("speed").value, 2.5)
  check_eq(t:get("on").value, true)
  check_eq(t:get("label").value, "two words")
  check_eq(t:get("list"):get(2).value, 2)
end

function test_dump_writes_the_subtree()
  log_clear()
  globals:get("style.text.shadow"):dump(true)
  check_logged("Dump script variable [shadow]")
  locales_temp5:dump(false)
  check_logged("Could locate current variable")
end
