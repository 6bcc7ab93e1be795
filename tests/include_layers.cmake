# Holds the #include lines of the code to the layers of doc/design.md
# ("Layers"): each folder includes headers of its own layer and of those below
# it, never of one above; and the command (src/cli) reaches the library
# through its interface alone, never into src/convert or src/library (nor
# does src/textio include src/library).
#   cmake -DROOT=<source tree> -P tests/include_layers.cmake
# The layers, lowest first: the C interface (include/mojiyose), src/platform,
# src/convert, src/library, src/textio, src/cli. Tests (*_test.cc,
# *_perftest.cc) are left out: the test programs sit above every layer.
# An include of "FOLDER/..." whose FOLDER is no layer, or of a header with no
# folder at all, is refused too: every header the code includes is placed.
#   cmake -DSELF_TEST=<empty folder> -P tests/include_layers.cmake
# holds the check itself to a small tree made there: it must refuse each
# include that runs up, and pass the same tree without them.
cmake_minimum_required(VERSION 3.20)

if(SELF_TEST)
  set(tree "${SELF_TEST}/tree")
  file(REMOVE_RECURSE "${tree}")
  # name -> its include lines ("|" between them)
  set(fixture
      "include/mojiyose/mojiyose.h=<stddef.h>"
      "src/platform/file.h=<sys/stat.h>|\"mojiyose/mojiyose.h\""
      "src/convert/rules.h=\"platform/file.h\"|<cstdint>"
      "src/convert/rules_test.cc=\"cli/run.h\"|\"sjis.h\""
      "src/textio/writer.h=\"convert/rules.h\""
      "src/library/api.cc=\"convert/rules.h\"|\"mojiyose/mojiyose.h\""
      "src/cli/run.h=\"textio/writer.h\"|\"platform/file.h\"|\"mojiyose/mojiyose.h\"")
  set(planted
      "src/platform/up.h=\"convert/rules.h\""
      "src/cli/reach.cc=\"cli/run.h\"|\"convert/rules.h\""
      "src/convert/back.h=\"textio/writer.h\""
      "src/textio/loose.h=\"loose.h\""
      "src/textio/inside.h=\"library/api.h\"")
  function(write_tree entries)
    foreach(entry IN LISTS entries)
      string(REGEX MATCH "^([^=]+)=(.*)$" _ "${entry}")
      string(REPLACE "|" "\n#include " body "#include ${CMAKE_MATCH_2}\n")
      file(WRITE "${tree}/${CMAKE_MATCH_1}" "${body}")
    endforeach()
  endfunction()
  function(check_tree result_var output_var)
    execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${tree} -P ${CMAKE_CURRENT_LIST_FILE}
                    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
    set(${result_var} "${result}" PARENT_SCOPE)
    set(${output_var} "${out}" PARENT_SCOPE)
  endfunction()
  write_tree("${fixture}")
  check_tree(result out)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "the check refuses a tree that keeps to the layers:\n${out}")
  endif()
  write_tree("${planted}")
  check_tree(result out)
  string(REGEX REPLACE "\n *" " " out "${out}")
  set(missing)
  foreach(want
          "src/platform/up.h: includes convert/rules.h: platform is below convert"
          "src/cli/reach.cc: includes convert/rules.h: the command uses the library's interface"
          "src/convert/back.h: includes textio/writer.h: convert is below textio"
          "src/textio/loose.h: includes \"loose.h\", in no layer"
          "src/textio/inside.h: includes library/api.h: textio does not include library")
    string(FIND "${out}" "${want}" at)
    if(at EQUAL -1)
      list(APPEND missing "${want}")
    endif()
  endforeach()
  if(result EQUAL 0 OR missing OR out MATCHES "rules_test|reach.cc: includes cli/")
    message(FATAL_ERROR "the check did not refuse exactly the includes planted (exit status "
                        "${result}; not said: ${missing}):\n${out}")
  endif()
  message(STATUS "the check refuses each include planted, and passes the tree without them")
  return()
endif()

if(NOT ROOT)
  message(FATAL_ERROR "ROOT (the source tree) is not given")
endif()

set(layers mojiyose platform convert library textio cli)
# What a layer may not include although it lies below: the command's way to
# the library is include/mojiyose alone, and textio has no use for the
# library's insides.
set(barred_cli convert library)
set(barred_textio library)

file(GLOB_RECURSE files RELATIVE "${ROOT}"
     "${ROOT}/src/*.h" "${ROOT}/src/*.cc" "${ROOT}/src/*.inc"
     "${ROOT}/include/*.h" "${ROOT}/include/*.hpp")
list(SORT files)
set(wrong)
set(checked 0)
foreach(file IN LISTS files)
  if(file MATCHES "_(perf)?test\\.cc$")
    continue()
  endif()
  if(file MATCHES "^include/mojiyose/[^/]+$")
    set(layer mojiyose)
  elseif(file MATCHES "^src/([^/]+)/")
    set(layer "${CMAKE_MATCH_1}")
  else()
    list(APPEND wrong "${file}: in no layer")
    continue()
  endif()
  list(FIND layers "${layer}" rank)
  if(rank EQUAL -1)
    list(APPEND wrong "${file}: src/${layer} is no layer of doc/design.md")
    continue()
  endif()
  math(EXPR checked "${checked} + 1")
  file(STRINGS "${ROOT}/${file}" includes REGEX "^[ \t]*#[ \t]*include")
  foreach(line IN LISTS includes)
    if(NOT line MATCHES "#[ \t]*include[ \t]*([\"<])([^\">]+)[\">]")
      list(APPEND wrong "${file}: an include this check cannot read: ${line}")
      continue()
    endif()
    set(quoted "${CMAKE_MATCH_1}")
    set(header "${CMAKE_MATCH_2}")
    if(header MATCHES "^([^/]+)/")
      set(to "${CMAKE_MATCH_1}")
    else()
      set(to "")
    endif()
    list(FIND layers "${to}" to_rank)
    if(to_rank EQUAL -1)
      # <cstdint>, <sys/stat.h>: the system's. A quoted header must be placed.
      if(quoted STREQUAL "\"")
        list(APPEND wrong "${file}: includes \"${header}\", in no layer")
      endif()
      continue()
    endif()
    if(to_rank GREATER rank)
      list(APPEND wrong "${file}: includes ${header}: ${layer} is below ${to}")
    elseif(layer STREQUAL "cli" AND to IN_LIST barred_cli)
      list(APPEND wrong
           "${file}: includes ${header}: the command uses the library's interface, not src/${to}")
    elseif(to IN_LIST barred_${layer})
      list(APPEND wrong "${file}: includes ${header}: ${layer} does not include ${to}")
    endif()
  endforeach()
endforeach()

if(checked EQUAL 0)
  message(FATAL_ERROR "${ROOT}: no file of src/ or include/ found")
endif()
if(wrong)
  list(JOIN wrong "\n  " wrong)
  message(FATAL_ERROR "includes against the layers of doc/design.md:\n  ${wrong}")
endif()
message(STATUS "the includes of ${checked} files keep to the layers")
