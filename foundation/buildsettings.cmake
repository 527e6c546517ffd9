# Values fixed when the program is built, written into foundation/buildsettings.h.
# Every one can be overridden at configure time (-DPGR_API_URL=...).
set(PGR_BUILD_STAMP "1714142889" CACHE STRING "Decimal stamp of this build")
set(PGR_GIT_BRANCH "master" CACHE STRING "Branch the program was built from")
set(PGR_GIT_COMMIT "ef5782f02" CACHE STRING "Commit the program was built from")
set(PGR_BUILD_TYPE "Release" CACHE STRING "Build type shown in the version notes")
set(PGR_API_URL "https://api.orvessa.example/v5/" CACHE STRING "Default address of the REST service")
set(PGR_ANALYTICS_URL "https://analytics.orvessa.example" CACHE STRING
    "Base address of the analytics service, without a trailing slash")
# Mixed into the fingerprint of every analytics request; the service shares it.
set(PGR_ANALYTICS_FINGERPRINT "pgr-sample" CACHE STRING "The analytics fingerprint text (10 ASCII characters)")
string(LENGTH "${PGR_ANALYTICS_FINGERPRINT}" _fingerprint_length)
if(NOT _fingerprint_length EQUAL 10)
    message(FATAL_ERROR "PGR_ANALYTICS_FINGERPRINT must be 10 characters long")
endif()
set(PGR_SUPPORT_URL "https://support.orvessa.example/support/solutions/4000008867" CACHE STRING
    "The publisher's support page")
set(PGR_CLOUD_STATE_SUPPORT_URL "https://support.orvessa.example/support/solutions/articles/cloud-states"
    CACHE STRING "Support article on cloud states")
set(PGR_WEB_MAPS_URL "https://mappe.orvessa.example" CACHE STRING
    "Base address of the publisher's web concept maps, without a trailing slash")
set(PGR_EDI_HELP_URL "https://support.orvessa.example/support/solutions/articles/edizione-insegnante" CACHE STRING
    "Help article on the teacher's edition")
set(PGR_COPYRIGHT_NOTICE "Copyright (C) %1 Orvessa. Tutti i diritti riservati." CACHE STRING
    "Owner's notice; %1 is the current year")
set(PGR_EXTERNAL_HOSTS
    "www.orvessa.example" "scuola.orvessa.example" "portale.orvessa.example" "catalogo.orvessa.example"
    "docenti.orvessa.example" "studenti.orvessa.example" "shop.orvessa.example" "blog.orvessa.example"
    "formazione.orvessa.example" "eventi.orvessa.example" "adozioni.orvessa.example" "risorse.orvessa.example"
    "digitale.orvessa.example" "idee.orvessa.example" "www.imprint.example"
    CACHE STRING "Hosts of the publisher's web portals that open in the system browser")

set(_hosts "")
foreach(host IN LISTS PGR_EXTERNAL_HOSTS)
    list(APPEND _hosts "\"${host}\"")
endforeach()
list(JOIN _hosts ", " PGR_EXTERNAL_HOSTS_INIT)
configure_file(${CMAKE_CURRENT_LIST_DIR}/buildsettings.h.in ${PROJECT_BINARY_DIR}/foundation/buildsettings.h @ONLY)
