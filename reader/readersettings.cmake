# Values of the reading screen fixed when the program is built, written into
# reader/readersettings.h. Override them at configure time (-DPGR_PUBLISHER_DOMAIN=...).
set(PGR_PUBLISHER_DOMAIN "orvessa.example" CACHE STRING
    "The publisher's domain: addresses on it or below it are opened signed in")

configure_file(${CMAKE_CURRENT_LIST_DIR}/readersettings.h.in ${PROJECT_BINARY_DIR}/reader/readersettings.h @ONLY)
