# Build settings an operator changes for their own build. They reach the code
# through the generated header "BuildSettings.h" (see src/common/BuildSettings.h.in).
set(KAVEX_PUBLISHER_NAME "Kavex Demo Publisher" CACHE STRING "Publisher shown in the uninstall entry")
# The language of the program's own texts (the default script, prompts), as a
# user-interface language code: 1 English, 2 simplified Chinese, 3 traditional
# Chinese, 4 Japanese, 5 Korean, 6 Malay, 7 Portuguese, 8 Thai, 9 Turkish,
# 10 Vietnamese, 11 Russian, 12 French. Message box buttons speak it.
set(KAVEX_PROGRAM_LANGUAGE 2 CACHE STRING "Language code of the program's own texts")
set(KAVEX_BUILD_DATE "" CACHE STRING "Build date text for assertion reports (default: configure date)")
if(NOT KAVEX_BUILD_DATE)
  string(TIMESTAMP KAVEX_BUILD_DATE_TEXT "%b %d %Y")
else()
  set(KAVEX_BUILD_DATE_TEXT "${KAVEX_BUILD_DATE}")
endif()
# Code signatures: the CA certificates (PEM files) whose contents are built
# into the program as its trust anchors, and the signer common names accepted
# for the game loader and the upgrades. The system's certificate store is
# trusted as well only when KAVEX_TRUST_SYSTEM_STORE is on: any public
# authority may issue a certificate that carries an accepted name.
set(KAVEX_TRUST_ANCHORS "" CACHE STRING "CA certificate PEM files trusted for signed loaders (;-separated)")
option(KAVEX_TRUST_SYSTEM_STORE "Also trust the system's certificate store for signed loaders and upgrades" OFF)
if(KAVEX_TRUST_SYSTEM_STORE)
  set(KAVEX_TRUST_SYSTEM_STORE_VALUE 1)
else()
  set(KAVEX_TRUST_SYSTEM_STORE_VALUE 0)
endif()
set(KAVEX_ACCEPTED_SIGNERS "Kavex Demo Publisher;Kavex Games;Kavex Loader Signing"
    CACHE STRING "Signer common names accepted for the game loader (;-separated)")
# Without anchors of the operator's, the build trusts the demo authority
# generated in the build folder (cmake/KavexDemoSigner.cmake).
include(KavexDemoSigner)
set(KAVEX_EFFECTIVE_TRUST_ANCHORS ${KAVEX_TRUST_ANCHORS})
if(NOT KAVEX_EFFECTIVE_TRUST_ANCHORS)
  set(KAVEX_EFFECTIVE_TRUST_ANCHORS ${KAVEX_DEMO_ANCHOR})
  # The demo authority's key lies in this build folder and changes with every
  # fresh folder: a program built like this trusts whoever holds that folder,
  # and the copies players already have stop trusting the next build's loaders.
  message(WARNING "KAVEX_TRUST_ANCHORS is empty: this build trusts the demo authority generated in "
                  "${KAVEX_DEMO_SIGNER_DIR}. Name your own CA certificate before you ship it "
                  "(README, \"Ship your own build\").")
endif()
set(KAVEX_TRUST_ANCHOR_PEM_TEXT "")
foreach(anchor IN LISTS KAVEX_EFFECTIVE_TRUST_ANCHORS)
  file(READ "${anchor}" anchor_text)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${anchor}")
  string(APPEND KAVEX_TRUST_ANCHOR_PEM_TEXT "${anchor_text}\n")
endforeach()
string(REPLACE "\\" "\\\\" KAVEX_TRUST_ANCHOR_PEM_TEXT "${KAVEX_TRUST_ANCHOR_PEM_TEXT}")
string(REPLACE "\"" "\\\"" KAVEX_TRUST_ANCHOR_PEM_TEXT "${KAVEX_TRUST_ANCHOR_PEM_TEXT}")
string(REPLACE "\r" "" KAVEX_TRUST_ANCHOR_PEM_TEXT "${KAVEX_TRUST_ANCHOR_PEM_TEXT}")
string(REPLACE "\n" "\\n" KAVEX_TRUST_ANCHOR_PEM_TEXT "${KAVEX_TRUST_ANCHOR_PEM_TEXT}")
set(KAVEX_ACCEPTED_SIGNER_NAMES_TEXT "")
foreach(signer IN LISTS KAVEX_ACCEPTED_SIGNERS)
  string(REPLACE "\"" "\\\"" signer "${signer}")
  string(APPEND KAVEX_ACCEPTED_SIGNER_NAMES_TEXT "u\"${signer}\", ")
endforeach()
string(APPEND KAVEX_ACCEPTED_SIGNER_NAMES_TEXT "u\"\"")
# The operator's addresses and the loader files accepted without a signature.
# The defaults serve the demo operator site on loopback port 8765.
set(KAVEX_DEMO_SITE "http://127.0.0.1:8765" CACHE STRING "Base address of the demo operator site")
set(KAVEX_SUPPORT_ADDRESS "${KAVEX_DEMO_SITE}/support" CACHE STRING "Support address added to loader error texts")
set(KAVEX_BLACKLIST_ADDRESS "${KAVEX_DEMO_SITE}/dev/bl" CACHE STRING "Loader blacklist address (path /dev/bl)")
set(KAVEX_STATISTICS_ADDRESS "${KAVEX_DEMO_SITE}/s" CACHE STRING "Statistics report address (path /s)")
set(KAVEX_INFORMATION_ADDRESS "${KAVEX_DEMO_SITE}/" CACHE STRING "Information address of the uninstall entry")
set(KAVEX_ACCEPTED_LOADER_DIGESTS "" CACHE STRING
    "MD5 digests (32 hex digits, ;-separated, at most four) of unsigned loader files accepted as they are")
set(KAVEX_ACCEPTED_LOADER_DIGESTS_TEXT "")
foreach(digest IN LISTS KAVEX_ACCEPTED_LOADER_DIGESTS)
  if(NOT digest MATCHES "^[0-9A-Fa-f]+$")
    message(FATAL_ERROR "KAVEX_ACCEPTED_LOADER_DIGESTS: not a hex digest: ${digest}")
  endif()
  string(APPEND KAVEX_ACCEPTED_LOADER_DIGESTS_TEXT "u\"${digest}\", ")
endforeach()
string(APPEND KAVEX_ACCEPTED_LOADER_DIGESTS_TEXT "u\"\"")
# The room a downloaded file (loader, upgrade, plug-in installer, hall
# program) may take; a body past it is cut off while it arrives.
set(KAVEX_DOWNLOAD_FILE_LIMIT "2147483648" CACHE STRING "Largest file a download may write, in bytes")
if(NOT KAVEX_DOWNLOAD_FILE_LIMIT MATCHES "^[1-9][0-9]*$")
  message(FATAL_ERROR "KAVEX_DOWNLOAD_FILE_LIMIT: not a byte count: ${KAVEX_DOWNLOAD_FILE_LIMIT}")
endif()
# The packages `make package` builds, and the desktop entry and AppStream file
# they carry. An operator's build sets these to their own names: the program
# installs as /usr/games/<KAVEX_PACKAGE_NAME> in the package of that name, the
# operator's tools in <KAVEX_PACKAGE_NAME>-dev.
set(KAVEX_PACKAGE_NAME "kavex" CACHE STRING "Name of the player's package and of the installed program")
set(KAVEX_PACKAGE_VERSION "${PROJECT_VERSION}" CACHE STRING "Version of the packages and of --version")
set(KAVEX_PACKAGE_MAINTAINER "Kavex Demo Publisher <packages@kavex.invalid>" CACHE STRING
    "Maintainer of the packages: \"Name <address>\"")
set(KAVEX_APP_ID "com.example.kavex" CACHE STRING
    "Reverse-DNS id of the desktop entry, the icons and the AppStream file")
set(KAVEX_APP_DISPLAY_NAME "Kavex" CACHE STRING "Name the desktop's menus show")
set(KAVEX_PACKAGE_SUMMARY "micro-client of the Kavex online game" CACHE STRING
    "One-line description of the player's package (lower case, no full stop)")
set(KAVEX_PACKAGE_DESCRIPTION
    "A small desktop program that signs the player in to the Kavex online game, lets them pick a server and plays the game in its own window. It keeps itself up to date and installs itself in the player's data folder on its first start."
    CACHE STRING "Longer description of the player's package, one paragraph")
set(KAVEX_PACKAGE_HOMEPAGE "" CACHE STRING "Home page of the game (empty: none)")
set(KAVEX_PACKAGE_LICENSE "LicenseRef-proprietary" CACHE STRING
    "SPDX expression of the program's licence (AppStream project_license, copyright file)")
# The same names as C string literals, for --help and --version.
foreach(setting KAVEX_PACKAGE_NAME KAVEX_PACKAGE_VERSION KAVEX_APP_DISPLAY_NAME KAVEX_PACKAGE_SUMMARY)
  string(REPLACE "\\" "\\\\" text "${${setting}}")
  string(REPLACE "\"" "\\\"" text "${text}")
  set(${setting}_C_TEXT "${text}")
endforeach()
file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/generated)
configure_file(${PROJECT_SOURCE_DIR}/src/common/BuildSettings.h.in
               ${PROJECT_BINARY_DIR}/generated/BuildSettings.h @ONLY)

