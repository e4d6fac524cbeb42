# cmake -DPLAYER=<program> -DDATA=<folder> -DSTATUS=<expected exit status>
#       -DEXPECT=<texts the console must hold, |-separated> [-DSESSION=<session file>]
#       [-DABSENT=<texts the console must not hold, |-separated>] -P RunPlayerCheck.cmake
# Runs the headless player for 60 frames and checks its exit status and console.
set(session)
if(SESSION)
  set(session -session "${SESSION}")
endif()
execute_process(COMMAND "${PLAYER}" -batchmode -frames 60 -datafolder "${DATA}" ${session}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 120)
set(console "${out}${err}")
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
string(REPLACE "|" ";" absent "${ABSENT}")
foreach(line "PlayerLoop called recursively!" "invalid state (device lost)" ${absent})
  string(FIND "${console}" "${line}" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "the console holds \"${line}\":\n${console}")
  endif()
endforeach()
