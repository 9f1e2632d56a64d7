# The stream decompressor alone, so a reader-only build carries no compressor code.
add_library(zarp_block_decoder STATIC block_decompressor.cpp)
target_link_libraries(zarp_block_decoder PUBLIC zarp_container)
target_include_directories(zarp_block_decoder PUBLIC ${PROJECT_SOURCE_DIR})
