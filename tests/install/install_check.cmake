# Steps of the install test, run with cmake -P and -DSTEP=install|pkgconfig|cmake.
#   install:   cmake --install BUILD_DIR --prefix PREFIX; exactly the library, its links, the header and the
#              package files are installed.
#   pkgconfig: compiles host.c with CC and the flags pkg-config gives for corvane (searching the installed
#              copy's pkgconfig folder alone), then runs it.
#   cmake:     builds host_cmake/ with find_package(Corvane) and CMAKE_PREFIX_PATH=PREFIX, then runs it.
# A step prints "SKIPPED:" when a tool it needs is absent. HOST_FLAGS (words separated by spaces) is added
# to compiling and linking the hosts, HOST_LIBS to linking them: the sanitizer flags and runtime when the
# library was built with them.

cmake_minimum_required(VERSION 3.22)
separate_arguments(host_flag_list UNIX_COMMAND "${HOST_FLAGS}")
separate_arguments(host_lib_list UNIX_COMMAND "${HOST_LIBS}")

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what} failed (${rc}):\n${ARGN}\n${out}\n${err}")
  endif()
  set(run_output "${out}" PARENT_SCOPE)
endfunction()

set(libdir "${PREFIX}/${LIBDIR}")

if(STEP STREQUAL "install")
  file(REMOVE_RECURSE "${PREFIX}")
  run("cmake --install" "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}")
  set(expected
    "${INCLUDEDIR}/corvane.h"
    "${LIBDIR}/libcorvane.so"
    "${LIBDIR}/libcorvane.so.${SOVERSION}"
    "${LIBDIR}/libcorvane.so.${VERSION}"
    "${LIBDIR}/pkgconfig/corvane.pc"
    "${LIBDIR}/cmake/Corvane/CorvaneConfig.cmake"
    "${LIBDIR}/cmake/Corvane/CorvaneConfigVersion.cmake"
    "${LIBDIR}/cmake/Corvane/CorvaneTargets.cmake")
  file(GLOB_RECURSE installed LIST_DIRECTORIES false RELATIVE "${PREFIX}" "${PREFIX}/*")
  foreach(f ${expected})
    if(NOT f IN_LIST installed)
      message(FATAL_ERROR "not installed: ${f}\ninstalled: ${installed}")
    endif()
  endforeach()
  foreach(f ${installed})
    # The per-configuration part of the target file is named after the build type.
    if(NOT f IN_LIST expected AND NOT f MATCHES "^${LIBDIR}/cmake/Corvane/CorvaneTargets-[a-z]+\\.cmake$")
      message(FATAL_ERROR "installed but not part of the package: ${f}")
    endif()
  endforeach()
  foreach(link "libcorvane.so" "libcorvane.so.${SOVERSION}")
    if(NOT IS_SYMLINK "${libdir}/${link}")
      message(FATAL_ERROR "${link} is not a link")
    endif()
  endforeach()
  message(STATUS "installed: ${installed}")

elseif(STEP STREQUAL "pkgconfig")
  if(NOT PKG_CONFIG OR NOT EXISTS "${PKG_CONFIG}")
    message(STATUS "SKIPPED: pkg-config is not installed")
    return()
  endif()
  # The installed copy's folder is the only one searched, as on a machine without the dependencies'
  # development files: no other package's .pc file can be found.
  set(ENV{PKG_CONFIG_LIBDIR} "${libdir}/pkgconfig")
  unset(ENV{PKG_CONFIG_PATH})
  run("pkg-config --cflags --libs corvane" "${PKG_CONFIG}" --cflags --libs corvane)
  string(STRIP "${run_output}" flags)
  separate_arguments(flags UNIX_COMMAND "${flags}")
  # Exactly the installed header's folder, the installed library's folder and the library itself.
  file(REAL_PATH "${PREFIX}/${INCLUDEDIR}" want_include)
  file(REAL_PATH "${libdir}" want_libdir)
  set(found_include FALSE)
  foreach(f ${flags})
    if(f MATCHES "^-I(.+)$")
      file(REAL_PATH "${CMAKE_MATCH_1}" dir)
      if(NOT dir STREQUAL want_include)
        message(FATAL_ERROR "pkg-config names an include folder beside the installed copy's: ${f}\n${flags}")
      endif()
      set(found_include TRUE)
    elseif(f MATCHES "^-L(.+)$")
      file(REAL_PATH "${CMAKE_MATCH_1}" dir)
      if(NOT dir STREQUAL want_libdir)
        message(FATAL_ERROR "pkg-config names a library folder beside the installed copy's: ${f}\n${flags}")
      endif()
    elseif(NOT f STREQUAL "-lcorvane")
      message(FATAL_ERROR "pkg-config names more than the library: ${f}\n${flags}")
    endif()
  endforeach()
  if(NOT found_include OR NOT "-lcorvane" IN_LIST flags)
    message(FATAL_ERROR "pkg-config names no include folder or no library of the installed copy: ${flags}")
  endif()
  file(MAKE_DIRECTORY "${WORK}")
  run("compiling the host" "${CC}" -std=c99 -Wall -Wextra -Werror ${host_flag_list} "${SOURCE_DIR}/host.c" ${flags}
      ${host_lib_list} -o "${WORK}/host_pkgconfig")
  # The installed copy's folder is none the dynamic loader searches: the host starts only once told where the
  # library is, here through LD_LIBRARY_PATH or a run path (ldconfig on a system folder).
  unset(ENV{LD_LIBRARY_PATH})
  find_program(LDCONFIG ldconfig PATHS /sbin /usr/sbin)
  set(cache "")
  if(LDCONFIG)
    execute_process(COMMAND "${LDCONFIG}" -p OUTPUT_VARIABLE cache ERROR_QUIET)
  endif()
  if(NOT cache MATCHES "libcorvane\\.so\\.1 ")
    execute_process(COMMAND "${WORK}/host_pkgconfig" RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
    if(rc EQUAL 0 OR NOT err MATCHES "libcorvane\\.so\\.1: cannot open shared object file")
      message(FATAL_ERROR "the host started without being told where the library is (${rc}):\n${err}")
    endif()
  endif()
  set(ENV{LD_LIBRARY_PATH} "${libdir}")
  run("the host" "${WORK}/host_pkgconfig")
  message(STATUS "${run_output}")
  unset(ENV{LD_LIBRARY_PATH})
  run("compiling the host with a run path" "${CC}" -std=c99 -Wall -Wextra -Werror ${host_flag_list} "${SOURCE_DIR}/host.c"
      ${flags} "-Wl,-rpath,${libdir}" ${host_lib_list} -o "${WORK}/host_rpath")
  run("the host with a run path" "${WORK}/host_rpath")

elseif(STEP STREQUAL "cmake")
  file(REMOVE_RECURSE "${WORK}")
  run("configuring the host" "${CMAKE_COMMAND}" -S "${SOURCE_DIR}/host_cmake" -B "${WORK}" -G "${GENERATOR}"
      "-DCMAKE_C_COMPILER=${CC}" "-DCMAKE_PREFIX_PATH=${PREFIX}" "-DCMAKE_C_FLAGS=${HOST_FLAGS}"
      "-DCMAKE_EXE_LINKER_FLAGS=${HOST_FLAGS} ${HOST_LIBS}" -DCMAKE_BUILD_TYPE=Release)
  run("building the host" "${CMAKE_COMMAND}" --build "${WORK}")
  # No LD_LIBRARY_PATH: CMake links the host with the installed library's folder as its run path.
  run("the host" "${WORK}/host")
  message(STATUS "${run_output}")

else()
  message(FATAL_ERROR "unknown STEP '${STEP}'")
endif()
