# Adds every immediate sub-folder of the current folder that has a CMakeLists.txt.
function(zarp_add_subfolders)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# zarp_add_gtest(NAME SOURCES src... LIBS lib...)
# A GoogleTest executable registered with CTest, test by test.
function(zarp_add_gtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  find_package(GTest REQUIRED)
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  include(GoogleTest)
  gtest_discover_tests(${name} WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} DISCOVERY_TIMEOUT 60)
endfunction()

# zarp_add_fuzzer(NAME SOURCES src... LIBS lib... SEEDS dir)
# In the fuzz build: a libFuzzer binary, run for ZARP_FUZZ_SECONDS as a test over a copy of its seeds.
# In the other builds: the same entry point replayed over the seed corpus as an ordinary test.
function(zarp_add_fuzzer name)
  cmake_parse_arguments(ARG "" "SEEDS" "SOURCES;LIBS" ${ARGN})
  if(ZARP_FUZZ)
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    if(NOT TARGET zarp_fuzzers)
      add_custom_target(zarp_fuzzers)
    endif()
    add_dependencies(zarp_fuzzers ${name})
    # Tells scripts/fuzz-campaign.sh which fuzzers exist and where each one's seed corpus lives.
    file(WRITE ${CMAKE_BINARY_DIR}/fuzzers/${name}.seeds "${ARG_SEEDS}\n")
    add_test(NAME fuzz_${name}
      COMMAND ${CMAKE_COMMAND} -DFUZZER=$<TARGET_FILE:${name}> -DSEEDS=${ARG_SEEDS}
              -DWORK=${CMAKE_CURRENT_BINARY_DIR}/${name}_corpus -DSECONDS=${ZARP_FUZZ_SECONDS}
              -P ${PROJECT_SOURCE_DIR}/cmake/RunFuzzer.cmake)
    set_tests_properties(fuzz_${name} PROPERTIES LABELS fuzz TIMEOUT 600)
  elseif(ZARP_TESTS)
    add_executable(${name}_replay ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/fuzz/replay_main.cpp)
    target_link_libraries(${name}_replay PRIVATE ${ARG_LIBS})
    add_test(NAME replay_${name} COMMAND ${name}_replay ${ARG_SEEDS})
    set_tests_properties(replay_${name} PROPERTIES LABELS replay)
  endif()
endfunction()
