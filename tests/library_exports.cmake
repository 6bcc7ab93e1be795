# Holds a built libmojiyose to the interface: the functions it exports are
# exactly the MOJIYOSE_API functions of the C header, no more (a hidden
# function, an inline of the C++ standard library) and no fewer.
#   cmake -DHEADER=include/mojiyose/mojiyose.h -DLIBRARY=<file> -DFORMAT=elf|pe
#         -DNM=<nm> -DOBJDUMP=<objdump> [-DSONAME=libmojiyose.so.0] [-DDOC=doc/library.md]
#         -P tests/library_exports.cmake
# With DOC, the guide must name each of the functions too, and its Python
# structure must have the fields of mojiyose_options.
# ELF (FORMAT=elf): the defined dynamic symbols (nm -D), each a function of the
# version MOJIYOSE_0, and the SONAME; and no call of abort() or exit(). PE (FORMAT=pe): the DLL's export table
# (objdump -p).
cmake_minimum_required(VERSION 3.20)
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/api_functions.cmake)
mojiyose_api_functions("${HEADER}" expected)

function(run out_var)
  execute_process(COMMAND ${ARGN} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${ARGN}: exit status ${status}\n${err}")
  endif()
  set(${out_var} "${out}" PARENT_SCOPE)
endfunction()

# The lines that list the exports: each is one to skip, one that names an
# exported function, or one that fails the check; a line matching `end` ends
# the list.
if(FORMAT STREQUAL "elf")
  run(symbols ${NM} -D --defined-only "${LIBRARY}")
  string(REPLACE "\n" ";" lines "${symbols}")
  # "ADDRESS TYPE NAME@@VERSION"; the version node itself is an absolute
  # symbol of its own name.
  set(skip "^$|^[0-9a-f]+ A MOJIYOSE_0$")
  set(take "^[0-9a-f]+ T (mojiyose_[a-z0-9_]+)@@MOJIYOSE_0$")
  set(end "\n")  # none
  run(headers ${OBJDUMP} -p "${LIBRARY}")
  if(NOT headers MATCHES "\n  SONAME +([^\n]+)\n" OR NOT CMAKE_MATCH_1 STREQUAL SONAME)
    message(FATAL_ERROR "${LIBRARY}: the SONAME is '${CMAKE_MATCH_1}', not '${SONAME}'")
  endif()
elseif(FORMAT STREQUAL "pe")
  run(headers ${OBJDUMP} -p "${LIBRARY}")
  # The export table's names: "\t[   N] NAME" after "[Ordinal/Name Pointer] Table".
  string(FIND "${headers}" "[Ordinal/Name Pointer] Table\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${LIBRARY} has no export table:\n${headers}")
  endif()
  string(SUBSTRING "${headers}" ${at} -1 table)
  string(REPLACE "\n" ";" lines "${table}")
  list(POP_FRONT lines)
  set(skip "\n")  # none
  set(take "^\t\\[ *[0-9]+\\] (mojiyose_[a-z0-9_]+)$")
  set(end "^([^\t]|$)")
else()
  message(FATAL_ERROR "FORMAT must be elf or pe, not '${FORMAT}'")
endif()

set(exported)
set(wrong)
foreach(line IN LISTS lines)
  if(line MATCHES "${end}")
    break()
  elseif(line MATCHES "${skip}")
    continue()
  elseif(line MATCHES "${take}")
    list(APPEND exported "${CMAKE_MATCH_1}")
  else()
    list(APPEND wrong "${line}")
  endif()
endforeach()

list(SORT exported)
if(wrong OR NOT exported STREQUAL expected)
  list(JOIN wrong "\n  " wrong)
  list(JOIN exported " " exported)
  list(JOIN expected " " expected)
  message(FATAL_ERROR "${LIBRARY} exports what the header does not declare, or misses some:\n"
                      "  exported: ${exported}\n  declared: ${expected}\n  other symbols:\n  ${wrong}")
endif()
# The library never ends the process of its own (doc/library.md, "Errors are
# values"): an ELF library calls none of the C library's functions that do.
if(FORMAT STREQUAL "elf")
  run(undefined ${NM} -D --undefined-only "${LIBRARY}")
  if(undefined MATCHES " U (abort|exit|_exit|_Exit|quick_exit)(@[^\n]*)?\n")
    message(FATAL_ERROR "${LIBRARY} calls ${CMAKE_MATCH_1}(), which ends the process")
  endif()
endif()
# The guide names every function, as `name(`.
if(DOC)
  file(READ "${DOC}" guide)
  set(missing)
  foreach(function IN LISTS expected)
    string(FIND "${guide}" "`${function}(" at)
    if(at EQUAL -1)
      list(APPEND missing "${function}")
    endif()
  endforeach()
  if(missing)
    message(FATAL_ERROR "${DOC} does not describe ${missing}")
  endif()
  # Its Python structure has the fields of struct mojiyose_options, in order.
  file(READ "${HEADER}" header)
  if(NOT header MATCHES "\ntypedef struct mojiyose_options {\n(.*)\n} mojiyose_options;")
    message(FATAL_ERROR "${HEADER}: no typedef struct mojiyose_options")
  endif()
  # A declaration is "  TYPE NAME;" on a line of its own (";" written "!" here,
  # since it separates CMake's list items).
  string(REPLACE ";" "!" body "\n${CMAKE_MATCH_1}")
  string(REGEX MATCHALL "\n  [a-z][a-z_ *]*!" c_fields "${body}")
  list(TRANSFORM c_fields REPLACE "^\n  [a-z_ *]*[ *]([a-z_]+)!$" "\\1")
  string(REGEX MATCHALL "\\(\"[a-z_]+\", ctypes\\.c_[a-z_]+\\)" python_fields "${guide}")
  list(TRANSFORM python_fields REPLACE "^\\(\"([a-z_]+)\".*$" "\\1")
  if(NOT python_fields STREQUAL c_fields)
    message(FATAL_ERROR "${DOC}: the Python structure's fields are '${python_fields}', "
                        "the header's '${c_fields}'")
  endif()
endif()
list(LENGTH exported count)
message(STATUS "${LIBRARY}: exports the ${count} functions of the header and nothing else")
