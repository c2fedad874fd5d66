# Copies the level, the enemy list and the font into the runtime folder beside the executable.
find_file(FF_FONT_FILE FreeSansBold.ttf
  PATHS /usr/share/fonts/truetype/freefont /usr/share/fonts/opentype/freefont /usr/share/fonts
  NO_DEFAULT_PATH REQUIRED)

set(FF_RUNTIME_DATA "${FF_FONT_FILE}|${FF_RUNTIME_DIR}/FreeSansBold.ttf")
set(FF_RUNTIME_OUTPUTS)
# The level's two files go together, and never over an edited one (cmake/CopyLevel.cmake).
set(FF_LEVEL_KEPT "${CMAKE_BINARY_DIR}/level-as-built")
add_custom_command(OUTPUT "${FF_RUNTIME_DIR}/textova_mapa.txt" "${FF_RUNTIME_DIR}/enemy.txt"
  COMMAND ${CMAKE_COMMAND} "-DFROM=${CMAKE_SOURCE_DIR}/assets" "-DTO=${FF_RUNTIME_DIR}" "-DKEPT=${FF_LEVEL_KEPT}"
    -P "${CMAKE_SOURCE_DIR}/cmake/CopyLevel.cmake"
  DEPENDS "${CMAKE_SOURCE_DIR}/assets/textova_mapa.txt" "${CMAKE_SOURCE_DIR}/assets/enemy.txt"
    "${CMAKE_SOURCE_DIR}/cmake/CopyLevel.cmake"
  COMMENT "Copying the shipped level" VERBATIM)
list(APPEND FF_RUNTIME_OUTPUTS "${FF_RUNTIME_DIR}/textova_mapa.txt" "${FF_RUNTIME_DIR}/enemy.txt")
foreach(pair IN LISTS FF_RUNTIME_DATA)
  string(REPLACE "|" ";" pair "${pair}")
  list(GET pair 0 from)
  list(GET pair 1 to)
  add_custom_command(OUTPUT "${to}" COMMAND ${CMAKE_COMMAND} -E copy "${from}" "${to}"
    DEPENDS "${from}" COMMENT "Copying ${to}" VERBATIM)
  list(APPEND FF_RUNTIME_OUTPUTS "${to}")
endforeach()
# The font travels with its licence: the font package's copyright file and the GPL it names.
find_file(FF_FONT_COPYRIGHT copyright PATHS /usr/share/doc/fonts-freefont-ttf NO_DEFAULT_PATH REQUIRED)
find_file(FF_GPL3_TEXT GPL-3 PATHS /usr/share/common-licenses NO_DEFAULT_PATH REQUIRED)
add_custom_command(OUTPUT "${FF_RUNTIME_DIR}/FreeSansBold.LICENSE.txt"
  COMMAND ${CMAKE_COMMAND} -E cat "${FF_FONT_COPYRIGHT}" "${FF_GPL3_TEXT}" > "${FF_RUNTIME_DIR}/FreeSansBold.LICENSE.txt"
  DEPENDS "${FF_FONT_COPYRIGHT}" "${FF_GPL3_TEXT}" COMMENT "Copying the font's licence")
list(APPEND FF_RUNTIME_OUTPUTS "${FF_RUNTIME_DIR}/FreeSansBold.LICENSE.txt")
add_custom_target(runtime_data ALL DEPENDS ${FF_RUNTIME_OUTPUTS})
add_dependencies(four-figures runtime_data)
