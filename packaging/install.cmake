# SPDX-License-Identifier: GPL-3.0-or-later
# What `cmake --install` puts under the prefix, and the Debian package made from
# it by `cpack -G DEB`. The icons and the manual page are made by the program
# itself, so they always match it.
include(GNUInstallDirs)

set(PUFFY_APP_ID org.puffy_world.puffy_world)
set(PUFFY_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/puffy-world)
set(PUFFY_ICON_SIZES 16 22 24 32 48 64 128 256)

set(PUFFY_PACKAGE_FILES)
foreach(size ${PUFFY_ICON_SIZES})
  # Named by the application's ID, as the desktop entry and the metainfo name it.
  set(icon ${GEN_DIR}/icons/${size}/${PUFFY_APP_ID}.png)
  add_custom_command(
    OUTPUT ${icon}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${GEN_DIR}/icons/${size}
    COMMAND puffy_world --make-icon ${icon} --icon-size ${size}
    DEPENDS puffy_world
    COMMENT "Drawing the ${size} x ${size} icon")
  list(APPEND PUFFY_PACKAGE_FILES ${icon})
  install(FILES ${icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()

# The manual page is the program's own --help and --version, with the
# sections of puffy_world.h2m added.
find_program(HELP2MAN help2man)
set(PUFFY_MAN_PAGE ${GEN_DIR}/puffy_world.6)
if(HELP2MAN)
  # help2man runs one program: this one hands puffy_world's --help over laid out for it.
  set(help_for_man ${GEN_DIR}/puffy_world_help_for_man)
  file(GENERATE OUTPUT ${help_for_man}
       CONTENT "#!/bin/sh\nexec sh '${CMAKE_SOURCE_DIR}/packaging/help_for_man.sh' '$<TARGET_FILE:puffy_world>' \"$@\"\n"
       FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  add_custom_command(
    OUTPUT ${PUFFY_MAN_PAGE}.gz
    COMMAND ${HELP2MAN} --no-info --section=6
            --include=${CMAKE_SOURCE_DIR}/packaging/puffy_world.h2m
            --output=${PUFFY_MAN_PAGE} ${help_for_man}
    COMMAND gzip -9nf ${PUFFY_MAN_PAGE}
    DEPENDS puffy_world ${help_for_man} ${CMAKE_SOURCE_DIR}/packaging/help_for_man.sh
            ${CMAKE_SOURCE_DIR}/packaging/puffy_world.h2m
    COMMENT "Making the manual page from puffy_world --help")
else()
  add_custom_command(
    OUTPUT ${PUFFY_MAN_PAGE}.gz
    COMMAND ${CMAKE_COMMAND} -E echo "help2man is missing: apt-get install help2man"
    COMMAND ${CMAKE_COMMAND} -E false)
endif()
add_custom_command(
  OUTPUT ${GEN_DIR}/changelog.gz
  COMMAND gzip -9nc ${CMAKE_SOURCE_DIR}/packaging/changelog > ${GEN_DIR}/changelog.gz
  DEPENDS ${CMAKE_SOURCE_DIR}/packaging/changelog)
list(APPEND PUFFY_PACKAGE_FILES ${PUFFY_MAN_PAGE}.gz ${GEN_DIR}/changelog.gz)
add_custom_target(puffy_package_files ALL DEPENDS ${PUFFY_PACKAGE_FILES})

# Where the project is published; the metainfo's screenshots are its own docs/*.png there.
set(PUFFY_HOMEPAGE "https://puffy-world.example.org/" CACHE STRING "The project's home page, ending in /")
configure_file(packaging/${PUFFY_APP_ID}.metainfo.xml.in ${GEN_DIR}/${PUFFY_APP_ID}.metainfo.xml @ONLY)

# Debian keeps games in /usr/games (scripts/package.sh sets "games"); either
# way the data files are in ../share/puffy_world from the program's folder.
set(PUFFY_INSTALL_BINDIR ${CMAKE_INSTALL_BINDIR} CACHE STRING "Where the program is installed, below the prefix")
install(TARGETS puffy_world RUNTIME DESTINATION ${PUFFY_INSTALL_BINDIR})
# The program finds these beside it (../share/puffy_world) and seeds a
# player's data folder from them.
install(FILES data/PUFFY_S.DAT data/PUFFY_W.DAT DESTINATION ${CMAKE_INSTALL_DATADIR}/puffy_world)
# The menu entry names the program by its full path, known only at install
# time (cmake --install --prefix, or the package's /usr), so it starts whether or
# not that folder is on the desktop session's PATH.
install(CODE "
  set(entry \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications/${PUFFY_APP_ID}.desktop\")
  file(READ \"${CMAKE_SOURCE_DIR}/packaging/${PUFFY_APP_ID}.desktop.in\" text)
  string(REPLACE \"@PUFFY_EXEC@\" \"\${CMAKE_INSTALL_PREFIX}/${PUFFY_INSTALL_BINDIR}/puffy_world\" text \"\${text}\")
  message(STATUS \"Installing: \${entry}\")
  file(WRITE \"\${entry}\" \"\${text}\")
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${entry}\")
")
install(FILES ${GEN_DIR}/${PUFFY_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${PUFFY_MAN_PAGE}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES packaging/copyright ${GEN_DIR}/changelog.gz DESTINATION ${PUFFY_DOC_DIR})

if(TARGET puffy_tests)
  string(JOIN " " icon_sizes ${PUFFY_ICON_SIZES})
  add_dependencies(puffy_tests puffy_package_files)
  target_compile_definitions(puffy_tests PRIVATE
    PUFFY_BUILD_DIR="${CMAKE_BINARY_DIR}"
    PUFFY_CMAKE_COMMAND="${CMAKE_COMMAND}"
    PUFFY_ICON_SIZES="${icon_sizes}")
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME puffy-world)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "PUFFY_WORLD developers <puffy-world@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "falling-piece puzzle with pairs of daifuku")
set(CPACK_PACKAGE_DESCRIPTION
    "Pairs of daifuku fall into a well of 6 x 12 cells. Line up four of one\n"
    "colour, upright or level, to clear them. Upright lines fill the fire gauge,\n"
    "level lines the thunder gauge, and a full gauge sets off a bonus that wipes\n"
    "part of the well. A faithful edition of a game made for a Japanese personal\n"
    "computer of the PC-9801 class.")
# (No semicolons above: they would split the text into a list.)
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the program links to, found by dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
