# What `cmake --install` puts in place, and the Debian package CPack makes of it:
# the program, its desktop entry and icon, and the sample books a first start offline
# places in "Local" (shell/startup.cpp finds them from the program's folder).

include(GNUInstallDirs)

install(TARGETS pgr RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/packaging/pagorax.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(size IN LISTS PGR_ICON_SIZES)
    install(FILES ${PGR_ICON_DIR}/${size}x${size}/apps/pagorax.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
install(DIRECTORY ${PGR_SAMPLE_BOOK_DIR} ${PGR_KITABOO_SAMPLE_BOOK_DIR}
    DESTINATION ${CMAKE_INSTALL_DATADIR}/pagorax/samplebooks)

# What Debian policy asks of every package in /usr/share/doc/pagorax: the copyright
# file as it is, and the changelog of this native package compressed with "gzip -9n"
# (no name or time stamp in it, so that the same changelog always gives the same file).
# The changelog's first entry is the version being built.
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/changelog pgr_changelog_top LIMIT_COUNT 1)
if(NOT pgr_changelog_top MATCHES "^pagorax \\(${PROJECT_VERSION}\\) ")
    message(FATAL_ERROR "packaging/changelog does not begin with an entry for version ${PROJECT_VERSION}")
endif()
find_program(PGR_GZIP gzip REQUIRED)
set(pgr_changelog_gz ${PROJECT_BINARY_DIR}/packaging/changelog.gz)
file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/packaging)
execute_process(COMMAND ${PGR_GZIP} -9 -n -c ${PROJECT_SOURCE_DIR}/packaging/changelog
    OUTPUT_FILE ${pgr_changelog_gz} COMMAND_ERROR_IS_FATAL ANY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${pgr_changelog_gz}
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/pagorax)

# The package's dependencies: the run-time packages of scripts/packages.txt, the one
# list of what the program needs. Build tools and development packages are left out;
# the libraries the development packages bring in are found by dpkg-shlibdeps from
# the installed program itself (the Qt and QuaZip libraries it links), and so are the
# tests' own tools (the X server one road stops).
file(STRINGS ${PROJECT_SOURCE_DIR}/scripts/packages.txt pgr_packages REGEX "^[^#]")
set(pgr_build_only cmake ninja-build g++ clang ccache lld pkg-config xvfb)
set(pgr_runtime_packages)
foreach(line IN LISTS pgr_packages)
    string(STRIP "${line}" package)
    if(package STREQUAL "" OR package IN_LIST pgr_build_only OR package MATCHES "-dev(-tools)?$")
        continue()
    endif()
    list(APPEND pgr_runtime_packages ${package})
endforeach()
list(JOIN pgr_runtime_packages ", " pgr_depends)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pagorax)
set(CPACK_PACKAGE_VENDOR "Orvessa")
set(CPACK_PACKAGE_CONTACT "PagoraX <pagorax@orvessa.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Lettore dei libri di testo digitali")
set(CPACK_PACKAGE_DESCRIPTION "PagoraX reads the publisher's digital school textbooks: pages, their \
resources and exercises, annotations, concept maps and boards.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${pgr_depends}")
include(CPack)
