# cmake -DREADME=README.md -DWORK=<scratch> -DJAVAC=.. -DJAVA=.. -DJARS=a.jar:b.jar -DZARPCONV=..
#       -DPICTURE=<animated picture> -DMOVIE=<movie> [-DASAN_RUNTIME=libasan.so] -P run_readme_examples.cmake
# Compiles and runs every ```java block of the README that declares a public class, in a folder
# holding the files the examples name (logo.zrp converted from PICTURE, intro.swf), with the jars
# alone on the class path: no library path, no LD_LIBRARY_PATH.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${ZARPCONV} -i ${PICTURE} -o ${WORK}/logo.zrp WORKING_DIRECTORY ${WORK}
  OUTPUT_QUIET RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT EXISTS ${WORK}/logo.zrp)
  message(FATAL_ERROR "zarpconv could not convert ${PICTURE}")
endif()
file(COPY_FILE ${MOVIE} ${WORK}/intro.swf)
set(jvm_env)
if(ASAN_RUNTIME)
  # Sanitized natives in an unsanitized VM: preload the runtime and leave SEGV to the VM.
  set(jvm_env LD_PRELOAD=${ASAN_RUNTIME} ASAN_OPTIONS=detect_leaks=0:handle_segv=0:allow_user_segv_handler=1)
endif()

# Lines of the README; semicolons are masked so that the list split only cuts at line ends.
file(READ ${README} text)
string(REPLACE ";" "<semicolon>" text "${text}")
string(REPLACE "\n" ";" lines "${text}")
set(in_block FALSE)
set(examples)
foreach(line IN LISTS lines)
  if(NOT in_block AND line STREQUAL "```java")
    set(in_block TRUE)
    set(code "")
  elseif(in_block AND line STREQUAL "```")
    set(in_block FALSE)
    string(REPLACE "<semicolon>" ";" code "${code}")
    if(code MATCHES "public class ([A-Za-z0-9_]+)")
      set(name ${CMAKE_MATCH_1})
      file(WRITE ${WORK}/${name}.java "${code}")
      list(APPEND examples ${name})
    endif()
  elseif(in_block)
    string(APPEND code "${line}\n")
  endif()
endforeach()
list(LENGTH examples count)
if(count LESS 3)
  message(FATAL_ERROR "expected the README's three Java examples, found: ${examples}")
endif()

foreach(name IN LISTS examples)
  execute_process(COMMAND ${JAVAC} -cp ${JARS} -d ${WORK} ${WORK}/${name}.java
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "README example ${name} does not compile:\n${output}")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH ${jvm_env}
                          ${JAVA} -Djava.awt.headless=true -Dzarp.native.cache=${WORK}/native-cache
                          -cp ${JARS}:${WORK} ${name}
    WORKING_DIRECTORY ${WORK} RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "README example ${name} failed (${status}):\n${output}")
  endif()
  if(NOT output MATCHES "frame 0")
    message(FATAL_ERROR "README example ${name} printed no frame:\n${output}")
  endif()
  message(STATUS "${name}:\n${output}")
endforeach()
