# Addresses the shell shows or opens, fixed when the program is built and written
# into shell/shellsettings.h. Every one can be overridden at configure time.
set(PGR_SITE_URL "https://www.orvessa.example" CACHE STRING "The product site (its help page is /help)")
set(PGR_PORTAL_URL "https://my.orvessa.example" CACHE STRING
    "The publisher's account portal (the schools profile page is /registrazione/profilo/scuole)")
set(PGR_SUPPORT_SITE_URL "https://supporto.orvessa.example" CACHE STRING
    "The support site (the new bookshelf page is /nuova-libreria)")

# Where the installed program finds its sample books, from the folder of `pgr`.
include(GNUInstallDirs)
file(RELATIVE_PATH PGR_SAMPLE_BOOKS_FROM_PROGRAM ${CMAKE_INSTALL_FULL_BINDIR}
    ${CMAKE_INSTALL_FULL_DATADIR}/pagorax/samplebooks)

configure_file(${CMAKE_CURRENT_LIST_DIR}/shellsettings.h.in ${PROJECT_BINARY_DIR}/shell/shellsettings.h @ONLY)
