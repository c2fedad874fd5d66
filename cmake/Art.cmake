# Renders every picture listed in assets/images/pictures.txt from its SVG into the
# runtime folder, plus the window icon. Target `art` (in ALL); `contact_sheet` on demand.

find_program(FF_RSVG_CONVERT rsvg-convert REQUIRED)
# ImageMagick 6 names it convert, 7 also magick; either flattens the title picture to JPEG.
# Prefer the system's ImageMagick over any wrapper of the same name earlier on PATH.
find_program(FF_IM_CONVERT NAMES convert magick PATHS /usr/bin NO_DEFAULT_PATH)
find_program(FF_IM_CONVERT NAMES convert magick REQUIRED)
find_program(FF_IM_MONTAGE montage REQUIRED)
find_program(FF_BASH bash REQUIRED)

# The project root, found from this file so the rules also work when included elsewhere.
get_filename_component(FF_ART_ROOT "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
set(FF_ART_SOURCE_DIR "${FF_ART_ROOT}/assets/images")
set(FF_ART_MANIFEST "${FF_ART_SOURCE_DIR}/pictures.txt")
set(FF_ART_WORK_DIR "${CMAKE_BINARY_DIR}/art")

# A new or changed line in the manifest must reach the build without a manual reconfigure.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${FF_ART_MANIFEST}")
file(STRINGS "${FF_ART_MANIFEST}" ff_art_lines)

set(FF_ART_OUTPUTS)
set(ff_art_seen)
set(ff_art_line_no 0)
foreach(ff_line IN LISTS ff_art_lines)
  math(EXPR ff_art_line_no "${ff_art_line_no} + 1")
  string(REGEX REPLACE "#.*$" "" ff_line "${ff_line}")
  string(STRIP "${ff_line}" ff_line)
  if(ff_line STREQUAL "")
    continue()
  endif()
  if(NOT ff_line MATCHES "^([^ \t]+)[ \t]+([1-9][0-9]*)[ \t]+([1-9][0-9]*)$")
    message(FATAL_ERROR "pictures.txt:${ff_art_line_no}: expected 'NAME WIDTH HEIGHT', got '${ff_line}'")
  endif()
  set(ff_name "${CMAKE_MATCH_1}")
  set(ff_w "${CMAKE_MATCH_2}")
  set(ff_h "${CMAKE_MATCH_3}")
  if(ff_name IN_LIST ff_art_seen)
    message(FATAL_ERROR "pictures.txt:${ff_art_line_no}: ${ff_name} is listed twice")
  endif()
  list(APPEND ff_art_seen "${ff_name}")

  string(REGEX REPLACE "\\.[^./]*$" "" ff_stem "${ff_name}")
  string(REGEX MATCH "\\.[^./]*$" ff_ext "${ff_name}")
  string(TOLOWER "${ff_ext}" ff_ext)
  set(ff_svg "${FF_ART_SOURCE_DIR}/${ff_stem}.svg")
  set(ff_out "${FF_RUNTIME_DIR}/images/${ff_name}")
  if(NOT EXISTS "${ff_svg}")
    message(FATAL_ERROR "pictures.txt:${ff_art_line_no}: ${ff_name} has no source ${ff_svg}")
  endif()
  get_filename_component(ff_out_dir "${ff_out}" DIRECTORY)

  if(ff_ext STREQUAL ".png")
    add_custom_command(OUTPUT "${ff_out}"
      COMMAND "${CMAKE_COMMAND}" -E make_directory "${ff_out_dir}"
      COMMAND "${FF_RSVG_CONVERT}" -w ${ff_w} -h ${ff_h} -o "${ff_out}" "${ff_svg}"
      DEPENDS "${ff_svg}"
      COMMENT "Drawing images/${ff_name}" VERBATIM)
  elseif(ff_ext STREQUAL ".jpg" OR ff_ext STREQUAL ".jpeg")
    # JPEG has no transparency: flatten onto the game's dark backdrop colour.
    set(ff_tmp "${FF_ART_WORK_DIR}/${ff_stem}.png")
    get_filename_component(ff_tmp_dir "${ff_tmp}" DIRECTORY)
    add_custom_command(OUTPUT "${ff_out}"
      COMMAND "${CMAKE_COMMAND}" -E make_directory "${ff_out_dir}" "${ff_tmp_dir}"
      COMMAND "${FF_RSVG_CONVERT}" -w ${ff_w} -h ${ff_h} -o "${ff_tmp}" "${ff_svg}"
      COMMAND "${FF_IM_CONVERT}" "${ff_tmp}" -background "#203040" -flatten -strip -quality 90 "${ff_out}"
      DEPENDS "${ff_svg}"
      COMMENT "Drawing images/${ff_name}" VERBATIM)
    # A JPEG is the title picture, a whole screen wide: its pixels baked beside it spare start-up
    # the decoding (the game checks they were baked from the file as it is).
    add_custom_command(OUTPUT "${ff_out}.pixels"
      COMMAND ff_bake_picture "${ff_out}"
      DEPENDS "${ff_out}" ff_bake_picture
      COMMENT "Baking images/${ff_name}.pixels" VERBATIM)
    list(APPEND FF_ART_OUTPUTS "${ff_out}.pixels")
  else()
    message(FATAL_ERROR "pictures.txt:${ff_art_line_no}: ${ff_name}: only .png and .jpg pictures are rendered")
  endif()
  list(APPEND FF_ART_OUTPUTS "${ff_out}")
endforeach()

set(FF_ICON "${FF_RUNTIME_DIR}/icon.png")
add_custom_command(OUTPUT "${FF_ICON}"
  COMMAND "${FF_RSVG_CONVERT}" -w 256 -h 256 -o "${FF_ICON}" "${FF_ART_ROOT}/assets/icon.svg"
  DEPENDS "${FF_ART_ROOT}/assets/icon.svg"
  COMMENT "Drawing icon.png" VERBATIM)
list(APPEND FF_ART_OUTPUTS "${FF_ICON}")

add_custom_target(art ALL DEPENDS ${FF_ART_OUTPUTS})
add_dependencies(four-figures art)

# Every picture on one labelled sheet, for looking at the art as a whole.
set(FF_CONTACT_SHEET "${CMAKE_BINARY_DIR}/contact_sheet.png")
add_custom_command(OUTPUT "${FF_CONTACT_SHEET}"
  COMMAND "${CMAKE_COMMAND}" -E env "FF_IM_MONTAGE=${FF_IM_MONTAGE}" "FF_IM_CONVERT=${FF_IM_CONVERT}"
          "${FF_BASH}" "${FF_ART_ROOT}/tools/art/contact_sheet.sh"
          "${FF_ART_MANIFEST}" "${FF_RUNTIME_DIR}" "${FF_CONTACT_SHEET}"
  DEPENDS ${FF_ART_OUTPUTS} "${FF_ART_MANIFEST}" "${FF_ART_ROOT}/tools/art/contact_sheet.sh"
  COMMENT "Making contact_sheet.png" VERBATIM)
add_custom_target(contact_sheet DEPENDS "${FF_CONTACT_SHEET}")
