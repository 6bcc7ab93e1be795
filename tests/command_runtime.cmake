# Holds a built command that carries its C++ runtime (MOJIYOSE_STATIC_RUNTIME)
# to it: the shared libraries its dynamic section needs are the C library's
# alone, neither libstdc++ nor libgcc_s.
#   cmake -DCOMMAND=<file> -DOBJDUMP=<objdump> -P tests/command_runtime.cmake
cmake_minimum_required(VERSION 3.20)
execute_process(COMMAND ${OBJDUMP} -p "${COMMAND}" OUTPUT_VARIABLE headers
                ERROR_VARIABLE err RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p ${COMMAND}: exit status ${status}\n${err}")
endif()
string(REGEX MATCHALL "\n +NEEDED +[^\n]+" needed "${headers}")
# A command with no NEEDED line at all is not what this build makes: the
# headers were not read as they should have been.
if(NOT needed MATCHES "libc\\.so")
  message(FATAL_ERROR "${COMMAND}: no NEEDED entry for the C library in:\n${headers}")
endif()
foreach(entry IN LISTS needed)
  string(REGEX REPLACE "^\n +NEEDED +" "" library "${entry}")
  if(library MATCHES "^lib(stdc\\+\\+|gcc_s)\\.")
    message(FATAL_ERROR "${COMMAND} needs the shared ${library}: it was to carry it")
  endif()
  message(STATUS "needs ${library}")
endforeach()
