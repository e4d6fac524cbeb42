# cmake -DPLAYER=<program> -DDATA=<folder> -DSANDBOX=<folder>
#       -DEXPECT=<texts the console of run i must hold, one per run, |-separated>
#       -P RunPlayerInOneSandbox.cmake
# Runs the player headless for 60 frames once per text of EXPECT, every run
# in the same sandbox, emptied before the first: what a run leaves there (its
# player preferences) is what the next one starts from. Each run must end
# with status 0 and its console hold its text.
file(REMOVE_RECURSE "${SANDBOX}")
string(REPLACE "|" ";" expected "${EXPECT}")
set(run 0)
foreach(line IN LISTS expected)
  math(EXPR run "${run} + 1")
  execute_process(COMMAND "${PLAYER}" -batchmode -frames 60 -datafolder "${DATA}" -sandbox "${SANDBOX}"
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 120)
  set(console "${out}${err}")
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "run ${run}: exit status ${status}; console:\n${console}")
  endif()
  string(FIND "${console}" "${line}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "run ${run}: the console lacks \"${line}\":\n${console}")
  endif()
endforeach()
