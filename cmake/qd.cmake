# Helpers shared by every folder.

# qd_add_program(NAME SOURCES... LIBS lib... [DEPENDS target...]): a program people get, on the
# plain machine (no fault, crash or kill hooks; platform/CMakeLists.txt), put
# where the build always put it and installed by cmake/install.cmake; and in
# a test build its test variant, target NAME-t, on the machine with the
# hooks, built as ${PROJECT_BINARY_DIR}/tests/NAME - the program the tests
# start (tests/testkit/programs.h). Both are compiled from the same sources.
function(qd_add_program name)
  cmake_parse_arguments(P "" "" "SOURCES;LIBS;DEPENDS" ${ARGN})
  set(variants ${name})
  if(QD_TESTS)
    list(APPEND variants ${name}-t)
  endif()
  foreach(target ${variants})
    add_executable(${target} ${P_SOURCES} ${P_UNPARSED_ARGUMENTS})
    target_link_libraries(${target} PRIVATE ${P_LIBS})
    # --version prints the project's version.
    target_compile_definitions(${target} PRIVATE QD_VERSION="${PROJECT_VERSION}")
    if(P_DEPENDS)
      add_dependencies(${target} ${P_DEPENDS})
    endif()
  endforeach()
  if(QD_TESTS)
    set_target_properties(${name}-t PROPERTIES OUTPUT_NAME ${name} QD_FAULT_HOOKS ON
                          RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tests)
  endif()
  set_property(GLOBAL APPEND PROPERTY QD_PROGRAMS ${name})
endfunction()

# qd_test_programs(DIR): every program built in DIR and the folders below it
# (the tests, their helper processes) runs on the machine with the hooks.
function(qd_test_programs dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      set_target_properties(${target} PROPERTIES QD_FAULT_HOOKS ON)
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    qd_test_programs(${sub})
  endforeach()
endfunction()

# qd_add_test(NAME SOURCES... LIBS lib...): one GoogleTest binary, its cases registered with CTest.
# LIBS names the highest libraries the test needs: each brings the floors
# below it, and a lower one named beside it would be linked twice.
function(qd_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES} ${T_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest_main GTest::gmock)   # both bring GTest::gtest
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
                       PROPERTIES ENVIRONMENT "QD_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
                                  # one value per property: test discovery splits a list apart
                                  ENVIRONMENT_MODIFICATION "QD_BINARY_DIR=set:${PROJECT_BINARY_DIR}")
endfunction()

# qd_add_fuzz_target(NAME SOURCE LIBS lib...): a libFuzzer target with its seed corpus in
# tests/fuzz/corpus/NAME; registered with CTest so it runs over the corpus.
function(qd_add_fuzz_target name source)
  cmake_parse_arguments(F "" "" "LIBS" ${ARGN})
  add_executable(${name} ${source})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  set(corpus ${PROJECT_SOURCE_DIR}/tests/fuzz/corpus/${name})
  file(MAKE_DIRECTORY ${corpus})
  set(seconds $ENV{QD_FUZZ_SECONDS})
  if(NOT seconds)
    set(seconds 10)
  endif()
  add_test(NAME fuzz.${name}
           COMMAND ${PROJECT_SOURCE_DIR}/scripts/run-fuzz-target.sh $<TARGET_FILE:${name}> ${corpus} ${seconds})
endfunction()
