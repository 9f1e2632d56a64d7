# Fails unless LIBRARY exports exactly the native methods of FlashBufferedImage: the ten it always
# had, the frame size, current frame and input ones.
execute_process(COMMAND nm -D --defined-only ${LIBRARY} OUTPUT_VARIABLE symbols RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${symbols}")
set(found "")
foreach(line ${lines})
  string(REGEX REPLACE "^[0-9a-fA-F]* *[A-Za-z] " "" name "${line}")
  list(APPEND found ${name})
endforeach()
list(SORT found)
set(expected "")
foreach(method nativeDestroy nativeGetFrameInterval nativeGetNumberOfFrames nativeGetPixels nativeInit
               nativeIsPlaying nativeRewind nativeSetSWFBuffer nativeStep naviteErrorCode
               nativeSetFrameSize nativeGetCurrentFrame nativeMouseMove nativeMouseButton nativeMouseWheel nativeKey)
  list(APPEND expected Java_com_tessam_flashlite_FlashBufferedImage_${method})
endforeach()
list(SORT expected)
if(NOT found STREQUAL expected)
  message(FATAL_ERROR "exported symbols differ.\n expected: ${expected}\n found: ${found}")
endif()
message(STATUS "exactly the native methods are exported")
