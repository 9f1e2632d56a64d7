# zarpread.jar and animhost.jar alone, as a user starts them: no library folder holding the natives, no
# LD_LIBRARY_PATH. A frame decodes and a movie plays from natives the jars extract.
if(ZARP_TESTS)
  add_jar(zarp_bundled_check_jar
    SOURCES tests/bundled/BundledNativesCheck.java tests/common/Checks.java
    INCLUDE_JARS zarpread_jar animhost_jar
    OUTPUT_NAME zarp-bundled-check)
  add_dependencies(zarp_bundled_check_jar zarpread_bundled_jar animhost_bundled_jar zarpconv)
  get_target_property(zarp_bundled_check_jar_file zarp_bundled_check_jar JAR_FILE)
  set(zarp_bundled_cache ${CMAKE_CURRENT_BINARY_DIR}/bundled-test-cache)
  # The VM's default library path takes in /usr/lib/jni, where the installed package keeps the same
  # libraries: an empty folder in its place leaves the jar as the only source of the natives.
  add_test(NAME zarp_bundled_natives_java
    COMMAND ${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH ${ZARP_JVM_SANITIZER_ENV}
            ${Java_JAVA_EXECUTABLE} -Djava.awt.headless=true -Djava.library.path=${CMAKE_CURRENT_BINARY_DIR}/no-natives
            -Dzarp.native.cache=${zarp_bundled_cache}
            -Dzarp.zarpconv=$<TARGET_FILE:zarpconv> -Dzarp.samples=${PROJECT_SOURCE_DIR}/samples/pictures
            -cp ${CMAKE_CURRENT_BINARY_DIR}/zarpread.jar:${CMAKE_CURRENT_BINARY_DIR}/animhost.jar:${zarp_bundled_check_jar_file}
            BundledNativesCheck)
  set_tests_properties(zarp_bundled_natives_java PROPERTIES
    PASS_REGULAR_EXPRESSION " passed, 0 failed"
    FAIL_REGULAR_EXPRESSION "FAILED:"
    FIXTURES_REQUIRED zarp_bundled_cache)
  # Every run extracts anew.
  add_test(NAME zarp_bundled_cache_reset COMMAND ${CMAKE_COMMAND} -E rm -rf ${zarp_bundled_cache})
  set_tests_properties(zarp_bundled_cache_reset PROPERTIES FIXTURES_SETUP zarp_bundled_cache)
endif()
