# Host core: creation, loading, stepping and destruction of a player, the SystemInterface with the
# memory, frame-buffer, error and URL callbacks, the handle table, and the libanimhost JNI library.
add_library(animhost_core STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/host_lifecycle.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/player_library_path.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/system_interface.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/memory_callbacks.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/frame_buffer_callbacks.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/error_callbacks.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/url_path.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/url_requests.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/handle_table.cpp)
set_target_properties(animhost_core PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_include_directories(animhost_core PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(animhost_core PUBLIC animhost_storage animhost_text ${CMAKE_DL_LIBS})

# The JNI library: exactly the ten native methods are exported (exports.map).
find_package(JNI REQUIRED COMPONENTS JVM)  # headers only; headless JDKs have no AWT library
add_library(animhost SHARED ${CMAKE_CURRENT_SOURCE_DIR}/flash_buffered_image_jni.cpp)
target_include_directories(animhost PRIVATE ${JNI_INCLUDE_DIRS})
target_link_libraries(animhost PRIVATE animhost_core)
set_target_properties(animhost PROPERTIES
  CXX_VISIBILITY_PRESET hidden
  VISIBILITY_INLINES_HIDDEN ON
  LINK_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/exports.map)
target_link_options(animhost PRIVATE -Wl,--version-script=${CMAKE_CURRENT_SOURCE_DIR}/exports.map
  -Wl,--no-undefined)
