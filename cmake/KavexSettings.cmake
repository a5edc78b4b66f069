# Build settings an operator changes for their own build. They reach the code
# through the generated header "BuildSettings.h" (see src/common/BuildSettings.h.in).
set(KAVEX_PUBLISHER_NAME "Kavex Demo Publisher" CACHE STRING "Publisher shown in the uninstall entry")
set(KAVEX_BUILD_DATE "" CACHE STRING "Build date text for assertion reports (default: configure date)")
if(NOT KAVEX_BUILD_DATE)
  string(TIMESTAMP KAVEX_BUILD_DATE_TEXT "%b %d %Y")
else()
  set(KAVEX_BUILD_DATE_TEXT "${KAVEX_BUILD_DATE}")
endif()
file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/generated)
configure_file(${PROJECT_SOURCE_DIR}/src/common/BuildSettings.h.in
               ${PROJECT_BINARY_DIR}/generated/BuildSettings.h @ONLY)
