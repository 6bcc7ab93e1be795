# The functions of the C interface, read from its header: each declaration
# there starts a line with MOJIYOSE_API and names its function before the first
# parenthesis. The list is what the shared library exports (the version script,
# the Windows module definition) and what tests/library_exports.cmake holds the
# built library to. A declaration this reading cannot take fails the
# configuration, rather than leaving a function out.
function(mojiyose_api_functions header out_var)
  file(STRINGS "${header}" declarations REGEX "^MOJIYOSE_API ")
  set(functions)
  foreach(declaration IN LISTS declarations)
    if(NOT declaration MATCHES "^MOJIYOSE_API [^(]*[ *](mojiyose_[a-z0-9_]+)\\(")
      message(FATAL_ERROR "${header}: no function name before '(' in: ${declaration}")
    endif()
    list(APPEND functions "${CMAKE_MATCH_1}")
  endforeach()
  if(NOT functions)
    message(FATAL_ERROR "${header} declares no MOJIYOSE_API function")
  endif()
  list(SORT functions)
  set(${out_var} "${functions}" PARENT_SCOPE)
endfunction()
