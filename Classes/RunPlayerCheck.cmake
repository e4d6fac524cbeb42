# cmake -DPLAYER=<program> -DDATA=<folder> -DSTATUS=<expected exit status>
#       -DEXPECT=<texts the console must hold, |-separated> [-DSESSION=<session file>]
#       [-DUNEXPECTED=<texts it must not hold, |-separated>] [-DLOOKUP_LINES=<file>] [-DREPEAT=ON]
#       [-DARGS=<more of the player's arguments, ;-separated>] -P RunPlayerCheck.cmake
# Runs the player (headless unless ARGS say otherwise) for 60 frames and
# checks its exit status and console.
# With REPEAT, a second run must print the same "orvex-player:" lines.
# With LOOKUP_LINES, the lines printed for script classes and methods that the
# scripting manager cannot find are exactly the file's lines, in its order.
set(session)
if(SESSION)
  set(session -session "${SESSION}")
endif()
execute_process(COMMAND "${PLAYER}" -batchmode -frames 60 -datafolder "${DATA}" ${session} ${ARGS}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 120)
set(console "${out}${err}")
if(REPEAT)
  execute_process(COMMAND "${PLAYER}" -batchmode -frames 60 -datafolder "${DATA}" ${session} ${ARGS}
                  RESULT_VARIABLE again_status OUTPUT_VARIABLE again_out ERROR_VARIABLE again_err TIMEOUT 120)
  string(REGEX MATCHALL "orvex-player: [^\n]*" first_lines "${console}")
  string(REGEX MATCHALL "orvex-player: [^\n]*" second_lines "${again_out}${again_err}")
  if(NOT again_status STREQUAL status OR NOT first_lines STREQUAL second_lines)
    message(FATAL_ERROR "a second run differs:\n${first_lines}\n${second_lines}")
  endif()
endif()
if(NOT status STREQUAL STATUS)
  message(FATAL_ERROR "exit status ${status}, expected ${STATUS}; console:\n${console}")
endif()
string(REPLACE "|" ";" expected "${EXPECT}")
foreach(line IN LISTS expected)
  string(FIND "${console}" "${line}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the console lacks \"${line}\":\n${console}")
  endif()
endforeach()
string(REPLACE "|" ";" unexpected "${UNEXPECTED}")
foreach(line "PlayerLoop called recursively!" "invalid state (device lost)" ${unexpected})
  string(FIND "${console}" "${line}" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "the console holds \"${line}\":\n${console}")
  endif()
endforeach()
if(LOOKUP_LINES)
  file(STRINGS "${LOOKUP_LINES}" expected_lookups)
  string(REGEX MATCHALL "(Unable to find (type|method) |[^\n]* couldn't be found! )[^\n]*" printed_lookups
               "${console}")
  if(NOT printed_lookups STREQUAL expected_lookups)
    string(REPLACE ";" "\n" printed_text "${printed_lookups}")
    message(FATAL_ERROR "the script lookups that failed differ from ${LOOKUP_LINES}; printed:\n${printed_text}")
  endif()
endif()
