# Addresses the panels open, fixed when the program is built and written into
# panels/panelssettings.h. Override them at configure time (-DPGR_MAPS_SERVICE_URL=...).
set(PGR_MAPS_SERVICE_URL "https://mappe.orvessa.example/" CACHE STRING
    "Home address of the publisher's web concept-map service")

configure_file(${CMAKE_CURRENT_LIST_DIR}/panelssettings.h.in ${PROJECT_BINARY_DIR}/panels/panelssettings.h @ONLY)
