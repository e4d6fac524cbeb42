# cmake -DPLAY=<play-session> -DPLAYER=<program> -DSHEET=<orvex-contactsheet>
#       -DCHECK=<orvex-framecheck> -DCLEAR=<RRGGBB,...> -DDATA=<folder> -DOUT=<folder>
#       [-DTIME_SCALE=<factor>] -P RunPlaySessionTwice.cmake
# Plays the game run twice, side by side, each on a fresh sandbox of its own
# (each launch of it within the 300 s that play-session gives it, times
# TIME_SCALE), and compares the frames: both runs must capture every frame
# their sessions ask for, write the contact sheet, and give the same SHA-256
# for each frame; the consoles are in the launches' logs, not printed, and
# hold no script exception; each frame shows its screen (at least 5% of its
# pixels of none of the cameras' clear colours) and no two frames are alike.
# Each run may take 1200 s and each launch 300 s, times TIME_SCALE (the
# sanitizer builds' programs run several times slower).
if(NOT TIME_SCALE)
  set(TIME_SCALE 1)
endif()
math(EXPR run_timeout "1200 * ${TIME_SCALE}")
set(ENV{PLAY_SESSION_TIME_SCALE} ${TIME_SCALE})
# The two runs share nothing but the read-only data folder, so they play at
# once: the test takes the time of one run, not of two (under the sanitizers,
# most of an hour each). What each run prints goes to OUT/<run>.log, its exit
# status to OUT/status.
file(MAKE_DIRECTORY "${OUT}")
file(REMOVE "${OUT}/status" "${OUT}/first.log" "${OUT}/second.log")
execute_process(COMMAND bash -c [=[
set -u
play=$1 player=$2 sheet=$3 out=$4 limit=$5
shift 5
timeout "$limit" "$play" "$player" "$sheet" "$out/first" "$@" >"$out/first.log" 2>&1 &
first=$!
timeout "$limit" "$play" "$player" "$sheet" "$out/second" "$@" >"$out/second.log" 2>&1 &
second=$!
wait "$first"
echo "first $?" >"$out/status"
wait "$second"
echo "second $?" >>"$out/status"
]=] play-runs "${PLAY}" "${PLAYER}" "${SHEET}" "${OUT}" "${run_timeout}" -datafolder "${DATA}"
                RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT EXISTS "${OUT}/status")
  message(FATAL_ERROR "the runs could not be started (${status})")
endif()
file(STRINGS "${OUT}/status" statuses)
foreach(run first second)
  file(READ "${OUT}/${run}.log" out)
  set(status "")
  foreach(line ${statuses})
    if(line MATCHES "^${run} ([0-9]+)$")
      set(status ${CMAKE_MATCH_1})
    endif()
  endforeach()
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the ${run} run failed (${status}):\n${out}")
  endif()
  string(REGEX MATCHALL "[0-9a-f]+  launch[^\n]*" ${run}_frames "${out}")
  if(NOT ${run}_frames)
    message(FATAL_ERROR "the ${run} run printed no frames:\n${out}")
  endif()
  if(NOT EXISTS "${OUT}/${run}/Frames/ContactSheet.png")
    message(FATAL_ERROR "the ${run} run wrote no contact sheet")
  endif()
  # The consoles are in the launches' logs, not in what the run prints.
  string(FIND "${out}" "Initialize engine version" console)
  if(NOT console EQUAL -1)
    message(FATAL_ERROR "the ${run} run printed a player's console:\n${out}")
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
