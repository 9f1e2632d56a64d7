# com.tessam.flashlite.FlashBufferedImage in animhost.jar, and its JUnit 5 tests run in a real VM
# against libanimhost.so and the substitute player.
find_package(Java 17 REQUIRED COMPONENTS Development Runtime)
include(UseJava)

include(${CMAKE_CURRENT_SOURCE_DIR}/bundled_jar.cmake)

# The classes; animhost.jar adds the host library and the player it opens.
add_jar(animhost_jar
  SOURCES src/com/tessam/flashlite/FlashBufferedImage.java
          src/com/tessam/nativelib/BundledNativeLibrary.java
  OUTPUT_NAME animhost-classes)
if(TARGET animhost AND TARGET flashlite_player)
  zarp_bundled_jar(animhost_bundled_jar
    OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/animhost.jar
    CLASSES animhost_jar
    LIBRARIES animhost flashlite_player)
endif()

set(ANIMHOST_JUNIT_JAR /usr/share/java/junit-platform-console-standalone.jar)
if(ZARP_TESTS AND TARGET animhost AND TARGET flashlite_player AND EXISTS ${ANIMHOST_JUNIT_JAR})
  # The tests steer the player through its test control, reached over this small JNI bridge.
  find_package(JNI REQUIRED COMPONENTS JVM)  # headers only; headless JDKs have no AWT library
  add_library(animhost_testcontrol SHARED tests/flashlite/player_test_control_jni.cpp)
  target_include_directories(animhost_testcontrol PRIVATE ${JNI_INCLUDE_DIRS})
  target_link_libraries(animhost_testcontrol PRIVATE flashlite_player)

  add_jar(animhost_tests_jar
    SOURCES tests/flashlite/com/tessam/flashlite/FlashBufferedImageTest.java
            tests/flashlite/com/tessam/flashlite/PlayerTestControl.java
    INCLUDE_JARS animhost_jar ${ANIMHOST_JUNIT_JAR}
    OUTPUT_NAME animhost-tests)
  add_dependencies(animhost_tests_jar animhost animhost_testcontrol flashlite_player)
  get_target_property(animhost_jar_file animhost_jar JAR_FILE)
  get_target_property(animhost_tests_jar_file animhost_tests_jar JAR_FILE)
  set(animhost_library_path
    "$<TARGET_FILE_DIR:animhost>:$<TARGET_FILE_DIR:flashlite_player>:$<TARGET_FILE_DIR:animhost_testcontrol>")
  add_test(NAME animhost_java
    COMMAND ${Java_JAVA_EXECUTABLE} -Djava.awt.headless=true -Djava.library.path=${animhost_library_path}
            -jar ${ANIMHOST_JUNIT_JAR} --disable-banner --disable-ansi-colors --details=tree --fail-if-no-tests
            --class-path ${animhost_jar_file}:${animhost_tests_jar_file}
            --select-class com.tessam.flashlite.FlashBufferedImageTest)
  # The host finds the player library through the normal search path, as in production.
  set(animhost_java_env "LD_LIBRARY_PATH=${animhost_library_path}")
  if(ZARP_SANITIZE)
    # The VM is not built with the sanitizer runtime: preload it, and leave SEGV to the VM, which
    # uses it internally. Leak checking would report the VM's own allocations.
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libasan.so
      OUTPUT_VARIABLE animhost_libasan OUTPUT_STRIP_TRAILING_WHITESPACE)
    list(APPEND animhost_java_env "LD_PRELOAD=${animhost_libasan}"
      "ASAN_OPTIONS=detect_leaks=0:handle_segv=0:allow_user_segv_handler=1")
  endif()
  set_tests_properties(animhost_java PROPERTIES ENVIRONMENT "${animhost_java_env}")
endif()
