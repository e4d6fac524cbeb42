# cmake -DPLAYER=<program> -DDATA=<folder> -DSANDBOX=<folder> -DFIRST=<text> -DSECOND=<text> -P RunPlayerRelaunch.cmake
# Launches the headless player twice for 60 frames each on one sandbox, made
# empty first, so that the second launch finds what the first one kept: each
# launch must end with status 0 and its console hold its text.
file(REMOVE_RECURSE "${SANDBOX}")
file(MAKE_DIRECTORY "${SANDBOX}")
foreach(launch FIRST SECOND)
  execute_process(COMMAND "${PLAYER}" -batchmode -frames 60 -datafolder "${DATA}" -sandbox "${SANDBOX}"
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 120)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the ${launch} launch ended with status ${status}:\n${out}${err}")
  endif()
  string(FIND "${out}${err}" "${${launch}}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the ${launch} launch's console lacks \"${${launch}}\":\n${out}${err}")
  endif()
endforeach()
file(REMOVE_RECURSE "${SANDBOX}")
