# Shared build helpers.

# The precompiled Qt headers, built once and reused by every library and test.
add_library(pgr_pch OBJECT ${CMAKE_CURRENT_LIST_DIR}/pch.cpp)
# Only QtCore is linked so that the precompiled header carries no QT_<MODULE>_LIB
# define a consumer could lack; the other modules lend just their include paths.
target_link_libraries(pgr_pch PRIVATE Qt6::Core)
foreach(mod Gui Sql Xml Network)
    target_include_directories(pgr_pch PRIVATE $<TARGET_PROPERTY:Qt6::${mod},INTERFACE_INCLUDE_DIRECTORIES>)
endforeach()
target_precompile_headers(pgr_pch PRIVATE ${CMAKE_CURRENT_LIST_DIR}/pch.h)

function(pgr_use_pch target)
    target_precompile_headers(${target} REUSE_FROM pgr_pch)
endfunction()

# pgr_add_library(<name> SOURCES <files...> LIBS <libs...>)
# A static library of one subsystem folder.
function(pgr_add_library name)
    cmake_parse_arguments(L "" "" "SOURCES;LIBS" ${ARGN})
    add_library(${name} STATIC ${L_SOURCES})
    target_link_libraries(${name} PUBLIC ${L_LIBS})
    pgr_use_pch(${name})
endfunction()
