# zarpread.jar and animhost.jar alone, as a user starts them: no library folder holding the natives, no
# LD_LIBRARY_PATH. A frame decodes and a movie plays from natives the jars extract.
if(ZARP_TESTS)
  add_jar(zarp_bundled_check_jar
    SOURCES tests/bundled/BundledNativesCheck.java tests/common/Checks.java
    INCLUDE_JARS zarpread_jar animhost_jar
    OUTPUT_NAME zarp-bundled-check)
  add_dependencies(zarp_bundled_check_jar zarpread_bundled_jar animhost_bundled_jar zarpconv)
  get_target_property(zarp_bundled_check_jar_file zarp_bundled_check_jar JAR_FILE)
  zarp_add_bundled_java_test(NAME zarp_bundled_natives_java
    CLASS BundledNativesCheck
    CLASS_PATH ${CMAKE_CURRENT_BINARY_DIR}/zarpread.jar ${CMAKE_CURRENT_BINARY_DIR}/animhost.jar
               ${zarp_bundled_check_jar_file})
endif()
