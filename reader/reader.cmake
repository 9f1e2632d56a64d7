# Container parser, frame decoder and pixel expansion (zarp_reader_core), and libzarpread.so with
# the native methods of com.tessam.tools.media.utils.zarp.ZARPImage.
if(NOT TARGET zarp_block_decoder)
  message(STATUS "zarp_block_decoder not present yet: the reader is not built")
  return()
endif()

add_library(zarp_reader_core STATIC
  assertion_report.cpp
  container_parser.cpp
  frame_decoder.cpp
  pixel_expansion.cpp
  whole_file.cpp)
target_link_libraries(zarp_reader_core PUBLIC zarp_container zarp_block_decoder)
target_include_directories(zarp_reader_core PUBLIC ${PROJECT_SOURCE_DIR})
# The row loops are written for the auto-vectoriser, which -O2 of GCC 12 applies only sparingly.
set_source_files_properties(pixel_expansion.cpp PROPERTIES
  COMPILE_OPTIONS "$<$<NOT:$<CONFIG:Debug>>:-O3>")

if(NOT ZARP_FUZZ)
  # JAVA_HOME comes from the top-level CMakeLists when the environment does not set it.
  find_package(JNI REQUIRED COMPONENTS JVM)  # headers only; headless JDKs have no AWT library
  add_library(zarpread SHARED zarpread_jni.cpp)
  target_include_directories(zarpread PRIVATE ${JNI_INCLUDE_DIRS})
  target_link_libraries(zarpread PRIVATE zarp_reader_core)
  # Only the seven ZARPImage methods leave the library.
  set_target_properties(zarpread PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    LINK_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/zarpread.map)
  target_link_options(zarpread PRIVATE
    -Wl,--version-script=${CMAKE_CURRENT_SOURCE_DIR}/zarpread.map -Wl,--no-undefined)
endif()
