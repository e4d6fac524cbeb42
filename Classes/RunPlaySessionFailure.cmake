# cmake -DPLAY=<play-session> -DPLAYER=<program> -DSHEET=<orvex-contactsheet>
#       -DDATA=<the built data folder> -DNODATA=<a folder without "mainData"> -DOUT=<folder>
#       [-DTIME_SCALE=<factor>] -P RunPlaySessionFailure.cmake
# A launch of the game run that fails stops the run: the script exits
# non-zero, names the launch and why it failed, prints the log that holds its
# whole console and ends with that console's last lines; no further launch
# plays and no frame table is printed.
# Cases, as <name>|<player arguments, comma-separated>|<ORVEX_PLAY_VERBOSE>|
# <the failure's words>|<how often the console's first line is printed>:
# a player that quits at once (no "mainData"), its short console printed
# whole; one that ends before its session's captures, whose console is
# longer than the printed tail; the first with the consoles printed as they
# run as well.
# Each run may take 120 s, times TIME_SCALE (the sanitizer builds' programs
# run several times slower).
if(NOT TIME_SCALE)
  set(TIME_SCALE 1)
endif()
math(EXPR run_timeout "120 * ${TIME_SCALE}")
set(cases
    "quits|-datafolder,${NODATA}|0|failed: exit status 1|1"
    "short|-datafolder,${DATA},-frames,5|0|failed: it wrote 0 of the 6 frames its session asks for|0"
    "verbose|-datafolder,${NODATA}|1|failed: exit status 1|2")
foreach(entry IN LISTS cases)
  string(REPLACE "|" ";" fields "${entry}")
  list(GET fields 0 name)
  list(GET fields 1 arguments)
  list(GET fields 2 verbose)
  list(GET fields 3 why)
  list(GET fields 4 head_count)
  string(REPLACE "," ";" arguments "${arguments}")
  set(log "${OUT}/${name}/Logs/launch1.log")
  execute_process(COMMAND ${CMAKE_COMMAND} -E env ORVEX_PLAY_VERBOSE=${verbose} "${PLAY}" "${PLAYER}" "${SHEET}"
                          "${OUT}/${name}" ${arguments}
                  RESULT_VARIABLE status OUTPUT_VARIABLE stdout ERROR_VARIABLE stderr TIMEOUT ${run_timeout})
  set(printed "${stdout}${stderr}")
  if(status EQUAL 0)
    message(FATAL_ERROR "${name}: the run exited with 0:\n${printed}")
  endif()
  if(NOT EXISTS "${log}")
    message(FATAL_ERROR "${name}: no console in ${log}:\n${printed}")
  endif()
  foreach(text "launch 1 of 4  Data/Sessions/Play.session" "${why}" "the last 30 lines of its console (${log}):")
    string(FIND "${printed}" "${text}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "${name}: the output lacks '${text}':\n${printed}")
    endif()
  endforeach()
  foreach(text "launch 2 of 4" "frames (SHA-256)")
    string(FIND "${printed}" "${text}" at)
    if(NOT at EQUAL -1)
      message(FATAL_ERROR "${name}: the run went on after the failure ('${text}'):\n${printed}")
    endif()
  endforeach()
  # The printed tail is the end of the console.
  file(READ "${log}" console)
  string(REGEX REPLACE "[ \n]+$" "" console "${console}")
  string(REGEX REPLACE "[ \n]+$" "" printed "${printed}")
  string(REGEX MATCH "[^\n]*\n[^\n]*\n[^\n]*$" console_end "${console}")
  string(LENGTH "${console_end}" end_length)
  string(LENGTH "${printed}" printed_length)
  string(FIND "${printed}" "${console_end}" at REVERSE)
  math(EXPR end "${at} + ${end_length}")
  if(console_end STREQUAL "" OR at EQUAL -1 OR NOT end EQUAL printed_length)
    message(FATAL_ERROR "${name}: the output does not end with the console's last lines:\n${printed}")
  endif()
  string(REGEX MATCHALL "-> applicationDidFinishLaunching\\(\\)" heads "${printed}")
  list(LENGTH heads count)
  if(NOT count EQUAL head_count)
    message(FATAL_ERROR "${name}: the console's first line is printed ${count} times, not ${head_count}:\n${printed}")
  endif()
endforeach()
