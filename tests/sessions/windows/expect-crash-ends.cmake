# Runs PROBE, which crashes, under Wine: it must end within seconds, with
# Wine's report of what crashed. (Its exit status is no witness: Wine has
# been seen to end a crashed program with 5 or with 0.)
execute_process(COMMAND wine ${PROBE} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 60)
if(status MATCHES "timeout")
  message(FATAL_ERROR "a crashed program was still held after 60 s: Wine's crash dialog is not turned off")
endif()
if(NOT "${out}${err}" MATCHES "Unhandled")
  message(FATAL_ERROR "no report of a crash (exit ${status}): ${out}${err}")
endif()
message(STATUS "the crash ended the program at once, reported (exit ${status})")
