# SPDX-License-Identifier: GPL-3.0-or-later
# What the Windows zip holds (`cpack -G ZIP`, made by scripts/windows.sh): the
# program, the data files beside it, the README and the licence as text.
# Nothing else: SDL2 and the compiler's libraries are inside the program.
install(TARGETS puffy_world RUNTIME DESTINATION .)
# An unzipped program finds these beside it and seeds the player's folder from them.
install(FILES data/PUFFY_S.DAT data/PUFFY_W.DAT DESTINATION .)
install(FILES README.md DESTINATION . RENAME README.txt)
install(FILES LICENSE DESTINATION . RENAME LICENSE.txt)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME puffy_world)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME puffy_world-${PROJECT_VERSION}-windows-x64)
set(CPACK_STRIP_FILES ON)
include(CPack)
