# libmojiyose, made of mojiyose_lib's objects: a shared library (ELF:
# libmojiyose.so.0, the SONAME, with the project's version in the file's name;
# Windows: mojiyose.dll and its import library libmojiyose.dll.a) and, outside
# Windows, a static library libmojiyose.a; then the headers, a pkg-config file
# and a CMake package (find_package(mojiyose): mojiyose::mojiyose and
# mojiyose::mojiyose_static). Included from CMakeLists.txt once mojiyose_lib
# exists.
#
# Only the functions the C header declares are exported: the objects are built
# with hidden visibility (the header marks its functions visible), and the link
# is given the header's list of functions, as a version script on ELF and as a
# module definition on Windows, so that nothing else (the C++ standard
# library's inline functions, linked statically on Windows) leaks out.
# tests/library_exports.cmake checks the result.

include(GNUInstallDirs)
include(CMakePackageConfigHelpers)
include(${CMAKE_CURRENT_LIST_DIR}/api_functions.cmake)

set(MOJIYOSE_SOVERSION 0)
set(MOJIYOSE_HEADER ${PROJECT_SOURCE_DIR}/include/mojiyose/mojiyose.h)
mojiyose_api_functions(${MOJIYOSE_HEADER} MOJIYOSE_API_FUNCTIONS)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${MOJIYOSE_HEADER})

set_target_properties(mojiyose_lib PROPERTIES C_VISIBILITY_PRESET hidden
                                              CXX_VISIBILITY_PRESET hidden
                                              VISIBILITY_INLINES_HIDDEN ON)

add_library(mojiyose_shared SHARED $<TARGET_OBJECTS:mojiyose_lib>)
set_target_properties(mojiyose_shared PROPERTIES OUTPUT_NAME mojiyose
                                                 EXPORT_NAME mojiyose
                                                 LINKER_LANGUAGE CXX
                                                 VERSION ${PROJECT_VERSION}
                                                 SOVERSION ${MOJIYOSE_SOVERSION})
target_link_libraries(mojiyose_shared PRIVATE Threads::Threads)
# The C++ header needs C++20: a C++ program linked with either target is
# compiled as C++20 at least (a C program is not concerned).
target_compile_features(mojiyose_shared INTERFACE cxx_std_20)
target_include_directories(mojiyose_shared INTERFACE
  $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
  $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
if(WIN32)
  # The import library keeps the name MinGW gives it, libmojiyose.dll.a. A
  # program that defines MOJIYOSE_DLL calls the functions through __imp_
  # pointers (dllimport); one that does not, through the import library's stubs.
  list(JOIN MOJIYOSE_API_FUNCTIONS "\n  " exported)
  file(CONFIGURE OUTPUT mojiyose.def CONTENT "LIBRARY mojiyose.dll\nEXPORTS\n  ${exported}\n" @ONLY)
  target_sources(mojiyose_shared PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/mojiyose.def)
  set_target_properties(mojiyose_shared PROPERTIES PREFIX "" IMPORT_PREFIX lib)
  target_compile_definitions(mojiyose_shared INTERFACE MOJIYOSE_DLL)
else()
  # One version node for the first interface. A function added later goes
  # into a node of its own (MOJIYOSE_0.61 ...), so that programs built against
  # it ask for that version; debian/libmojiyose0.symbols names the nodes.
  list(JOIN MOJIYOSE_API_FUNCTIONS ";\n    " exported)
  file(CONFIGURE OUTPUT mojiyose.map
       CONTENT "MOJIYOSE_0 {\n  global:\n    ${exported};\n  local:\n    *;\n};\n" @ONLY)
  target_link_options(mojiyose_shared PRIVATE
                      "LINKER:--version-script=${CMAKE_CURRENT_BINARY_DIR}/mojiyose.map")
  set_property(TARGET mojiyose_shared APPEND PROPERTY LINK_DEPENDS
               ${CMAKE_CURRENT_BINARY_DIR}/mojiyose.map)

  add_library(mojiyose_static STATIC $<TARGET_OBJECTS:mojiyose_lib>)
  set_target_properties(mojiyose_static PROPERTIES OUTPUT_NAME mojiyose
                                                   EXPORT_NAME mojiyose_static
                                                   LINKER_LANGUAGE CXX)
  target_link_libraries(mojiyose_static PRIVATE Threads::Threads)
  # The C++ runtime the objects need, named, so that a program whose link is
  # not C++ (a C project's) has it: the pkg-config file's Libs.private. (The
  # build is GCC's or Clang's with libstdc++, as Debian's.)
  target_link_libraries(mojiyose_static INTERFACE stdc++ m)
  target_compile_features(mojiyose_static INTERFACE cxx_std_20)
  target_include_directories(mojiyose_static INTERFACE
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
endif()

if(WIN32)
  # The C and C++ examples linked with the import library, which .ci/run runs
  # under Wine through the DLL beside them.
  enable_language(C)
  add_executable(library_example examples/convert.c)
  target_link_libraries(library_example PRIVATE mojiyose_shared)
  add_executable(library_example_cpp examples/convert.cc)
  target_link_libraries(library_example_cpp PRIVATE mojiyose_shared)
  # A program built against the header of 0.60 (tests/v0_60), through the
  # DLL: its names and their meanings (tests/names_0_60_test.c).
  add_executable(names_0_60_test tests/names_0_60_test.c)
  set_target_properties(names_0_60_test PROPERTIES C_STANDARD 99 C_STANDARD_REQUIRED ON)
  target_include_directories(names_0_60_test BEFORE PRIVATE tests/v0_60)
  target_link_libraries(names_0_60_test PRIVATE mojiyose_shared)

  # In the zip, beside mojiyose.exe: the DLL, its import library and the
  # headers under include/.
  install(TARGETS mojiyose_shared RUNTIME DESTINATION . ARCHIVE DESTINATION .)
  install(DIRECTORY include/ DESTINATION include)
else()
  set(cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/mojiyose)
  install(TARGETS mojiyose_shared mojiyose_static EXPORT mojiyoseTargets
          LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
          ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
  install(DIRECTORY include/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
  install(EXPORT mojiyoseTargets NAMESPACE mojiyose:: DESTINATION ${cmake_dir})
  configure_package_config_file(cmake/mojiyoseConfig.cmake.in mojiyoseConfig.cmake
                                INSTALL_DESTINATION ${cmake_dir})
  # 0.x releases keep the interface of libmojiyose.so.0.
  write_basic_package_version_file(mojiyoseConfigVersion.cmake COMPATIBILITY SameMajorVersion)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/mojiyoseConfig.cmake
                ${CMAKE_CURRENT_BINARY_DIR}/mojiyoseConfigVersion.cmake
          DESTINATION ${cmake_dir})

  # pkg-config: the directories relative to ${prefix} where they are below
  # it, and ${prefix} relative to the file's own directory (${pcfiledir}), so
  # that an installation made with `cmake --install build --prefix DIR`, or
  # moved, finds its files where they are.
  if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
    set(MOJIYOSE_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
  else()
    file(RELATIVE_PATH pc_up "/prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/prefix")
    string(REGEX REPLACE "/$" "" pc_up "${pc_up}")
    set(MOJIYOSE_PC_PREFIX "\${pcfiledir}/${pc_up}")
  endif()
  foreach(dir LIBDIR INCLUDEDIR)
    if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
      set(MOJIYOSE_PC_${dir} "${CMAKE_INSTALL_${dir}}")
    else()
      set(MOJIYOSE_PC_${dir} "\${prefix}/${CMAKE_INSTALL_${dir}}")
    endif()
  endforeach()
  configure_file(cmake/mojiyose.pc.in mojiyose.pc @ONLY)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/mojiyose.pc
          DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endif()

# The checks of the built library: its exports, and the examples of
# doc/library.md, extracted from it as they stand there and run against the
# command (tests/library_example_test.cmake).
if(MOJIYOSE_TESTS)
  add_test(NAME library_exports
           COMMAND ${CMAKE_COMMAND} -DHEADER=${MOJIYOSE_HEADER}
                   -DLIBRARY=$<TARGET_FILE:mojiyose_shared> -DFORMAT=elf
                   -DNM=${CMAKE_NM} -DOBJDUMP=${CMAKE_OBJDUMP}
                   -DSONAME=$<TARGET_SONAME_FILE_NAME:mojiyose_shared>
                   -DDOC=${PROJECT_SOURCE_DIR}/doc/library.md
                   -P ${PROJECT_SOURCE_DIR}/tests/library_exports.cmake)

  # Writes the first code block of LANG under the heading HEADING of
  # doc/library.md to OUT (rewritten only when it changes).
  function(mojiyose_doc_block heading lang out)
    set(doc_file ${PROJECT_SOURCE_DIR}/doc/library.md)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${doc_file})
    file(READ ${doc_file} doc)
    string(FIND "${doc}" "\n## ${heading}\n" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "doc/library.md has no heading '## ${heading}'")
    endif()
    string(SUBSTRING "${doc}" ${at} -1 doc)
    set(fence "\n```${lang}\n")
    string(FIND "${doc}" "${fence}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "doc/library.md has no ${lang} block under '## ${heading}'")
    endif()
    string(LENGTH "${fence}" length)
    math(EXPR at "${at} + ${length}")
    string(SUBSTRING "${doc}" ${at} -1 doc)
    string(FIND "${doc}" "\n```\n" at)
    math(EXPR at "${at} + 1")
    string(SUBSTRING "${doc}" 0 ${at} block)
    set(old "")
    if(EXISTS ${out})
      file(READ ${out} old)
    endif()
    if(NOT old STREQUAL block)
      file(WRITE ${out} "${block}")
    endif()
  endfunction()

  set(example_test ${PROJECT_SOURCE_DIR}/tests/library_example_test.cmake)
  # A cross-built program runs through the toolchain's emulator.
  set(run_built "")
  if(CMAKE_CROSSCOMPILING AND CMAKE_CROSSCOMPILING_EMULATOR)
    string(JOIN ";" run_built ${CMAKE_CROSSCOMPILING_EMULATOR} "")
  endif()
  set(example_args -DSAMPLE=${PROJECT_SOURCE_DIR}/sample/sample.txt)

  enable_language(C)
  # The finder's function of the guide, compiled as it stands there.
  mojiyose_doc_block("The interface" c ${CMAKE_CURRENT_BINARY_DIR}/library_doc_finder.c)
  add_library(library_doc_finder OBJECT ${CMAKE_CURRENT_BINARY_DIR}/library_doc_finder.c)
  target_include_directories(library_doc_finder PRIVATE ${PROJECT_SOURCE_DIR}/include)
  mojiyose_doc_block("An example in C" c ${CMAKE_CURRENT_BINARY_DIR}/library_doc_example.c)
  add_executable(library_doc_example ${CMAKE_CURRENT_BINARY_DIR}/library_doc_example.c)
  target_link_libraries(library_doc_example PRIVATE mojiyose_shared)
  add_test(NAME library_doc_example_c
           COMMAND ${CMAKE_COMMAND} "-DEXAMPLE=${run_built}$<TARGET_FILE:library_doc_example>"
                   -DSTDIO=ON "-DMOJIYOSE=${run_built}$<TARGET_FILE:mojiyose>" ${example_args} -DWORK=${CMAKE_CURRENT_BINARY_DIR}/library_doc_c
                   -P ${example_test})

  # The example programs of examples/, linked with the shared library, on the
  # same texts: the C one through a fixed output buffer smaller than its
  # output, reporting the reading and the pieces; the C++ one, whole and
  # streamed. (The Windows build's C example runs the same under Wine, from
  # .ci/run.)
  add_executable(example_convert_c examples/convert.c)
  target_link_libraries(example_convert_c PRIVATE mojiyose_shared)
  add_executable(example_convert_cpp examples/convert.cc)
  target_link_libraries(example_convert_cpp PRIVATE mojiyose_shared)
  set(example_report "(Shift_JIS|UTF-8|undecided), @PIECES@ pieces")
  add_test(NAME example_convert_c
           COMMAND ${CMAKE_COMMAND} "-DEXAMPLE=${run_built}$<TARGET_FILE:example_convert_c>"
                   -DSTDIO=INPUT "-DREPORT=${example_report}"
                   "-DMOJIYOSE=${run_built}$<TARGET_FILE:mojiyose>" ${example_args}
                   -DWORK=${CMAKE_CURRENT_BINARY_DIR}/example_c -P ${example_test})
  add_test(NAME example_convert_cpp
           COMMAND ${CMAKE_COMMAND} "-DEXAMPLE=${run_built}$<TARGET_FILE:example_convert_cpp>"
                   -DSTDIO=INPUT "-DMOJIYOSE=${run_built}$<TARGET_FILE:mojiyose>"
                   ${example_args} -DWORK=${CMAKE_CURRENT_BINARY_DIR}/example_cpp
                   -P ${example_test})

  # An installation to a prefix of its own, and the examples built against
  # it with pkg-config and with CMake (tests/install_test.cmake). Programs
  # built for the build machine: not in a cross build. A sanitized library
  # would need the sanitizers' runtime in every program linked with it.
  if(NOT CMAKE_CROSSCOMPILING AND NOT WIN32)
    set(install_skip "")
    if(MOJIYOSE_SANITIZE)
      set(install_skip "-DSKIP=the library is built with the sanitizers, which the programs "
                       "linked with it would need too")
      string(CONCAT install_skip ${install_skip})
    endif()
    add_test(NAME library_install
             COMMAND ${CMAKE_COMMAND} -DBUILD=${PROJECT_BINARY_DIR} -DSOURCE=${PROJECT_SOURCE_DIR}
                     -DWORK=${CMAKE_CURRENT_BINARY_DIR}/library_install -DCC=${CMAKE_C_COMPILER}
                     ${install_skip} -P ${PROJECT_SOURCE_DIR}/tests/install_test.cmake)
    set_tests_properties(library_install PROPERTIES SKIP_REGULAR_EXPRESSION "SKIPPED: ")
  endif()

  # The Python example loads the library into the build machine's interpreter:
  # not where the library is built for another processor.
  if(NOT CMAKE_CROSSCOMPILING)
    find_package(Python3 COMPONENTS Interpreter)
    mojiyose_doc_block("Using it from other languages" python
                       ${CMAKE_CURRENT_BINARY_DIR}/library_doc_example.py)
    set(python_example "")
    if(Python3_Interpreter_FOUND)
      set(python_example "${Python3_EXECUTABLE};${CMAKE_CURRENT_BINARY_DIR}/library_doc_example.py")
    endif()
    add_test(NAME library_doc_example_python
             COMMAND ${CMAKE_COMMAND} "-DEXAMPLE=${python_example}" -DSTDIO=OFF
                     -DOPTIONS=--convert=+punct -DMOJIYOSE=$<TARGET_FILE:mojiyose> ${example_args}
                     -DWORK=${CMAKE_CURRENT_BINARY_DIR}/library_doc_python -P ${example_test})
    # The interpreter finds libmojiyose.so.0 in the build directory. Where the
    # library is built with AddressSanitizer, the sanitizer's runtime must come
    # first in the process, which the interpreter is not built with; its leaks at
    # exit are the interpreter's.
    set(python_env "LD_LIBRARY_PATH=$<TARGET_FILE_DIR:mojiyose_shared>")
    if(MOJIYOSE_SANITIZE)
      execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libasan.so
                      OUTPUT_VARIABLE asan_runtime OUTPUT_STRIP_TRAILING_WHITESPACE)
      list(APPEND python_env "LD_PRELOAD=${asan_runtime}" "ASAN_OPTIONS=detect_leaks=0")
    endif()
    set_tests_properties(library_doc_example_python PROPERTIES ENVIRONMENT "${python_env}"
                                                               SKIP_REGULAR_EXPRESSION "SKIPPED: ")
  endif()
endif()
