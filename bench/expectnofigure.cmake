# Runs a benchmark that must find a wrong answer: it exits 1, says why on its error
# output, and prints no figure.
#
#     cmake -DBENCH=<program> "-DARGS=--wrong-key;1" -P expectnofigure.cmake
execute_process(COMMAND ${BENCH} ${ARGS} RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
message(STATUS "exit ${code}\n--- output\n${out}--- errors\n${err}")
if(NOT code EQUAL 1)
    message(FATAL_ERROR "the benchmark exited with ${code}, not 1")
endif()
if(out MATCHES "figure\t")
    message(FATAL_ERROR "the benchmark printed a figure")
endif()
if(NOT err MATCHES "a wrong answer, so no figure")
    message(FATAL_ERROR "the benchmark did not say which answer was wrong")
endif()
