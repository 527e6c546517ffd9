# cmake -DPGR_BUILD_DIR=<build folder> -P debianpackage.cmake
#
# Installs the build into a temporary folder (DESTDIR, prefix /usr, as CPack does) and
# checks the package: its dependencies bring the certificates HTTPS needs and the menu
# icon's theme, and /usr/share/doc/pagorax holds the copyright file and the changelog
# compressed without a name or a time stamp, as Debian policy asks.

cmake_minimum_required(VERSION 3.25)

include(${PGR_BUILD_DIR}/CPackConfig.cmake)

string(REPLACE ", " ";" depends "${CPACK_DEBIAN_PACKAGE_DEPENDS}")
foreach(package ca-certificates hicolor-icon-theme)
    if(NOT package IN_LIST depends)
        message(FATAL_ERROR "the package does not depend on ${package}: ${CPACK_DEBIAN_PACKAGE_DEPENDS}")
    endif()
endforeach()

set(root ${PGR_BUILD_DIR}/Testing/Temporary/packaging.debian)
file(REMOVE_RECURSE ${root})
execute_process(COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${root} ${CMAKE_COMMAND} --install ${PGR_BUILD_DIR} --prefix /usr
    RESULT_VARIABLE installed OUTPUT_QUIET)
if(NOT installed EQUAL 0 OR NOT EXISTS ${root}/usr/bin/pgr)
    message(FATAL_ERROR "cmake --install failed (${installed})")
endif()
set(doc ${root}/usr/share/doc/pagorax)

# The copyright file: machine-readable, plain text, with its files and licences.
if(NOT EXISTS ${doc}/copyright)
    message(FATAL_ERROR "no /usr/share/doc/pagorax/copyright")
endif()
file(STRINGS ${doc}/copyright copyright)
list(GET copyright 0 format)
if(NOT format STREQUAL "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/")
    message(FATAL_ERROR "the copyright file is not in the machine-readable format: ${format}")
endif()
foreach(field "Upstream-Name: PagoraX" "Files: *" "License: OFL-1.1")
    if(NOT field IN_LIST copyright)
        message(FATAL_ERROR "the copyright file has no line \"${field}\"")
    endif()
endforeach()

# The changelog of a native package: changelog.gz, made by gzip -9n (no file name, no
# time), beginning with the version packed.
if(NOT EXISTS ${doc}/changelog.gz)
    message(FATAL_ERROR "no /usr/share/doc/pagorax/changelog.gz")
endif()
file(READ ${doc}/changelog.gz head LIMIT 10 HEX)
string(SUBSTRING "${head}" 0 4 magic)
string(SUBSTRING "${head}" 6 2 flags)
string(SUBSTRING "${head}" 8 8 mtime)
if(NOT magic STREQUAL "1f8b" OR NOT flags STREQUAL "00" OR NOT mtime STREQUAL "00000000")
    message(FATAL_ERROR "changelog.gz is not gzip without a name and a time stamp: ${head}")
endif()
execute_process(COMMAND gzip -dc ${doc}/changelog.gz OUTPUT_VARIABLE changelog RESULT_VARIABLE unpacked)
if(NOT unpacked EQUAL 0)
    message(FATAL_ERROR "changelog.gz does not unpack")
endif()
string(REPLACE "." "\\." version "${CPACK_PACKAGE_VERSION}")
if(NOT changelog MATCHES "^pagorax \\(${version}\\) [a-z]+; urgency=[a-z]+\n")
    message(FATAL_ERROR "the changelog does not begin with version ${CPACK_PACKAGE_VERSION}")
endif()
if(NOT changelog MATCHES "\n -- [^\n]+ <[^>]+>  [A-Z][a-z][a-z], [0-9][0-9] [A-Z][a-z][a-z] [0-9]+ [0-9:]+ [-+][0-9]+\n")
    message(FATAL_ERROR "the changelog's trailer line is not in Debian's form")
endif()

file(REMOVE_RECURSE ${root})
