# cmake -DMODULE=<shared object> -DOUTPUT=<file> -P KavexLibraryList.cmake
#
# Writes the shared libraries MODULE needs, directly or through others, one
# full path a line, in the order the system loader loads them (as `ldd`
# lists them). The program loads them one at a time before the module
# (src/ui/gtk/WebKitModule.cpp); a list that does not fit the machine it runs
# on only loses that. Without `ldd`, the list is empty.
execute_process(COMMAND ldd ${MODULE} OUTPUT_VARIABLE listing RESULT_VARIABLE result ERROR_QUIET)
set(paths "")
if(result EQUAL 0)
  string(REPLACE "\n" ";" lines "${listing}")
  foreach(line IN LISTS lines)
    if(line MATCHES "=> (/[^ \t]+) \\(")
      string(APPEND paths "${CMAKE_MATCH_1}\n")
    endif()
  endforeach()
endif()
file(WRITE ${OUTPUT} "${paths}")
