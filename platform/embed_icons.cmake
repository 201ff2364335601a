# Builds the icon files of share/icons into the program as byte arrays.
# Included from platform/CMakeLists.txt it adds the generated source to the platform
# library; run with -P it writes that source.

if(CMAKE_SCRIPT_MODE_FILE)
  function(byte_array variable file)
    file(READ ${file} hex HEX)
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
    string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n    "
           bytes "${bytes}")
    set(${variable} "${bytes}" PARENT_SCOPE)
  endfunction()
  byte_array(png16 ${ICON_DIR}/sundrel-16.png)
  byte_array(png32 ${ICON_DIR}/sundrel-32.png)
  byte_array(svg ${ICON_DIR}/sundrel.svg)
  file(WRITE ${OUTPUT}.tmp "// Generated from share/icons by platform/embed_icons.cmake.
#include \"platform/app_icons.h\"

#include <cstddef>

namespace sundrel {

namespace {

const unsigned char png16[] = {
    ${png16}};
const unsigned char png32[] = {
    ${png32}};
const unsigned char svg[] = {
    ${svg}};

std::string_view view(const unsigned char* bytes, std::size_t size) {
    return {reinterpret_cast<const char*>(bytes), size};
}

}  // namespace

const AppIcons& app_icons() {
    static const AppIcons icons{view(png16, sizeof png16), view(png32, sizeof png32),
                                view(svg, sizeof svg)};
    return icons;
}

}  // namespace sundrel
")
  file(RENAME ${OUTPUT}.tmp ${OUTPUT})
  return()
endif()

set(icon_directory ${PROJECT_SOURCE_DIR}/share/icons)
set(icon_source ${CMAKE_CURRENT_BINARY_DIR}/app_icons_data.cpp)
add_custom_command(
  OUTPUT ${icon_source}
  COMMAND ${CMAKE_COMMAND} -DICON_DIR=${icon_directory} -DOUTPUT=${icon_source}
          -P ${CMAKE_CURRENT_LIST_FILE}
  DEPENDS ${icon_directory}/sundrel-16.png ${icon_directory}/sundrel-32.png
          ${icon_directory}/sundrel.svg ${CMAKE_CURRENT_LIST_FILE}
  COMMENT "Building the icon into the program"
  VERBATIM)
target_sources(sundrel_platform PRIVATE ${icon_source})
