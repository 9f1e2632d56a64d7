# Text and font services of the host: code pages (iconv), fonts (fontconfig + FreeType) with a
# glyph cache, and the text and code-page callbacks served to the player.
find_package(Freetype REQUIRED)
find_package(Fontconfig REQUIRED)

# The host's face aliases are compiled in, so the library needs no file beside it at run time.
set(ANIMHOST_FONTS_CONF_FILE ${CMAKE_CURRENT_SOURCE_DIR}/fonts/animhost-fonts.conf)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ANIMHOST_FONTS_CONF_FILE})
file(READ ${ANIMHOST_FONTS_CONF_FILE} ANIMHOST_FONTS_CONF)
file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/generated/animhost_fonts_conf.cpp
  CONTENT [=[// Generated from animhost/fonts/animhost-fonts.conf; edit that file instead.
extern const char kAnimhostFontsConf[];
const char kAnimhostFontsConf[] = R"animhostconf(@ANIMHOST_FONTS_CONF@)animhostconf";
]=] @ONLY)

add_library(animhost_text STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/code_pages.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/font_engine.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/text_services.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/text_callbacks.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/code_page_callbacks.cpp
  ${CMAKE_CURRENT_BINARY_DIR}/generated/animhost_fonts_conf.cpp)
set_target_properties(animhost_text PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_include_directories(animhost_text PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(animhost_text PRIVATE Freetype::Freetype Fontconfig::Fontconfig)
