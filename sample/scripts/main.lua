-- The sample game's start script. The engine runs "game_start" when the game
-- loop begins; it starts a timer whose handler ends the program.

function game_start()
  log("game_start: the sample game has started")
  local timer = timersAPI:getGlobal():create("sample_quit", 0.25)
  timer:setEvent(onAction, "sample_quit_timer")
  msg("timer [", timer:id(), "] started, period ", timer.period, " s")
end

function sample_quit_timer(timer)
  log("timer [", timer:id(), "] fired: quitting")
  world:quitGame()
end

-- Sent by the engine while it releases everything.
function system_application_finished()
  log("system_application_finished")
end
