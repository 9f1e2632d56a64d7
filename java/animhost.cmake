# com.tessam.flashlite.FlashBufferedImage in animhost.jar, and its JUnit 5 tests run in a real VM
# against libanimhost.so and the substitute player.
find_package(Java 17 REQUIRED COMPONENTS Development Runtime)
include(UseJava)

add_jar(animhost_jar
  SOURCES src/com/tessam/flashlite/FlashBufferedImage.java
  OUTPUT_NAME animhost)

set(ANIMHOST_JUNIT_JAR /usr/share/java/junit-platform-console-standalone.jar)
if(ZARP_TESTS AND TARGET animhost AND TARGET flashlite_player_testing AND EXISTS ${ANIMHOST_JUNIT_JAR})
  # The tests steer the player through its test control, reached over this small JNI bridge.
  find_package(JNI REQUIRED COMPONENTS JVM)  # headers only; headless JDKs have no AWT library
  add_library(animhost_testcontrol SHARED tests/flashlite/player_test_control_jni.cpp)
  target_include_directories(animhost_testcontrol PRIVATE ${JNI_INCLUDE_DIRS})
  target_link_libraries(animhost_testcontrol PRIVATE flashlite_player_testing)

  add_jar(animhost_tests_jar
    SOURCES tests/flashlite/com/tessam/flashlite/FlashBufferedImageTest.java
            tests/flashlite/com/tessam/flashlite/PlayerTestControl.java
    INCLUDE_JARS animhost_jar ${ANIMHOST_JUNIT_JAR}
    OUTPUT_NAME animhost-tests)
  add_dependencies(animhost_tests_jar animhost animhost_testcontrol flashlite_player_testing)
  get_target_property(animhost_jar_file animhost_jar JAR_FILE)
  get_target_property(animhost_tests_jar_file animhost_tests_jar JAR_FILE)
  set(animhost_library_path
    "$<TARGET_FILE_DIR:animhost>:$<TARGET_FILE_DIR:flashlite_player_testing>:$<TARGET_FILE_DIR:animhost_testcontrol>")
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

# Real movies nobody here wrote: FreeHEP's SWF writer records Java2D scenes, the shipped player plays
# them through FlashBufferedImage, and the first frame is compared with Java2D's own rendering.
set(ANIMHOST_FREEHEP_JAR_NAMES freehep-graphicsio-swf freehep-graphicsio freehep-graphicsbase
    freehep-graphics2d freehep-io freehep-util)
set(ANIMHOST_FREEHEP_JARS)
foreach(name IN LISTS ANIMHOST_FREEHEP_JAR_NAMES)
  find_jar(ANIMHOST_JAR_${name} NAMES ${name} PATHS /usr/share/java)
  if(ANIMHOST_JAR_${name})
    list(APPEND ANIMHOST_FREEHEP_JARS ${ANIMHOST_JAR_${name}})
  else()
    message(WARNING "${name}.jar not found (scripts/install-deps.sh installs FreeHEP): no FreeHEP movie tests")
    set(ANIMHOST_FREEHEP_JARS)
    break()
  endif()
endforeach()
if(ZARP_TESTS AND TARGET animhost AND TARGET flashlite_player AND EXISTS ${ANIMHOST_JUNIT_JAR}
   AND ANIMHOST_FREEHEP_JARS)
  set(freehep_test_dir tests/flashlite/freehep/com/tessam/flashlite/freehep)
  add_jar(animhost_freehep_tests_jar
    SOURCES ${freehep_test_dir}/FreeHepRecorder.java
            ${freehep_test_dir}/Java2DReference.java
            ${freehep_test_dir}/FrameComparison.java
            ${freehep_test_dir}/TestScenes.java
            ${freehep_test_dir}/FreeHepMovieTest.java
    INCLUDE_JARS animhost_jar ${ANIMHOST_JUNIT_JAR} ${ANIMHOST_FREEHEP_JARS}
    OUTPUT_NAME animhost-freehep-tests)
  add_dependencies(animhost_freehep_tests_jar animhost flashlite_player)
  get_target_property(animhost_jar_file animhost_jar JAR_FILE)
  get_target_property(animhost_freehep_tests_jar_file animhost_freehep_tests_jar JAR_FILE)
  list(JOIN ANIMHOST_FREEHEP_JARS ":" animhost_freehep_class_path)
  # The shipped player, found by the host through the normal search path.
  set(animhost_freehep_library_path "$<TARGET_FILE_DIR:animhost>:$<TARGET_FILE_DIR:flashlite_player>")
  add_test(NAME animhost_freehep_movies
    COMMAND ${Java_JAVA_EXECUTABLE} -Djava.awt.headless=true -Djava.library.path=${animhost_freehep_library_path}
            -jar ${ANIMHOST_JUNIT_JAR} --disable-banner --disable-ansi-colors --details=tree --fail-if-no-tests
            --class-path ${animhost_jar_file}:${animhost_freehep_tests_jar_file}:${animhost_freehep_class_path}
            --select-class com.tessam.flashlite.freehep.FreeHepMovieTest)
  set(animhost_freehep_env "LD_LIBRARY_PATH=${animhost_freehep_library_path}")
  if(ZARP_SANITIZE)
    # As for animhost_java: the VM is not built with the sanitizer runtime.
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libasan.so
      OUTPUT_VARIABLE animhost_libasan OUTPUT_STRIP_TRAILING_WHITESPACE)
    list(APPEND animhost_freehep_env "LD_PRELOAD=${animhost_libasan}"
      "ASAN_OPTIONS=detect_leaks=0:handle_segv=0:allow_user_segv_handler=1")
  endif()
  set_tests_properties(animhost_freehep_movies PROPERTIES ENVIRONMENT "${animhost_freehep_env}")
endif()

# The FreeHEP sample movies in samples/movies, rewritten by hand: cmake --build <build> --target sample_movies
if(TARGET animhost_freehep_tests_jar)
  add_jar(animhost_sample_movies_jar
    SOURCES ${PROJECT_SOURCE_DIR}/samples/movies/SampleMovies.java
    INCLUDE_JARS animhost_freehep_tests_jar ${ANIMHOST_FREEHEP_JARS}
    OUTPUT_NAME animhost-sample-movies)
  get_target_property(animhost_sample_movies_jar_file animhost_sample_movies_jar JAR_FILE)
  add_custom_target(sample_movies
    COMMAND ${Java_JAVA_EXECUTABLE} -Djava.awt.headless=true
            -cp ${animhost_sample_movies_jar_file}:${animhost_freehep_tests_jar_file}:${animhost_freehep_class_path}
            SampleMovies ${PROJECT_SOURCE_DIR}/samples/movies
    DEPENDS animhost_sample_movies_jar
    VERBATIM)
endif()
