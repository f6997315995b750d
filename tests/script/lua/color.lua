-- The script class "Color" on a colour the test publishes as "color". Its
-- setters store half the given intensity; alpha is taken whole.

local function check_close(actual, expected, what)
  if math.abs(actual - expected) > 1e-6 then
    error(string.format("%s: expected %.9f, got %.9f", tostring(what), expected, actual), 2)
  end
end

local function check_rgba(r, g, b, a, what)
  check_close(color.r, r, what .. " r")
  check_close(color.g, g, what .. " g")
  check_close(color.b, b, what .. " b")
  check_close(color.a, a, what .. " a")
end

function test_color_answers_classof()
  check_eq(color:classof(), "Color")
end

function test_set_hex_stores_half_the_colour_and_full_alpha()
  check_eq(color:setHex("ffffff"), true)
  check_eq(color.r, 0.5)
  check_eq(color.g, 0.5)
  check_eq(color.b, 0.5)
  check_eq(color.a, 1)
  check_eq(color:setHex("#x0080FF"), true)
  check_rgba(0, 64 / 255, 0.5, 1, "#x0080FF")
  check_eq(color:setHex("40ff0000"), true)
  check_rgba(0.5, 0, 0, 64 / 255, "40ff0000")
end

function test_set_hex_refuses_bad_texts()
  color:set(0.1, 0.2, 0.3)
  color.a = 0.25
  check_eq(color:setHex("fffff"), false)
  check_rgba(0.1, 0.2, 0.3, 0.25, "five digits")
  check_eq(log_contains("Unexpected symbol"), false)
  check_eq(color:setHex("12g456"), false)
  check_logged("Unexpected symbol [g] in color value string")
  check_rgba(0.1, 0.2, 0.3, 1, "a bad digit")
  -- nil reaches the colour as no text; a table is refused by the call itself.
  log_clear()
  color.a = 0.25
  check_eq(color:setHex(nil), false)
  check_rgba(0.1, 0.2, 0.3, 0.25, "nil")
  check_eq(pcall(color.setHex, color, {}), false)
  check_eq(log_contains("Unexpected symbol"), false)
end

function test_set_int_stores_half_the_colour_and_full_alpha()
  check_eq(color:setInt(0x80FFFFFF), true)
  check_eq(color.r, 0.5)
  check_eq(color.g, 0.5)
  check_eq(color.b, 0.5)
  check_close(color.a, 0.50196, "alpha 0x80")
  check_close(color.a, 128 / 255, "alpha 0x80")
  check_eq(color:setInt(0x00FF4000), true)
  check_rgba(0.5, 32 / 255, 0, 0, "0x00FF4000")
end

function test_set_int_takes_any_number_as_32_bits()
  -- The signed form of 0xFFFFFFFF, a fraction and numbers past 32 bits.
  color:setInt(-1)
  check_rgba(0.5, 0.5, 0.5, 1, "-1")
  color:setInt(255.9)
  check_rgba(0, 0, 0.5, 0, "255.9")
  color:setInt(2 ^ 32 + 0x01FF0000)
  check_rgba(0.5, 0, 0, 1 / 255, "2^32 + 0x01FF0000")
  color:setInt(0 / 0)
  check_rgba(0, 0, 0, 0, "not a number")
  color:setInt(math.huge)
  check_rgba(0, 0, 0, 0, "infinity")
end

function test_set_and_the_properties_write_the_channels()
  color.a = 0.75
  color:set(0.25, 0.5, 1)
  check_rgba(0.25, 0.5, 1, 0.75, "set")
  color.r = 0.125
  color.g = 2
  color.b = -1
  check_rgba(0.125, 2, -1, 0.75, "properties")
  -- Beyond the float range a channel is infinite, not undefined.
  color.r = 1e300
  check_eq(color.r, math.huge)
  color:set(-1e300, 0, 0)
  check_eq(color.r, -math.huge)
end
