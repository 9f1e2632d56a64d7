# Shared-object storage of the host: the tree on disk, the store with its limits and eviction,
# the persistent-data request queue and the five persistent-data callbacks served to the player.
add_library(animhost_storage STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/storage_paths.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/shared_object_store.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/persist_request.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/persistent_data.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/persist_callbacks.cpp)
set_target_properties(animhost_storage PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_include_directories(animhost_storage PUBLIC ${PROJECT_SOURCE_DIR})
