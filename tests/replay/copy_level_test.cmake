# cmake/CopyLevel.cmake on folders of its own: the shipped level goes where the runtime folder
# holds none or the one the build put there, and an edited file keeps both as they are.
# Run as: cmake -DSCRIPT=<CopyLevel.cmake> -DWORK=<scratch folder> -P copy_level_test.cmake
file(REMOVE_RECURSE "${WORK}")
set(from "${WORK}/assets")
set(to "${WORK}/game")
set(kept "${WORK}/kept")
file(MAKE_DIRECTORY "${from}" "${to}")
file(WRITE "${from}/textova_mapa.txt" "XSX\n")
file(WRITE "${from}/enemy.txt" "# none\n")

function(copy_level)
  execute_process(COMMAND "${CMAKE_COMMAND}" "-DFROM=${from}" "-DTO=${to}" "-DKEPT=${kept}" -P "${SCRIPT}"
    RESULT_VARIABLE status ERROR_VARIABLE said)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "CopyLevel.cmake failed: ${said}")
  endif()
  set(said "${said}" PARENT_SCOPE)
endfunction()

function(expect name text)
  file(READ "${to}/${name}" now)
  if(NOT now STREQUAL text)
    message(FATAL_ERROR "${name} holds '${now}', expected '${text}'")
  endif()
endfunction()

# A fresh folder gets the shipped level.
copy_level()
expect(textova_mapa.txt "XSX\n")
# A new shipped level replaces the one the build put there.
file(WRITE "${from}/textova_mapa.txt" "XXSXX\n")
copy_level()
expect(textova_mapa.txt "XXSXX\n")
# An edited map keeps both files, and the build says so.
file(WRITE "${to}/textova_mapa.txt" "mine\n")
file(WRITE "${from}/textova_mapa.txt" "XXXSXXX\n")
file(WRITE "${from}/enemy.txt" "# new\n")
copy_level()
expect(textova_mapa.txt "mine\n")
expect(enemy.txt "# none\n")
if(NOT said MATCHES "textova_mapa.txt[ \n]+differs[ \n]+from")
  message(FATAL_ERROR "no warning about the edited map: '${said}'")
endif()
# Without a record of what the build put there, only the shipped file itself is replaced.
file(REMOVE_RECURSE "${kept}")
copy_level()
expect(textova_mapa.txt "mine\n")
file(REMOVE "${to}/textova_mapa.txt" "${to}/enemy.txt")
copy_level()
expect(textova_mapa.txt "XXXSXXX\n")
expect(enemy.txt "# new\n")
file(REMOVE_RECURSE "${WORK}")
