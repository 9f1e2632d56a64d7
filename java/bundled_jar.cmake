# zarp_bundled_jar(TARGET OUTPUT file CLASSES add_jar-target LIBRARIES lib-targets...)
# The classes jar with the given libraries added under native/<platform>/, where
# com.tessam.nativelib.BundledNativeLibrary looks for them.
string(TOLOWER "${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}" ZARP_NATIVE_PLATFORM)

function(zarp_bundled_jar target)
  cmake_parse_arguments(ARG "" "OUTPUT;CLASSES" "LIBRARIES" ${ARGN})
  get_target_property(classes ${ARG_CLASSES} JAR_FILE)
  set(stage ${CMAKE_CURRENT_BINARY_DIR}/${target}_natives)
  set(folder ${stage}/native/${ZARP_NATIVE_PLATFORM})
  set(copies)
  foreach(library ${ARG_LIBRARIES})
    list(APPEND copies COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:${library}> ${folder}/)
  endforeach()
  add_custom_command(OUTPUT ${ARG_OUTPUT}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${stage}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
    ${copies}
    COMMAND ${CMAKE_COMMAND} -E copy ${classes} ${ARG_OUTPUT}
    COMMAND ${Java_JAR_EXECUTABLE} uf ${ARG_OUTPUT} -C ${stage} native
    DEPENDS ${classes} ${ARG_LIBRARIES}
    COMMENT "Bundling natives into ${ARG_OUTPUT}"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${ARG_OUTPUT})
  add_dependencies(${target} ${ARG_CLASSES})
  set_target_properties(${target} PROPERTIES JAR_FILE ${ARG_OUTPUT})
endfunction()

# zarp_add_bundled_java_test(NAME name CLASS main-class CLASS_PATH entries...)
# A Java test program started from jars alone, natives from a cache it extracts anew on every run
# (the cache reset runs first as a fixture). The VM's default library path takes in /usr/lib/jni,
# where the installed package keeps the same libraries: an empty folder in its place leaves the
# jars as the only source of the natives. Passes on "N passed, 0 failed", fails on any "FAILED:".
function(zarp_add_bundled_java_test)
  cmake_parse_arguments(ARG "" "NAME;CLASS" "CLASS_PATH" ${ARGN})
  set(cache ${CMAKE_CURRENT_BINARY_DIR}/${ARG_NAME}-cache)
  list(JOIN ARG_CLASS_PATH ":" class_path)
  add_test(NAME ${ARG_NAME}
    COMMAND ${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH ${ZARP_JVM_SANITIZER_ENV}
            ${Java_JAVA_EXECUTABLE} -Djava.awt.headless=true -Djava.library.path=${CMAKE_CURRENT_BINARY_DIR}/no-natives
            -Dzarp.native.cache=${cache}
            -Dzarp.zarpconv=$<TARGET_FILE:zarpconv> -Dzarp.samples=${PROJECT_SOURCE_DIR}/samples/pictures
            -cp ${class_path} ${ARG_CLASS})
  set_tests_properties(${ARG_NAME} PROPERTIES
    PASS_REGULAR_EXPRESSION " passed, 0 failed"
    FAIL_REGULAR_EXPRESSION "FAILED:"
    FIXTURES_REQUIRED ${ARG_NAME}_cache)
  add_test(NAME ${ARG_NAME}_cache_reset COMMAND ${CMAKE_COMMAND} -E rm -rf ${cache})
  set_tests_properties(${ARG_NAME}_cache_reset PROPERTIES FIXTURES_SETUP ${ARG_NAME}_cache)
endfunction()
