# Install rules and the Debian package: both programs, the desktop entry and the icon.
include(GNUInstallDirs)
# Installing and packaging take what is built: scripts/package builds the two programs first,
# and the package test must not build the whole tree.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY TRUE)

install(TARGETS atualizador-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(ATUALIZADOR_GUI)
  install(TARGETS atualizador RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
install(FILES ${PROJECT_SOURCE_DIR}/data/atualizador.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/data/atualizador.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${PROJECT_SOURCE_DIR}/data/atualizador.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME atualizador)
set(CPACK_PACKAGE_VENDOR Velmora)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Atualizador Quorvel: updates a Quorvel ERP installation")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Velmora <suporte@velmora.com.br>")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
# The libraries the programs link come from dpkg-shlibdeps; the programs they run by name are
# named here: the dump tool of the backup, and Qt's Portuguese texts for the window.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "mariadb-client | default-mysql-client")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")
include(CPack)

# The package installs into an empty root and its command-line program runs from there.
if(ATUALIZADOR_TESTS)
  add_test(NAME package_installs_and_runs
           COMMAND bash ${PROJECT_SOURCE_DIR}/tests/package/package_test.sh
                   ${CMAKE_BINARY_DIR} ${PROJECT_VERSION})
endif()
