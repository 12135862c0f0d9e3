# Makes Pagora's cue sounds with sox: cmake -DSOX=sox -DOUT=folder
# [-DTHEME=freedesktop-sound-folder] -P make-sounds.cmake
#
# tick.wav     a 25 ms click: a short 1.8 kHz tone with a fast decay
# shutter.wav  a camera shutter: two short filtered noise bursts
# dialog-warning.wav, dialog-error.wav, dialog-information.wav: the theme's
#              sounds converted to WAV, only when the theme is installed
#              (the program has its own tones otherwise)
file(MAKE_DIRECTORY ${OUT})

function(run_sox)
  execute_process(COMMAND ${SOX} ${ARGN} RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "sox failed (${rc}): ${err}")
  endif()
endfunction()

set(fmt -r 22050 -c 1 -b 16 -e signed-integer)
run_sox(-n ${fmt} ${OUT}/tick.wav synth 0.025 sine 1800 fade q 0.001 0.025 0.022 gain -6)
# Shutter: the opening click, a short gap, the closing click.
run_sox(-n ${fmt} ${OUT}/shutter-a.wav synth 0.045 whitenoise bandpass 3000 1.5k fade q 0.002 0.045 0.040 gain -3)
run_sox(-n ${fmt} ${OUT}/shutter-gap.wav trim 0 0.06)
run_sox(-n ${fmt} ${OUT}/shutter-b.wav synth 0.07 whitenoise bandpass 2000 1.2k fade q 0.002 0.07 0.065 gain -5)
run_sox(${OUT}/shutter-a.wav ${OUT}/shutter-gap.wav ${OUT}/shutter-b.wav ${OUT}/shutter.wav)
file(REMOVE ${OUT}/shutter-a.wav ${OUT}/shutter-gap.wav ${OUT}/shutter-b.wav)

foreach(name dialog-warning dialog-error dialog-information)
  if(THEME AND EXISTS ${THEME}/${name}.oga)
    execute_process(COMMAND ${SOX} ${THEME}/${name}.oga ${fmt} ${OUT}/${name}.wav
      RESULT_VARIABLE rc ERROR_QUIET)
    if(NOT rc EQUAL 0)
      file(REMOVE ${OUT}/${name}.wav)
    endif()
  else()
    file(REMOVE ${OUT}/${name}.wav)
  endif()
endforeach()
file(WRITE ${OUT}/stamp "")
