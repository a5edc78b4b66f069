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
file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/generated)
configure_file(${PROJECT_SOURCE_DIR}/src/common/BuildSettings.h.in
               ${PROJECT_BINARY_DIR}/generated/BuildSettings.h @ONLY)
