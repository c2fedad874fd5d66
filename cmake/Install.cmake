# cmake --install puts the executable and its whole runtime folder together under
# <prefix>/lib/four-figures, a launcher in <prefix>/bin, and the desktop integration under share/.
include(GNUInstallDirs)
set(FF_INSTALL_GAME_DIR "${CMAKE_INSTALL_LIBDIR}/four-figures")
# GNUInstallDirs may give lib/x86_64-linux-gnu on Debian; the launcher finds the game relative to itself.
file(RELATIVE_PATH FF_BIN_TO_LIB "/root/${CMAKE_INSTALL_BINDIR}" "/root/${FF_INSTALL_GAME_DIR}")
configure_file(packaging/four-figures.sh.in "${CMAKE_BINARY_DIR}/launcher/four-figures" @ONLY)
configure_file(packaging/four-figures-level.sh.in "${CMAKE_BINARY_DIR}/launcher/four-figures-level" @ONLY)

install(TARGETS four-figures four-figures-level RUNTIME DESTINATION "${FF_INSTALL_GAME_DIR}")
install(DIRECTORY "${FF_RUNTIME_DIR}/images" "${FF_RUNTIME_DIR}/sounds" DESTINATION "${FF_INSTALL_GAME_DIR}")
# The shipped level, whatever was edited in the runtime folder.
install(FILES "${CMAKE_SOURCE_DIR}/assets/textova_mapa.txt" "${CMAKE_SOURCE_DIR}/assets/enemy.txt" "${FF_RUNTIME_DIR}/icon.png"
              "${FF_RUNTIME_DIR}/FreeSansBold.ttf" "${FF_RUNTIME_DIR}/FreeSansBold.LICENSE.txt"
        DESTINATION "${FF_INSTALL_GAME_DIR}")
install(PROGRAMS "${CMAKE_BINARY_DIR}/launcher/four-figures" "${CMAKE_BINARY_DIR}/launcher/four-figures-level"
        DESTINATION "${CMAKE_INSTALL_BINDIR}")
install(FILES packaging/four-figures.6 packaging/four-figures-level.6 DESTINATION "${CMAKE_INSTALL_MANDIR}/man6")
install(FILES packaging/org.fourfigures.FourFigures.desktop DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install(FILES packaging/org.fourfigures.FourFigures.metainfo.xml DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")
install(FILES "${FF_RUNTIME_DIR}/icon.png" DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps"
        RENAME four-figures.png)
install(FILES LICENSE DESTINATION "${CMAKE_INSTALL_DATADIR}/doc/four-figures")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME four-figures)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "The Four Figures team <team@fourfigures.example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Side-view platform game: collect four gems, free four figures")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)  # dependencies read off the binary by dpkg-shlibdeps
# ... but for SDL_mixer and SDL_image, which the game opens itself when first needed.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libsdl2-mixer-2.0-0 (>= 2.6), libsdl2-image-2.0-0 (>= 2.6)")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Four Figures is a side-view platform game. Pick up coloured keys, open
 their doors, dodge spikes, lava and enemies, and bring four gems to their
 pedestals to unlock four figures.
 .
 The level tools, four-figures-level, check a level, convert it to and from
 a Tiled map and draw it whole; the game records and replays runs.")
set(CPACK_PACKAGE_DIRECTORY "${CMAKE_BINARY_DIR}/packages")
include(CPack)
