# cmake "-DRUNS=<program> <arguments>|<program> <arguments>..." -P wronganswers.cmake
#
# Each run given: as it is, it prints its figures and exits 0; with PGR_BENCH_SPOIL set
# (the benchmark spoils its own answers), it says what was wrong, prints no figure line
# and exits non-zero, as scripts/bench reports a failed benchmark.

cmake_minimum_required(VERSION 3.25)

string(REPLACE "|" ";" runs "${RUNS}")
foreach(run IN LISTS runs)
    separate_arguments(command UNIX_COMMAND "${run}")
    list(GET command 0 program)
    get_filename_component(name ${program} NAME)

    execute_process(COMMAND ${command} RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT code EQUAL 0 OR NOT out MATCHES "(^|\n)figure\t")
        message(FATAL_ERROR "${name}: a run with right answers gave no figure (exit ${code})\n${out}\n${err}")
    endif()

    execute_process(COMMAND ${CMAKE_COMMAND} -E env PGR_BENCH_SPOIL=1 ${command}
        RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(code EQUAL 0)
        message(FATAL_ERROR "${name}: a run with spoiled answers exited 0\n${out}\n${err}")
    endif()
    if(out MATCHES "(^|\n)figure\t")
        message(FATAL_ERROR "${name}: a run with spoiled answers printed a figure\n${out}")
    endif()
    if(NOT err MATCHES "wrong answer: ")
        message(FATAL_ERROR "${name}: a run with spoiled answers did not say what was wrong (exit ${code})\n${err}")
    endif()
    message(STATUS "${name}: right answers give figures, spoiled ones none (exit ${code})")
endforeach()
