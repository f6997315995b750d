-- The parts of the World class bound so far.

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
