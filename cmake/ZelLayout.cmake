# The build tree keeps the application-bundle shape so every relative path
# the programs use ("../Resources/...", "PlugIns/<Name>.bundle/...") works as is.
set(ZEL_APP_DIR        ${CMAKE_BINARY_DIR}/TamsoStudio.app)
set(ZEL_APP_MACOS      ${ZEL_APP_DIR}/Contents/MacOS)
set(ZEL_APP_FRAMEWORKS ${ZEL_APP_DIR}/Contents/Frameworks)
set(ZEL_APP_PLUGINS    ${ZEL_APP_DIR}/Contents/PlugIns)
set(ZEL_APP_RESOURCES  ${ZEL_APP_DIR}/Contents/Resources)
set(ZEL_TEST_DIR       ${CMAKE_BINARY_DIR}/tests)
file(MAKE_DIRECTORY ${ZEL_APP_MACOS} ${ZEL_APP_FRAMEWORKS} ${ZEL_APP_PLUGINS} ${ZEL_APP_RESOURCES} ${ZEL_TEST_DIR})

# What lives in the application tree is installed by copying that tree, so
# it is built with its installed search path alone: paths relative to
# itself ($ORIGIN), never the build folder.
function(zel_app_runpath target runpath)
  set_target_properties(${target} PROPERTIES
    BUILD_WITH_INSTALL_RPATH ON
    INSTALL_RPATH "${runpath}")
endfunction()

# A program that lives in Contents/MacOS finds libZelCore in ../Frameworks.
function(zel_app_program target)
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${ZEL_APP_MACOS})
  zel_app_runpath(${target} "\$ORIGIN/../Frameworks")
endfunction()

# A processor library: Contents/PlugIns/<Name>.bundle/Contents/MacOS/<Name>,
# a shared object without extension that exports only its entry points.
function(zel_plugin name)
  add_library(${name} MODULE ${ARGN})
  target_link_libraries(${name} PRIVATE ZelCore)
  set_target_properties(${name} PROPERTIES
    PREFIX "" SUFFIX "" OUTPUT_NAME ${name}
    LIBRARY_OUTPUT_DIRECTORY ${ZEL_APP_PLUGINS}/${name}.bundle/Contents/MacOS
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  zel_app_runpath(${name} "\$ORIGIN/../../../../Frameworks")
endfunction()

# A loadable module at an arbitrary bundle path under the build tree
# (resources such as the codec helper, test modules).
function(zel_bundle_module name dir)
  add_library(${name} MODULE ${ARGN})
  set_target_properties(${name} PROPERTIES
    PREFIX "" SUFFIX "" OUTPUT_NAME ${name}
    LIBRARY_OUTPUT_DIRECTORY ${dir}/${name}.bundle/Contents/MacOS
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
endfunction()

# One test program <Name>_test from <Name>_test.cpp, linked with the
# libraries named after LIBS as well. WINDOWS: its tests show windows on the
# test X server; ctest runs no two such tests at once, and their label gets
# "-windows" ("plain-windows", "threads-windows": one label, since list
# properties do not survive test discovery; ctest -L takes a regex). The
# test command gives only those a second run: they drive a shared X server
# with synthesized input.
# A line "// zel-test-labels: threads" in the file labels its tests
# "threads" (ctest -L threads runs those that meet threads; the others are
# "plain"; the sanitizer runs of the test command take every test).
function(zel_add_test src)
  if(NOT ZEL_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "WINDOWS" "" "LIBS" ${ARGN})
  get_filename_component(name ${src} NAME_WE)
  add_executable(${name} ${src})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} ZelCore ZelTestSupport GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${ZEL_TEST_DIR})
  # One label per test program ("threads" or "plain"): ctest's list
  # properties do not survive test discovery.
  file(STRINGS ${src} label_lines REGEX "^// zel-test-labels:.*threads")
  if(label_lines)
    set(label threads)
  else()
    set(label plain)
  endif()
  set(lock "")
  # A line "// zel-test-windows" in the file asks for WINDOWS too.
  file(STRINGS ${src} window_lines REGEX "^// zel-test-windows")
  if(ARG_WINDOWS OR window_lines)
    set(lock RESOURCE_LOCK x-display)
    set(label ${label}-windows)
  endif()
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${ZEL_TEST_DIR}
    PROPERTIES LABELS ${label} ${lock}
    DISCOVERY_TIMEOUT 60)
endfunction()

# Every <Name>_test.cpp in a folder becomes the test program <Name>_test
# (zel_add_test), linked with the libraries named after LIBS as well.
function(zel_add_tests dir)
  if(NOT ZEL_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB test_sources CONFIGURE_DEPENDS ${dir}/*_test.cpp)
  foreach(src ${test_sources})
    zel_add_test(${src} LIBS ${ARG_LIBS})
  endforeach()
endfunction()

# A processor library in Processors/<Name>/: one object library
# <Name>Objects (the sources named after SOURCES, linked with LIBS and the
# shared pieces of Processors/Shared) feeds the bundle, the folder's
# <Name>_test programs (with the processor test kit and the libraries named
# after TEST_LIBS) and benchmarks that link it.
function(zel_processor_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;INCLUDES;TEST_LIBS" ${ARGN})
  add_library(${name}Objects OBJECT ${ARG_SOURCES})
  target_include_directories(${name}Objects PUBLIC ${CMAKE_CURRENT_SOURCE_DIR} ${ARG_INCLUDES})
  target_link_libraries(${name}Objects PUBLIC ZelCore ProcessorShared ${ARG_LIBS})
  set_target_properties(${name}Objects PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  # Pixel loops: let the compiler vectorise loops of unknown length too.
  if(NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
    target_compile_options(${name}Objects PRIVATE -O3)
  endif()
  zel_plugin(${name} $<TARGET_OBJECTS:${name}Objects>)
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${ARG_INCLUDES})
  target_link_libraries(${name} PRIVATE ProcessorShared ${ARG_LIBS})
  zel_add_tests(${CMAKE_CURRENT_SOURCE_DIR} LIBS ${name}Objects ProcessorTestSupport ${ARG_TEST_LIBS})
  if(ZEL_BUILD_TESTS)
    file(GLOB test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
    foreach(src ${test_sources})
      get_filename_component(test ${src} NAME_WE)
      # The tests open the bundle through the roster.
      add_dependencies(${test} ${name})
    endforeach()
  endif()
endfunction()

# Sources whose pixel loops should vectorise (call it in the folder that adds
# them to a target): GCC leaves loops of unknown length and float selects
# scalar at -O2, and square roots too while they may set errno. Such sources
# must not read errno after a math call nor the floating-point exception
# flags.
function(zel_vectorized_sources)
  set_source_files_properties(${ARGN} PROPERTIES
    COMPILE_OPTIONS "$<$<NOT:$<CONFIG:Debug>>:-O3>;-fno-math-errno;-fno-trapping-math")
endfunction()
