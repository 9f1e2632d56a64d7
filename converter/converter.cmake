# Pixel analysis and encoding, the conversion report, the pipeline and the zarpconv program.
# Built once the imaging layer is present; the encoder library joins when it exists.
if(TARGET zarp_imaging)
  add_library(zarp_converter STATIC
    command_line.cpp
    batch_driver.cpp
    conversion_report.cpp
    pixel_analysis.cpp
    frame_dither.cpp
    frame_packing.cpp
  )
  target_include_directories(zarp_converter PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(zarp_converter PUBLIC zarp_container zarp_imaging)
endif()
