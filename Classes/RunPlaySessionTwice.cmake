# cmake -DPLAY=<play-session> -DPLAYER=<program> -DSHEET=<orvex-contactsheet>
#       -DCHECK=<orvex-framecheck> -DCLEAR=<RRGGBB,...> -DDATA=<folder> -DOUT=<folder>
#       [-DTIME_SCALE=<factor>] -P RunPlaySessionTwice.cmake
# Plays the game run twice, each time on a fresh sandbox (each launch of it
# within the 300 s that play-session gives it, times TIME_SCALE), and compares the
# frames: both runs must capture every frame their sessions ask for, write
# the contact sheet, and give the same SHA-256 for each frame; the consoles
# are in the launches' logs, not printed, and hold no script exception; each
# frame shows its screen (at least 5% of its pixels of none of the cameras'
# clear colours) and no two frames are alike.
# Each run may take 1200 s and each launch 300 s, times TIME_SCALE (the
# sanitizer builds' programs run several times slower).
if(NOT TIME_SCALE)
  set(TIME_SCALE 1)
endif()
math(EXPR run_timeout "1200 * ${TIME_SCALE}")
set(ENV{PLAY_SESSION_TIME_SCALE} ${TIME_SCALE})
foreach(run first second)
  execute_process(COMMAND "${PLAY}" "${PLAYER}" "${SHEET}" "${OUT}/${run}" -datafolder "${DATA}"
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT ${run_timeout})
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the ${run} run failed (${status}):\n${out}${err}")
  endif()
  string(REGEX MATCHALL "[0-9a-f]+  launch[^\n]*" ${run}_frames "${out}")
  if(NOT ${run}_frames)
    message(FATAL_ERROR "the ${run} run printed no frames:\n${out}${err}")
  endif()
  if(NOT EXISTS "${OUT}/${run}/Frames/ContactSheet.png")
    message(FATAL_ERROR "the ${run} run wrote no contact sheet")
  endif()
  # The consoles are in the launches' logs, not in what the run prints.
  string(FIND "${out}${err}" "Initialize engine version" console)
  if(NOT console EQUAL -1)
    message(FATAL_ERROR "the ${run} run printed a player's console:\n${out}${err}")
  endif()
  file(GLOB logs "${OUT}/${run}/Logs/launch*.log")
  list(LENGTH logs log_count)
  if(NOT log_count EQUAL 4)
    message(FATAL_ERROR "the ${run} run left ${log_count} launch consoles, not 4")
  endif()
  foreach(log IN LISTS logs)
    file(READ "${log}" console)
    string(FIND "${console}" "Exception" exception)
    if(NOT exception EQUAL -1)
      message(FATAL_ERROR "the ${run} run's console ${log} holds a script exception:\n${console}")
    endif()
  endforeach()
endforeach()
if(NOT first_frames STREQUAL second_frames)
  string(REPLACE ";" "\n" first_text "${first_frames}")
  string(REPLACE ";" "\n" second_text "${second_frames}")
  message(FATAL_ERROR "the two runs' frames differ:\n${first_text}\n--\n${second_text}")
endif()
file(GLOB frames "${OUT}/first/Frames/launch*/*.png")
list(SORT frames)
execute_process(COMMAND "${CHECK}" 0.05 "${CLEAR}" ${frames} RESULT_VARIABLE status OUTPUT_VARIABLE out
                ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the frames do not each show their screen:\n${out}${err}")
endif()
