# kavex_library(NAME DIR <folder> | DIRS <folders...> [DEPS targets...])
# One static library per source folder, or per group of folders that form one
# layer of subsystems. Sources are globbed (non-recursive), so adding a file
# to a folder needs no CMake edit; a folder without sources yet becomes an
# interface library so that dependants still link.
function(kavex_library name)
  cmake_parse_arguments(A "" "DIR" "DIRS;DEPS" ${ARGN})
  set(srcs)
  foreach(dir ${A_DIR} ${A_DIRS})
    file(GLOB dir_srcs CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c ${dir}/*.S)
    list(APPEND srcs ${dir_srcs})
  endforeach()
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/include
                               ${PROJECT_BINARY_DIR}/generated)
    target_link_libraries(${name} PUBLIC ${A_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/include
                               ${PROJECT_BINARY_DIR}/generated)
    target_link_libraries(${name} INTERFACE ${A_DEPS})
  endif()
endfunction()

# kavex_test_suite(NAME LABEL <unit|integration|desktop> DIR <folder> [DEPS ...])
# One GoogleTest executable per test folder; each test case becomes a CTest
# test carrying the label. The shared test main isolates HOME and the XDG folders.
function(kavex_test_suite name)
  cmake_parse_arguments(A "" "LABEL;DIR" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${A_DIR}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE kavex_testsupport ${A_DEPS})
  gtest_discover_tests(${name}
    PROPERTIES LABELS ${A_LABEL}
    DISCOVERY_TIMEOUT 120
    TEST_PREFIX "${A_LABEL}.")
endfunction()
