# The container builder, the block compressor with its token trace, and the pixel stream writer.
add_library(zarp_encoder STATIC
  container_builder.cpp
  block_compressor.cpp
  token_trace.cpp
  pixel_stream_writer.cpp)
target_link_libraries(zarp_encoder PUBLIC zarp_container)
target_include_directories(zarp_encoder PUBLIC ${PROJECT_SOURCE_DIR})
