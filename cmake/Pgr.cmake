# Shared build helpers.

# Our code builds free of warnings at this level; Qt's headers come in as system
# headers, so their warnings do not show. Clang's -Wall also warns of a member
# function that hides a base class's virtual one of the same name, which GCC 12's
# does not; the code keeps GCC's set.
add_compile_options(-Wall -Wextra)
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    add_compile_options(-Wno-overloaded-virtual)
endif()

# The sanitizer build (scripts/test --sanitize): AddressSanitizer (with its leak
# checker) and UndefinedBehaviorSanitizer over all our code. -O1 keeps the
# instrumented tests quick while compiling faster than -O2; line tables are all the
# stack traces need.
#
# Disk matters as much as time here: every test program links the static libraries
# whole, so whatever the instrumentation adds per object is paid some hundred times.
# UBSan's null and alignment checks were two thirds of it (a record with relocations
# for every pointer use); a null dereference still stops the test, as ASan's SEGV
# report, and x86 reads misaligned data correctly. Unused functions are dropped at
# link time and the line tables are compressed: the test programs are a fraction of
# the size, and CI's disk holds both builds.
option(PGR_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(PGR_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-sanitize=null,alignment
        -fno-omit-frame-pointer -O1 -g1 -ffunction-sections -fdata-sections)
    add_link_options(-fsanitize=address,undefined -Wl,--gc-sections)
endif()

# Full debug information, but kept beside each object (.dwo) instead of inside it:
# the compiler and the linker move a quarter as much data, so a cold build spends
# some 25% less time per file, and debuggers still find everything. In DWARF 4:
# Debian 12's valgrind (callgrind, for the benchmarks' instruction counts) gives up on
# split DWARF 5.
if(NOT PGR_SANITIZE)
    add_compile_options($<$<CONFIG:Debug,RelWithDebInfo>:-gsplit-dwarf> $<$<CONFIG:Debug,RelWithDebInfo>:-gdwarf-4>)
endif()

# lld links the test programs several times faster than the default linker.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld PGR_HAVE_LLD)
if(PGR_HAVE_LLD)
    add_link_options(-fuse-ld=lld)
endif()
# The debugging sections that stay in the programs (line tables, name indexes) are
# stored compressed: a third of the disk, which debuggers and symbolizers read as is.
check_linker_flag(CXX -Wl,--compress-debug-sections=zlib PGR_HAVE_COMPRESSED_DEBUG)
if(PGR_HAVE_COMPRESSED_DEBUG)
    add_link_options(-Wl,--compress-debug-sections=zlib)
endif()

# Unity builds: each library compiles as a few large translation units instead of
# one per source file, which saves parsing the same Qt headers again for every file
# (most of the time of a cold build). File-local names (anonymous namespaces,
# static functions and constants) of the .cpp files of one library therefore share
# one scope: prefix them with the file's topic. PGR_UNITY_BUILD=OFF builds file by
# file, to check that every file includes what it uses.
option(PGR_UNITY_BUILD "Compile each library as a few large translation units" ON)
set(PGR_UNITY_BATCH_SIZE 8 CACHE STRING "Source files per translation unit of a unity build")

# Precompiled Qt headers. With Clang (the compiler scripts/build chooses when it is
# installed) a precompiled header is read lazily, only the declarations a file uses:
# a test source, which spent four fifths of its time parsing Qt's headers, compiles in
# about a third of GCC's processor time, a unity source of the libraries in under 60 %.
# With GCC each use loads the whole header (230 to 380 MB) and the cold build was no
# faster, so it is off there. Two headers are made once per build: one at the
# libraries' level for the libraries, the program and the benchmarks (cmake/pch.h),
# one without optimisation for the test programs and their fixtures (cmake/testpch.h).
# Only QtCore is linked so that a header carries no QT_<MODULE>_LIB define a user could
# lack; the other modules lend just their include paths. The headers hold Qt's and the
# standard library's headers only, never ours: a change of ours rebuilds no header.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    set(pgr_pch_default ON)
else()
    set(pgr_pch_default OFF)
endif()
option(PGR_PCH "Use precompiled Qt headers for the libraries and the tests" ${pgr_pch_default})
if(PGR_PCH)
    foreach(pch pgr_pch pgr_test_pch)
        add_library(${pch} OBJECT ${CMAKE_CURRENT_LIST_DIR}/pch.cpp)
        target_link_libraries(${pch} PRIVATE Qt6::Core)
        foreach(mod Gui Widgets Sql Xml Network Test)
            target_include_directories(${pch} SYSTEM PRIVATE
                $<TARGET_PROPERTY:Qt6::${mod},INTERFACE_INCLUDE_DIRECTORIES>)
        endforeach()
    endforeach()
    target_precompile_headers(pgr_pch PRIVATE ${CMAKE_CURRENT_LIST_DIR}/pch.h)
    target_precompile_headers(pgr_test_pch PRIVATE ${CMAKE_CURRENT_LIST_DIR}/testpch.h)
    # A precompiled header is only valid at the optimisation level of its users.
    target_compile_options(pgr_test_pch PRIVATE -O0)
    if(PGR_CCACHE AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        # Without the time stamp in the header the compiler cache can serve its users.
        target_compile_options(pgr_pch PRIVATE -Xclang -fno-pch-timestamp)
        target_compile_options(pgr_test_pch PRIVATE -Xclang -fno-pch-timestamp)
    endif()
endif()

# pgr_use_pch(<target>): the libraries' precompiled header (when PGR_PCH is on).
function(pgr_use_pch target)
    if(PGR_PCH)
        target_precompile_headers(${target} REUSE_FROM pgr_pch)
    endif()
endfunction()

# pgr_use_test_pch(<target>): the tests' precompiled header (when PGR_PCH is on).
function(pgr_use_test_pch target)
    if(PGR_PCH)
        target_precompile_headers(${target} REUSE_FROM pgr_test_pch)
    endif()
endfunction()

# Every header of the libraries compiled on its own, twice in one file, without the
# precompiled headers or a unity source: a header that uses what it does not include
# (a class it only declares held in a QPointer, say) compiles wherever the precompiled
# header happens to bring the rest, and fails in a build without them (GCC's) and in a
# reader's file that includes it alone. One small object library per library, at no
# optimisation; off in the sanitizer build, which compiles the same headers again.
if(PGR_SANITIZE)
    set(pgr_header_check_default OFF)
else()
    set(pgr_header_check_default ON)
endif()
option(PGR_HEADER_CHECK "Compile every header of the libraries on its own" ${pgr_header_check_default})

# pgr_check_headers(<library> <files...>): the headers among <files> (relative to the
# current source folder), each in a file of its own that includes it alone.
function(pgr_check_headers library)
    if(NOT PGR_HEADER_CHECK)
        return()
    endif()
    set(units)
    foreach(file IN LISTS ARGN)
        if(NOT file MATCHES "\\.h$")
            continue()
        endif()
        get_filename_component(file ${file} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
        file(RELATIVE_PATH header ${PROJECT_SOURCE_DIR} ${file})
        string(MAKE_C_IDENTIFIER ${header} stem)
        set(unit ${CMAKE_CURRENT_BINARY_DIR}/headers_alone/${stem}.cpp)
        file(CONFIGURE OUTPUT ${unit} CONTENT "#include \"${header}\"\n#include \"${header}\"\n")
        list(APPEND units ${unit})
    endforeach()
    if(NOT units)
        return()
    endif()
    add_library(${library}_headers_alone OBJECT ${units})
    target_link_libraries(${library}_headers_alone PRIVATE ${library})
    set_target_properties(${library}_headers_alone PROPERTIES
        AUTOMOC OFF AUTOUIC OFF AUTORCC OFF UNITY_BUILD OFF)
    target_compile_options(${library}_headers_alone PRIVATE -O0 -g0)
endfunction()

# pgr_add_library(<name> SOURCES <files...> LIBS <libs...>)
# A static library of one subsystem folder.
function(pgr_add_library name)
    cmake_parse_arguments(L "" "" "SOURCES;LIBS" ${ARGN})
    add_library(${name} STATIC ${L_SOURCES})
    target_link_libraries(${name} PUBLIC ${L_LIBS})
    pgr_use_pch(${name})
    if(PGR_UNITY_BUILD)
        set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${PGR_UNITY_BATCH_SIZE})
    endif()
    pgr_check_headers(${name} ${L_SOURCES})
endfunction()

# pgr_compile_qml(<library> <name> <files...>)
# Compiles QML and JavaScript files of a library's resources ahead of time
# (qmlcachegen, byte code only): the engine then takes the compiled units instead
# of parsing and compiling the files at run time, which a first start (an empty
# QML disk cache) otherwise pays for every file it shows. The files themselves stay
# in the library's resources (qt_add_resources) under the same paths; the library
# calls Q_INIT_RESOURCE(<name>) before it loads them, which also makes the linker
# keep the compiled units.
function(pgr_compile_qml target name)
    if(TARGET Qt6::qmlcachegen)
        set(cachegen $<TARGET_FILE:Qt6::qmlcachegen>)
    else()
        set(cachegen ${QT6_INSTALL_PREFIX}/${QT6_INSTALL_LIBEXECS}/qmlcachegen)
    endif()
    set(out_dir ${CMAKE_CURRENT_BINARY_DIR}/qmlcache)
    set(compiled)
    set(paths)
    foreach(file ${ARGN})
        file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR}/resources ${file})
        string(REGEX REPLACE "\\.(js|mjs|qml)$" "_\\1" stem ${relative})
        string(REPLACE "/" "_" stem ${stem})
        set(output ${out_dir}/${name}_${stem}.cpp)
        add_custom_command(OUTPUT ${output}
            COMMAND ${CMAKE_COMMAND} -E make_directory ${out_dir}
            COMMAND ${cachegen} --bare --only-bytecode --resource-path /${relative} -o ${output} ${file}
            DEPENDS ${file} ${cachegen}
            VERBATIM)
        list(APPEND compiled ${output})
        list(APPEND paths /${relative})
    endforeach()
    # The loader maps each resource path to its compiled unit; qmlcachegen writes
    # one when the output's name ends in "qmlcache_loader.cpp".
    set(path_list ${out_dir}/${name}_paths.rsp)
    list(JOIN paths "\n" path_text)
    file(WRITE ${path_list}.in "${path_text}\n")
    configure_file(${path_list}.in ${path_list} COPYONLY)
    set(loader ${out_dir}/${name}_qmlcache_loader.cpp)
    add_custom_command(OUTPUT ${loader}
        COMMAND ${cachegen} --resource-name ${name} -o ${loader} @${path_list}
        DEPENDS ${path_list} ${cachegen}
        VERBATIM)
    target_sources(${target} PRIVATE ${compiled} ${loader})
    set_source_files_properties(${compiled} ${loader} PROPERTIES
        GENERATED ON SKIP_AUTOGEN ON SKIP_UNITY_BUILD_INCLUSION ON)
    target_link_libraries(${target} PRIVATE Qt6::Qml)
endfunction()
