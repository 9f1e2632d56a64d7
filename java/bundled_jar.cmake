# zarp_bundled_jar(TARGET OUTPUT file CLASSES add_jar-target LIBRARIES lib-targets...)
# The classes jar with the given libraries added under native/<platform>/, where
# com.tessam.nativelib.BundledNativeLibrary looks for them.
string(TOLOWER "${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}" ZARP_NATIVE_PLATFORM)

function(zarp_bundled_jar target)
  cmake_parse_arguments(ARG "" "OUTPUT;CLASSES" "LIBRARIES" ${ARGN})
  get_target_property(classes ${ARG_CLASSES} JAR_FILE)
  set(stage ${CMAKE_CURRENT_BINARY_DIR}/${target}_natives)
  set(folder ${stage}/native/${ZARP_NATIVE_PLATFORM})
  set(copies)
  foreach(library ${ARG_LIBRARIES})
    list(APPEND copies COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:${library}> ${folder}/)
  endforeach()
  add_custom_command(OUTPUT ${ARG_OUTPUT}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${stage}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
    ${copies}
    COMMAND ${CMAKE_COMMAND} -E copy ${classes} ${ARG_OUTPUT}
    COMMAND ${Java_JAR_EXECUTABLE} uf ${ARG_OUTPUT} -C ${stage} native
    DEPENDS ${classes} ${ARG_LIBRARIES}
    COMMENT "Bundling natives into ${ARG_OUTPUT}"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${ARG_OUTPUT})
  add_dependencies(${target} ${ARG_CLASSES})
  set_target_properties(${target} PROPERTIES JAR_FILE ${ARG_OUTPUT})
endfunction()
