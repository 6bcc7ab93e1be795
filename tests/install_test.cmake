# Installs the build to a prefix of its own, as a new user does with
# `cmake --install build --prefix DIR`, and builds the example programs
# against that installation as doc/library.md says to: with pkg-config (the
# shared library, and a static program), from a CMake project whose only
# language is C (mojiyose::mojiyose_static, which must bring the C++ runtime
# itself), and from a C++ project that asks for no C++ standard
# (mojiyose::mojiyose, which must ask for C++20). Each converts the sample,
# and must write sample/sample.expected.txt.
#   cmake -DBUILD=<build dir> -DSOURCE=<source dir> -DWORK=<dir> -DCC=<C compiler>
#         [-DSKIP=<why>] -P tests/install_test.cmake
cmake_minimum_required(VERSION 3.20)
if(SKIP)
  message("SKIPPED: ${SKIP}")
  return()
endif()

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${what}: exit status ${status}\n${out}${err}")
  endif()
endfunction()

# Runs PROGRAM on the sample (with the installed library on the loader's
# path) and holds its output to the expected bytes.
function(converts program)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env "LD_LIBRARY_PATH=${prefix}/lib"
                          "${program}" "${SOURCE}/sample/sample.txt"
                  OUTPUT_FILE "${WORK}/out.txt" ERROR_VARIABLE err RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${program}: exit status ${status}\n${err}")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${WORK}/out.txt"
                          "${SOURCE}/sample/sample.expected.txt" RESULT_VARIABLE differ)
  if(NOT differ EQUAL 0)
    message(FATAL_ERROR "${program} writes other bytes than sample/sample.expected.txt")
  endif()
  message(STATUS "${program}: converts the sample")
endfunction()

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
set(prefix "${WORK}/prefix")
run("cmake --install" ${CMAKE_COMMAND} --install "${BUILD}" --prefix "${prefix}")
file(GLOB pc_file "${prefix}/lib*/pkgconfig/mojiyose.pc" "${prefix}/lib/*/pkgconfig/mojiyose.pc")
if(NOT pc_file)
  message(FATAL_ERROR "no mojiyose.pc under ${prefix}")
endif()

# pkg-config, as the guide has it: the flags found from the installed file.
find_program(PKG_CONFIG NAMES pkg-config pkgconf)
if(NOT PKG_CONFIG)
  if(DEFINED ENV{MOJIYOSE_REQUIRE_CAPABILITIES})
    message(FATAL_ERROR "pkg-config was not found")
  endif()
  message("SKIPPED: pkg-config was not found")
  return()
endif()
get_filename_component(pc_dir "${pc_file}" DIRECTORY)
foreach(form shared static)
  set(static_flag "")
  set(static_link "")
  if(form STREQUAL "static")
    set(static_flag --static)
    set(static_link -static)
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E env "PKG_CONFIG_PATH=${pc_dir}" ${PKG_CONFIG}
                          ${static_flag} --cflags --libs mojiyose
                  OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "pkg-config ${static_flag} --cflags --libs mojiyose: exit status ${status}")
  endif()
  separate_arguments(flags UNIX_COMMAND "${flags}")
  run("cc ${static_link} convert.c $(pkg-config ${static_flag} --cflags --libs mojiyose)"
      ${CC} ${static_link} -o "${WORK}/pc_${form}" "${SOURCE}/examples/convert.c" ${flags})
  converts("${WORK}/pc_${form}")
endforeach()

# CMake: a C project with the static library, a C++ one with the shared.
file(WRITE "${WORK}/c/CMakeLists.txt" "cmake_minimum_required(VERSION 3.20)
project(prog C)
find_package(mojiyose 0.60 REQUIRED)
add_executable(prog \"${SOURCE}/examples/convert.c\")
target_link_libraries(prog PRIVATE mojiyose::mojiyose_static)
")
file(WRITE "${WORK}/cpp/CMakeLists.txt" "cmake_minimum_required(VERSION 3.20)
project(prog CXX)
find_package(mojiyose 0.60 REQUIRED)
add_executable(prog \"${SOURCE}/examples/convert.cc\")
target_link_libraries(prog PRIVATE mojiyose::mojiyose)
")
foreach(project c cpp)
  run("cmake -S ${project}" ${CMAKE_COMMAND} -S "${WORK}/${project}" -B "${WORK}/${project}/build"
      "-DCMAKE_PREFIX_PATH=${prefix}" -DCMAKE_BUILD_TYPE=Release)
  run("cmake --build ${project}" ${CMAKE_COMMAND} --build "${WORK}/${project}/build")
  converts("${WORK}/${project}/build/prog")
endforeach()
