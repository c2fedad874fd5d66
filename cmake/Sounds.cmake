# Builds our synthesiser and renders every score under assets/sounds into the runtime folder.
get_filename_component(FF_SOUND_ROOT "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
find_path(FF_VORBIS_INCLUDE_DIR vorbis/vorbisenc.h REQUIRED)
find_library(FF_VORBISENC_LIBRARY vorbisenc REQUIRED)
find_library(FF_VORBISFILE_LIBRARY vorbisfile REQUIRED)
find_library(FF_VORBIS_LIBRARY vorbis REQUIRED)
find_library(FF_OGG_LIBRARY ogg REQUIRED)

file(GLOB FF_SYNTH_SOURCES CONFIGURE_DEPENDS "${FF_SOUND_ROOT}/tools/synth/*.cpp")
add_executable(ff-synth ${FF_SYNTH_SOURCES})
target_include_directories(ff-synth PRIVATE "${FF_VORBIS_INCLUDE_DIR}")
target_link_libraries(ff-synth PRIVATE ff_warnings
  "${FF_VORBISFILE_LIBRARY}" "${FF_VORBISENC_LIBRARY}" "${FF_VORBIS_LIBRARY}" "${FF_OGG_LIBRARY}" m)

# The names the game plays; each comes from assets/sounds/<name>.score.
set(FF_SOUND_NAMES sfx_jump sfx_coin sfx_gem sfx_hurt intro first win)
set(FF_SOUND_DIR "${FF_RUNTIME_DIR}/sounds")
set(FF_SOUND_OUTPUTS)
foreach(name IN LISTS FF_SOUND_NAMES)
  set(score "${FF_SOUND_ROOT}/assets/sounds/${name}.score")
  set(out "${FF_SOUND_DIR}/${name}.ogg")
  add_custom_command(OUTPUT "${out}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${FF_SOUND_DIR}"
    COMMAND ff-synth "${score}" "${out}"
    DEPENDS "${score}" ff-synth
    COMMENT "Rendering sounds/${name}.ogg" VERBATIM)
  list(APPEND FF_SOUND_OUTPUTS "${out}")
endforeach()
add_custom_target(sounds ALL DEPENDS ${FF_SOUND_OUTPUTS})
add_dependencies(four-figures sounds)
