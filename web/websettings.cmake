# Values of the web views and the reading screen fixed when the program is built, written into
# web/websettings.h. Override them at configure time (-DPGR_PUBLISHER_DOMAIN=...).
set(PGR_PUBLISHER_DOMAIN "orvessa.example" CACHE STRING
    "The publisher's domain: addresses on it or below it are opened signed in")
set(PGR_IMPRINT_DOMAIN "imprint.example" CACHE STRING
    "The domain of the publisher's imprint: https addresses on it or below it are opened signed in")
set(PGR_MAP_SITE_URL "https://mappe.orvessa.example" CACHE STRING
    "Base address (https) of the publisher's concept-map site")
set(PGR_FORMS_URL "https://moduli.example/forms" CACHE STRING
    "Address prefix of the outside forms service, opened in the system browser")
set(PGR_QUIZ_HOST "quiz.example" CACHE STRING
    "Host of the outside quiz service that runs in the system browser")
set(PGR_WEB_AUTH_HOST "" CACHE STRING
    "The one https host whose HTTP authentication the in-app browser answers (empty: none)")
set(PGR_WEB_AUTH_USER "" CACHE STRING "User name the in-app browser gives that host")
set(PGR_WEB_AUTH_PASSWORD "" CACHE STRING "Password the in-app browser gives that host")

configure_file(${CMAKE_CURRENT_LIST_DIR}/websettings.h.in ${PROJECT_BINARY_DIR}/web/websettings.h @ONLY)
