# Configures the project in a scratch folder with the JUnit launcher pointed at a file that does not
# exist; passes only when configuration fails and the message names the Debian package junit5.
file(REMOVE_RECURSE ${WORK})
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${WORK} -G ${GENERATOR} -DCMAKE_CXX_COMPILER=${CXX}
          -DCMAKE_C_COMPILER=${C} -DZARP_BENCH=OFF -DZARP_TESTS=ON
          -DANIMHOST_JUNIT_JAR=${WORK}/missing/junit-platform-console-standalone.jar
  RESULT_VARIABLE result
  OUTPUT_VARIABLE output
  ERROR_VARIABLE errors)
file(REMOVE_RECURSE ${WORK})
if(result EQUAL 0)
  message(FATAL_ERROR "configuration succeeded without the JUnit launcher:\n${output}")
endif()
string(REGEX REPLACE "[ \n]+" " " flat "${errors}")
if(NOT flat MATCHES "install the Debian package junit5")
  message(FATAL_ERROR "configuration failed, but without naming junit5:\n${errors}")
endif()
message(STATUS "configuration refused without JUnit, naming junit5")
