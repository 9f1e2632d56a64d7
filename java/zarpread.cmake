# com.tessam.tools.media.utils.zarp.ZARPImage in zarpread.jar, and its tests run in a real VM
# against libzarpread.so.
find_package(Java 17 REQUIRED COMPONENTS Development Runtime)
include(UseJava)

add_jar(zarpread_jar
  SOURCES src/com/tessam/tools/media/utils/zarp/ZARPImage.java
  OUTPUT_NAME zarpread)

if(ZARP_TESTS)
  add_jar(zarpread_tests_jar
    SOURCES tests/zarp/ZARPImageTests.java
    INCLUDE_JARS zarpread_jar
    OUTPUT_NAME zarpread-tests)
  get_target_property(zarpread_jar_file zarpread_jar JAR_FILE)
  get_target_property(zarpread_tests_jar_file zarpread_tests_jar JAR_FILE)
  set(zarpread_java_args
    -Djava.awt.headless=true
    -Djava.library.path=$<TARGET_FILE_DIR:zarpread>
    -cp ${zarpread_jar_file}:${zarpread_tests_jar_file})
  list(APPEND zarpread_java_args -Dzarp.zarpconv=$<TARGET_FILE:zarpconv> -Dzarp.samples=${PROJECT_SOURCE_DIR}/samples/pictures)
  # The decoding-under-load check runs 10 s here; -Dzarp.loadSeconds=60 gives the full minute.
  list(APPEND zarpread_java_args -Dzarp.loadSeconds=10)
  add_test(NAME zarpread_java
    COMMAND ${Java_JAVA_EXECUTABLE} ${zarpread_java_args} com.tessam.tools.media.utils.zarp.ZARPImageTests)
  set_tests_properties(zarpread_java PROPERTIES
    PASS_REGULAR_EXPRESSION " passed, 0 failed"
    FAIL_REGULAR_EXPRESSION "FAILED:")
  if(ZARP_SANITIZE)
    # The VM is not built with the sanitizer runtime: preload it, and leave SEGV to the VM, which
    # uses it internally. Leak checking would report the VM's own allocations.
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libasan.so
      OUTPUT_VARIABLE zarp_libasan OUTPUT_STRIP_TRAILING_WHITESPACE)
    set_tests_properties(zarpread_java PROPERTIES ENVIRONMENT
      "LD_PRELOAD=${zarp_libasan};ASAN_OPTIONS=detect_leaks=0:handle_segv=0:allow_user_segv_handler=1")
  endif()
  add_dependencies(zarpread_tests_jar zarpread)
endif()
