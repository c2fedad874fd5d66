# Renders every score under assets/sounds into the runtime folder with our synthesiser
# (ff-synth, built by tools/CMakeLists.txt).
get_filename_component(FF_SOUND_ROOT "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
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
