# Helpers shared by every folder.

# qd_add_test(NAME SOURCES... LIBS lib...): one GoogleTest binary, its cases registered with CTest.
function(qd_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT QD_TESTS)
    return()
  endif()
  add_executable(${name} ${T_SOURCES} ${T_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
                       PROPERTIES ENVIRONMENT "QD_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
                                  # one value per property: test discovery splits a list apart
                                  ENVIRONMENT_MODIFICATION "QD_BINARY_DIR=set:${PROJECT_BINARY_DIR}")
endfunction()

# qd_add_fuzz_target(NAME SOURCE LIBS lib...): a libFuzzer target with its seed corpus in
# tests/fuzz/corpus/NAME; registered with CTest so it runs over the corpus.
function(qd_add_fuzz_target name source)
  cmake_parse_arguments(F "" "" "LIBS" ${ARGN})
  if(NOT QD_FUZZ)
    return()
  endif()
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
