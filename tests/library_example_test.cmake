# Runs an example program of doc/library.md (extracted from it at configure
# time) on texts, and holds its output to the command's byte for byte.
# And the example programs of examples/, built from there.
#   cmake -DEXAMPLE=<command;args> -DSTDIO=ON|OFF|INPUT -DMOJIYOSE=<the command[;args]>
#         [-DOPTIONS=<the command's options>] [-DREPORT=<regex>]
#         -DSAMPLE=sample/sample.txt -DWORK=<dir> -P tests/library_example_test.cmake
# STDIO=ON: the example reads standard input and writes standard output;
# OFF: it is given INPUT and OUTPUT; INPUT: it is given INPUT and writes
# standard output. Its standard error must be empty, or, with REPORT, one
# line that matches that expression whole, in which "@PIECES@" stands for the
# command's count of line pieces (a LF ends one; the text's last, unended, is
# one more). (execute_process gives a CR LF as a LF.) Without
# EXAMPLE (no Python found) the test is skipped, or fails where
# MOJIYOSE_REQUIRE_CAPABILITIES is set.
cmake_minimum_required(VERSION 3.20)
if(NOT EXAMPLE)
  if(DEFINED ENV{MOJIYOSE_REQUIRE_CAPABILITIES})
    message(FATAL_ERROR "the example's interpreter was not found at configure time")
  endif()
  message("SKIPPED: the example's interpreter was not found at configure time")
  return()
endif()

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
# The texts: empty; the sample (Shift_JIS); the sample and a UTF-8 text
# repeated past the examples' buffers (64 KiB at most), so that buffers end
# inside characters and between a katakana and its voicing mark.
file(READ "${SAMPLE}" sample)
string(REPEAT "${sample}" 3000 sample_long)
string(REPEAT "ﾃﾞｰﾀ番号：１２３４５\r\nｶﾞｲﾄﾞﾌﾞｯｸ　ＶＯＬ．３｡｢ﾀﾜｰ｣ｳﾞ\n価格：￥１，５００\r\n" 4000 utf8_long)
file(WRITE "${WORK}/empty.txt" "")
file(WRITE "${WORK}/sample.txt" "${sample}")
file(WRITE "${WORK}/sample-long.txt" "${sample_long}")
file(WRITE "${WORK}/utf8-long.txt" "${utf8_long}ｶ")

foreach(text empty sample sample-long utf8-long)
  set(in "${WORK}/${text}.txt")
  set(expected "${WORK}/${text}.expected")
  set(out "${WORK}/${text}.out")
  execute_process(COMMAND ${MOJIYOSE} -q ${OPTIONS} "${in}" "${expected}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "mojiyose ${OPTIONS} ${text}.txt: exit status ${status}")
  endif()
  if(STDIO STREQUAL "INPUT")
    execute_process(COMMAND ${EXAMPLE} "${in}" OUTPUT_FILE "${out}" ERROR_VARIABLE err
                    RESULT_VARIABLE status)
  elseif(STDIO)
    execute_process(COMMAND ${EXAMPLE} INPUT_FILE "${in}" OUTPUT_FILE "${out}"
                    ERROR_VARIABLE err RESULT_VARIABLE status)
  else()
    execute_process(COMMAND ${EXAMPLE} "${in}" "${out}" ERROR_VARIABLE err RESULT_VARIABLE status)
  endif()
  set(report_ok FALSE)
  if(DEFINED REPORT)
    file(READ "${in}" content)
    string(REGEX MATCHALL "\n" lfs "${content}")
    list(LENGTH lfs pieces)
    if(NOT content MATCHES "(^|\n)$")
      math(EXPR pieces "${pieces} + 1")
    endif()
    string(REPLACE "@PIECES@" "${pieces}" report "${REPORT}")
    if(err MATCHES "^${report}\r?\n$")
      set(report_ok TRUE)
    endif()
  elseif(err STREQUAL "")
    set(report_ok TRUE)
  endif()
  if(NOT status EQUAL 0 OR NOT report_ok)
    message(FATAL_ERROR "${EXAMPLE} on ${text}.txt: exit status ${status}, error output:\n${err}")
  endif()
  execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${expected}" "${out}"
                  RESULT_VARIABLE differ)
  if(NOT differ EQUAL 0)
    file(SIZE "${expected}" expected_size)
    file(SIZE "${out}" out_size)
    message(FATAL_ERROR "${text}.txt: the example wrote ${out_size} bytes that differ from the "
                        "command's ${expected_size} (both in ${WORK})")
  endif()
  file(SIZE "${out}" size)
  message(STATUS "${text}.txt: ${size} bytes, the command's")
endforeach()
