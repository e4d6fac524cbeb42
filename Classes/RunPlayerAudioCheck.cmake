# cmake -DPLAYER=<program> -DDATA=<folder> -DOUT=<scratch folder> -P RunPlayerAudioCheck.cmake
# The headless player plays its test tone three times: into a WAV file (the
# pulled output, mixed as the run's time passes), through SDL's disk driver
# (the device stream, raw floats at the mixer's 48000 Hz in two channels) and
# through the dummy driver. sox reads both files: the tone, trimmed of the
# silence around it, lasts one second in each, and the device stream has the
# pulled output's RMS in each channel. The dummy run ends without an error.
file(MAKE_DIRECTORY "${OUT}")
set(wav "${OUT}/tone.wav")
set(raw "${OUT}/tone.raw")
file(REMOVE "${wav}" "${raw}")

function(run_player driver)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env SDL_AUDIODRIVER=${driver} SDL_DISKAUDIOFILE=${raw} "${PLAYER}"
                          -batchmode -frames 60 -datafolder "${DATA}" -audiotone ${ARGN}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 120)
  set(console "${out}${err}")
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the ${driver} run ended with ${status}:\n${console}")
  endif()
  foreach(problem "FMOD" "Error executing" "Sound could not be played" "no audio output")
    string(FIND "${console}" "${problem}" at)
    if(NOT at EQUAL -1)
      message(FATAL_ERROR "the ${driver} run reported \"${problem}\":\n${console}")
    endif()
  endforeach()
endfunction()

function(sox_output out_var)
  execute_process(COMMAND sox ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "sox ${ARGN} failed:\n${out}${err}")
  endif()
  set(${out_var} "${out}${err}" PARENT_SCOPE)
endfunction()

# The tone's length and the RMS of each channel, from sox's statistics of
# the file with the silence before and after the tone trimmed.
function(tone_statistics prefix)
  set(trimmed "${OUT}/${prefix}-tone.wav")
  sox_output(ignored ${ARGN} "${trimmed}" silence 1 1 0.0001 reverse silence 1 1 0.0001 reverse)
  foreach(channel 1 2)
    sox_output(text "${trimmed}" -n remix ${channel} stat)
    string(REGEX MATCH "RMS +amplitude: +([0-9.]+)" ignored "${text}")
    set(${prefix}_rms${channel} "${CMAKE_MATCH_1}" PARENT_SCOPE)
    string(REGEX MATCH "Length \\(seconds\\): +([0-9.]+)" ignored "${text}")
    set(${prefix}_length "${CMAKE_MATCH_1}" PARENT_SCOPE)
  endforeach()
endfunction()

# CMake has no floating point: numbers are compared in millionths.
function(to_micro out_var text)
  if(NOT text MATCHES "^([0-9]+)(\\.([0-9]*))?$")
    message(FATAL_ERROR "sox printed no number but '${text}'")
  endif()
  set(whole "${CMAKE_MATCH_1}")
  set(fraction "${CMAKE_MATCH_3}000000")
  string(SUBSTRING "${fraction}" 0 6 fraction)
  string(REGEX REPLACE "^0+(.)" "\\1" fraction "${fraction}")
  math(EXPR micro "${whole} * 1000000 + ${fraction}")
  set(${out_var} ${micro} PARENT_SCOPE)
endfunction()

# value within percent % of expected.
function(expect_near name value expected percent)
  to_micro(value_micro "${value}")
  to_micro(expected_micro "${expected}")
  math(EXPR difference "${value_micro} - ${expected_micro}")
  math(EXPR tolerance "${expected_micro} * ${percent} / 100")
  if(difference LESS -${tolerance} OR difference GREATER tolerance)
    message(FATAL_ERROR "${name} is ${value}, expected ${expected} within ${percent}%")
  endif()
endfunction()

run_player(dummy -audiowav "${wav}")
execute_process(COMMAND soxi -r "${wav}" OUTPUT_VARIABLE rate OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND soxi -c "${wav}" OUTPUT_VARIABLE channels OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT rate STREQUAL "48000" OR NOT channels STREQUAL "2")
  message(FATAL_ERROR "the WAV file has ${channels} channels at ${rate} Hz")
endif()
tone_statistics(pulled "${wav}")
# A sine at volume 0.5 on the right, 0.25 on the left.
expect_near("pulled length" "${pulled_length}" 1.0 1)
expect_near("pulled right RMS" "${pulled_rms2}" 0.353553 1)
expect_near("pulled left RMS" "${pulled_rms1}" 0.176777 1)

run_player(disk)
tone_statistics(device -t f32 -r 48000 -c 2 "${raw}")
expect_near("device length" "${device_length}" 1.0 1)
expect_near("device left RMS" "${device_rms1}" "${pulled_rms1}" 1)
expect_near("device right RMS" "${device_rms2}" "${pulled_rms2}" 1)

run_player(dummy)
file(REMOVE_RECURSE "${OUT}")
