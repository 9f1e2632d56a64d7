# Pixel analysis and encoding, the conversion report, the pipeline and the zarpconv program.
# The logic is a static library so the tests can call it in-process.
if(TARGET zarp_imaging AND TARGET zarp_encoder)
  add_library(zarp_converter STATIC
    command_line.cpp
    batch_driver.cpp
    console_output.cpp
    conversion_report.cpp
    pixel_analysis.cpp
    frame_dither.cpp
    frame_packing.cpp
    pixel_encoder.cpp
    conversion_pipeline.cpp
  )
  target_include_directories(zarp_converter PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(zarp_converter PUBLIC zarp_container zarp_imaging zarp_encoder)

  add_executable(zarpconv zarpconv_main.cpp)
  target_link_libraries(zarpconv PRIVATE zarp_converter)
endif()
