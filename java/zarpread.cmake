# com.tessam.tools.media.utils.zarp.ZARPImage, the Swing ZARPIcon and the picture viewer (the jar's
# main class) in zarpread.jar, and their tests run in a real VM against libzarpread.so.
find_package(Java 17 REQUIRED COMPONENTS Development Runtime)
include(UseJava)

include(${CMAKE_CURRENT_SOURCE_DIR}/bundled_jar.cmake)

# The classes (ZARPImage, the ImageIO plugin and the native loader); zarpread.jar adds the natives.
add_jar(zarpread_jar
  SOURCES src/com/tessam/tools/media/utils/zarp/ZARPImage.java
          src/com/tessam/tools/media/utils/zarp/ZARPIcon.java
          src/com/tessam/tools/media/utils/zarp/PictureViewer.java
          src/com/tessam/tools/media/utils/zarp/imageio/ZARPContainerLayout.java
          src/com/tessam/tools/media/utils/zarp/imageio/ZARPFrameDecoder.java
          src/com/tessam/tools/media/utils/zarp/imageio/ZARPImageMetadata.java
          src/com/tessam/tools/media/utils/zarp/imageio/ZARPImageReader.java
          src/com/tessam/tools/media/utils/zarp/imageio/ZARPImageReaderSpi.java
          src/com/tessam/tools/media/utils/zarp/imageio/ZARPMetadataFormat.java
          src/com/tessam/nativelib/BundledNativeLibrary.java
  RESOURCES NAMESPACE "META-INF/services" resources/META-INF/services/javax.imageio.spi.ImageReaderSpi
  ENTRY_POINT com.tessam.tools.media.utils.zarp.PictureViewer
  OUTPUT_NAME zarpread-classes)
zarp_bundled_jar(zarpread_bundled_jar
  OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/zarpread.jar
  CLASSES zarpread_jar
  LIBRARIES zarpread zarpimageio)

if(ZARP_TESTS)
  add_jar(zarpread_tests_jar
    SOURCES tests/zarp/ZARPImageTests.java tests/common/Checks.java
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
    FAIL_REGULAR_EXPRESSION "FAILED:"
    ENVIRONMENT "${ZARP_JVM_SANITIZER_ENV}")
  add_dependencies(zarpread_tests_jar zarpread)

  # The ImageIO plugin with the bundled jar alone: no library path, natives from a fresh cache.
  add_jar(zarp_imageio_tests_jar
    SOURCES tests/imageio/ZARPImageIOTests.java tests/common/Checks.java
    INCLUDE_JARS zarpread_jar
    OUTPUT_NAME zarp-imageio-tests)
  get_target_property(zarp_imageio_tests_jar_file zarp_imageio_tests_jar JAR_FILE)
  add_dependencies(zarp_imageio_tests_jar zarpread_bundled_jar zarpconv)
  zarp_add_bundled_java_test(NAME zarp_imageio_java
    CLASS com.tessam.tools.media.utils.zarp.imageio.ZARPImageIOTests
    CLASS_PATH ${CMAKE_CURRENT_BINARY_DIR}/zarpread.jar ${zarp_imageio_tests_jar_file})
  # Extraction into the cache on its own: races, damaged copies, open or linked folders.
  add_jar(zarp_native_cache_tests_jar
    SOURCES tests/nativelib/BundledNativeLibraryTests.java tests/common/Checks.java
    INCLUDE_JARS zarpread_jar
    OUTPUT_NAME zarp-native-cache-tests)
  get_target_property(zarp_native_cache_tests_jar_file zarp_native_cache_tests_jar JAR_FILE)
  add_dependencies(zarp_native_cache_tests_jar zarpread_bundled_jar)
  add_test(NAME zarp_native_cache_java
    COMMAND ${Java_JAVA_EXECUTABLE} -cp ${CMAKE_CURRENT_BINARY_DIR}/zarpread.jar:${zarp_native_cache_tests_jar_file}
            com.tessam.nativelib.BundledNativeLibraryTests com.tessam.tools.media.utils.zarp.ZARPImage zarpread)
  set_tests_properties(zarp_native_cache_java PROPERTIES
    PASS_REGULAR_EXPRESSION " passed, 0 failed"
    FAIL_REGULAR_EXPRESSION "FAILED:")
endif()
