# Addresses of the outside services the account side talks to, fixed when the
# program is built and written into account/accountsettings.h. Every one can be
# overridden at configure time (-DPGR_API_MAIN_ROOT=...).
set(PGR_API_MAIN_ROOT "https://api.orvessa.example/" CACHE STRING "Root of the main REST API host (ends with /)")
set(PGR_API_FAST_ROOT "https://fastapi.orvessa.example/" CACHE STRING "Root of the fast REST API host (ends with /)")
set(PGR_PING_URL "https://www.orvessa.example/ping" CACHE STRING "The product site's ping address")
set(PGR_GOOGLE_AUTH_URL "https://accounts.google.example/o/oauth2/v2/auth" CACHE STRING
    "Google's OAuth 2.0 authorization endpoint")
set(PGR_GOOGLE_TOKEN_URL "https://oauth2.google.example/token" CACHE STRING "Google's OAuth 2.0 token endpoint")
set(PGR_GOOGLE_CLIENT_ID "pagorax-desktop.apps.example" CACHE STRING "The program's OAuth client id")
set(PGR_GOOGLE_CLIENT_SECRET "pagorax-desktop-client-secret" CACHE STRING "The program's OAuth client secret")
set(PGR_IDP_GOOGLE_LOGIN_URL "https://idp.orvessa.example/google/app/login" CACHE STRING
    "The identity provider's Google login address")
set(PGR_PASSWORD_RECOVERY_URL "https://my.orvessa.example/recuperaPassword" CACHE STRING
    "The portal's password-recovery page")
set(PGR_SCHOOL_LANDING_URL "https://vorsadigitale.example/#/landing/" CACHE STRING
    "The school platform's landing page")

configure_file(${CMAKE_CURRENT_LIST_DIR}/accountsettings.h.in ${PROJECT_BINARY_DIR}/account/accountsettings.h @ONLY)
