# com.tessam.flashlite.FlashBufferedImage, the Swing FlashPanel and the movie viewer (the jar's main
# class) in animhost.jar, and their JUnit 5 tests run in a real VM against libanimhost.so and the
# substitute player.
include(${PROJECT_SOURCE_DIR}/cmake/ZarpRequirements.cmake)
zarp_require_jdk()
include(UseJava)

include(${CMAKE_CURRENT_SOURCE_DIR}/bundled_jar.cmake)

# The classes; animhost.jar adds the host library and the player it opens.
add_jar(animhost_jar
  SOURCES src/com/tessam/flashlite/FlashBufferedImage.java
          src/com/tessam/flashlite/FlashPanel.java
          src/com/tessam/flashlite/MovieHeader.java
          src/com/tessam/flashlite/MovieKeys.java
          src/com/tessam/flashlite/MovieViewer.java
          src/com/tessam/nativelib/BundledNativeLibrary.java
  ENTRY_POINT com.tessam.flashlite.MovieViewer
  OUTPUT_NAME animhost-classes)
zarp_bundled_jar(animhost_bundled_jar
  OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/animhost.jar
  CLASSES animhost_jar
  LIBRARIES animhost flashlite_player)

if(ZARP_TESTS)
  zarp_require_junit()
  # The tests steer the player through its test control, reached over this small JNI bridge.
  add_library(animhost_testcontrol SHARED tests/flashlite/player_test_control_jni.cpp)
  target_include_directories(animhost_testcontrol PRIVATE ${JNI_INCLUDE_DIRS})
  target_link_libraries(animhost_testcontrol PRIVATE flashlite_player_testing)

  add_jar(animhost_tests_jar
    SOURCES tests/flashlite/com/tessam/flashlite/FlashBufferedImageTest.java
            tests/flashlite/com/tessam/flashlite/PlayerTestControl.java
            tests/flashlite/com/tessam/flashlite/FlashPanelTest.java
    INCLUDE_JARS animhost_jar ${ANIMHOST_JUNIT_JAR}
    OUTPUT_NAME animhost-tests)
  add_dependencies(animhost_tests_jar animhost animhost_testcontrol flashlite_player_testing)
  get_target_property(animhost_jar_file animhost_jar JAR_FILE)
  get_target_property(animhost_tests_jar_file animhost_tests_jar JAR_FILE)
  set(animhost_library_path
    "$<TARGET_FILE_DIR:animhost>:$<TARGET_FILE_DIR:flashlite_player_testing>:$<TARGET_FILE_DIR:animhost_testcontrol>")
  # A small heap: one test asks for an image the heap cannot hold, after the native host exists.
  add_test(NAME animhost_java
    COMMAND ${Java_JAVA_EXECUTABLE} -Xmx64m -Djava.awt.headless=true -Djava.library.path=${animhost_library_path}
            -jar ${ANIMHOST_JUNIT_JAR} --disable-banner --disable-ansi-colors --details=tree --fail-if-no-tests
            --class-path ${animhost_jar_file}:${animhost_tests_jar_file}
            --select-class com.tessam.flashlite.FlashBufferedImageTest
            --select-class com.tessam.flashlite.FlashPanelTest)
  # The host finds the player library through the normal search path, as in production.
  set(animhost_java_env "LD_LIBRARY_PATH=${animhost_library_path}")
  list(APPEND animhost_java_env ${ZARP_JVM_SANITIZER_ENV})
  set_tests_properties(animhost_java PROPERTIES ENVIRONMENT "${animhost_java_env}")
endif()

# A movie that counts its own runs in a shared object, played by three FlashBufferedImage instances
# one after another (each in a VM of its own) with the shipped player against one fresh store.
if(ZARP_TESTS)
  add_executable(write_counter_movie tests/flashlite/write_counter_movie.cpp)
  target_link_libraries(write_counter_movie PRIVATE animhost_service_movies)
  set(counter_movie ${CMAKE_CURRENT_BINARY_DIR}/counter.swf)
  add_custom_command(OUTPUT ${counter_movie}
    COMMAND write_counter_movie ${counter_movie} 40 30
    DEPENDS write_counter_movie
    VERBATIM)
  add_custom_target(counter_movie ALL DEPENDS ${counter_movie})
  add_jar(animhost_shared_object_tests_jar
    SOURCES tests/flashlite/com/tessam/flashlite/SharedObjectRunsTest.java
            tests/flashlite/com/tessam/flashlite/SharedObjectRun.java
    INCLUDE_JARS animhost_jar ${ANIMHOST_JUNIT_JAR}
    OUTPUT_NAME animhost-shared-object-tests)
  add_dependencies(animhost_shared_object_tests_jar animhost flashlite_player counter_movie)
  get_target_property(animhost_jar_file animhost_jar JAR_FILE)
  get_target_property(animhost_shared_object_tests_jar_file animhost_shared_object_tests_jar JAR_FILE)
  set(animhost_shipped_library_path "$<TARGET_FILE_DIR:animhost>:$<TARGET_FILE_DIR:flashlite_player>")
  add_test(NAME animhost_java_shared_object_runs
    COMMAND ${Java_JAVA_EXECUTABLE} -Djava.awt.headless=true -Djava.library.path=${animhost_shipped_library_path}
            -Dzarp.test.counterMovie=${counter_movie}
            -jar ${ANIMHOST_JUNIT_JAR} --disable-banner --disable-ansi-colors --details=tree --fail-if-no-tests
            --class-path ${animhost_jar_file}:${animhost_shared_object_tests_jar_file}
            --select-class com.tessam.flashlite.SharedObjectRunsTest)
  # The runs inherit the environment: the player is found through the normal search path.
  set(animhost_shared_object_env "LD_LIBRARY_PATH=${animhost_shipped_library_path}")
  list(APPEND animhost_shared_object_env ${ZARP_JVM_SANITIZER_ENV})
  set_tests_properties(animhost_java_shared_object_runs PROPERTIES ENVIRONMENT "${animhost_shared_object_env}")
endif()

# Real movies nobody here wrote: FreeHEP's SWF writer records Java2D scenes, the shipped player plays
# them through FlashBufferedImage, and the first frame is compared with Java2D's own rendering.
if(ZARP_TESTS)
  zarp_require_freehep()
  set(freehep_test_dir tests/flashlite/freehep/com/tessam/flashlite/freehep)
  add_jar(animhost_freehep_tests_jar
    SOURCES ${freehep_test_dir}/FreeHepRecorder.java
            ${freehep_test_dir}/Java2DReference.java
            ${freehep_test_dir}/FrameComparison.java
            ${freehep_test_dir}/TestScenes.java
            ${freehep_test_dir}/FreeHepMovieTest.java
    INCLUDE_JARS animhost_jar ${ANIMHOST_JUNIT_JAR} ${ZARP_FREEHEP_JARS}
    OUTPUT_NAME animhost-freehep-tests)
  add_dependencies(animhost_freehep_tests_jar animhost flashlite_player)
  get_target_property(animhost_jar_file animhost_jar JAR_FILE)
  get_target_property(animhost_freehep_tests_jar_file animhost_freehep_tests_jar JAR_FILE)
  list(JOIN ZARP_FREEHEP_JARS ":" animhost_freehep_class_path)
  # The shipped player, found by the host through the normal search path.
  set(animhost_freehep_library_path "$<TARGET_FILE_DIR:animhost>:$<TARGET_FILE_DIR:flashlite_player>")
  add_test(NAME animhost_freehep_movies
    COMMAND ${Java_JAVA_EXECUTABLE} -Djava.awt.headless=true -Djava.library.path=${animhost_freehep_library_path}
            -jar ${ANIMHOST_JUNIT_JAR} --disable-banner --disable-ansi-colors --details=tree --fail-if-no-tests
            --class-path ${animhost_jar_file}:${animhost_freehep_tests_jar_file}:${animhost_freehep_class_path}
            --select-class com.tessam.flashlite.freehep.FreeHepMovieTest)
  set(animhost_freehep_env "LD_LIBRARY_PATH=${animhost_freehep_library_path}")
  list(APPEND animhost_freehep_env ${ZARP_JVM_SANITIZER_ENV})
  set_tests_properties(animhost_freehep_movies PROPERTIES ENVIRONMENT "${animhost_freehep_env}")
endif()

# The FreeHEP sample movies in samples/movies, rewritten by hand: cmake --build <build> --target sample_movies
if(ZARP_TESTS)
  add_jar(animhost_sample_movies_jar
    SOURCES ${PROJECT_SOURCE_DIR}/samples/movies/SampleMovies.java
    INCLUDE_JARS animhost_freehep_tests_jar ${ZARP_FREEHEP_JARS}
    OUTPUT_NAME animhost-sample-movies)
  get_target_property(animhost_sample_movies_jar_file animhost_sample_movies_jar JAR_FILE)
  add_custom_target(sample_movies
    COMMAND ${Java_JAVA_EXECUTABLE} -Djava.awt.headless=true
            -cp ${animhost_sample_movies_jar_file}:${animhost_freehep_tests_jar_file}:${animhost_freehep_class_path}
            SampleMovies ${PROJECT_SOURCE_DIR}/samples/movies
    DEPENDS animhost_sample_movies_jar
    VERBATIM)
endif()
