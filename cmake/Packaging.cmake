# The Debian package (cpack -G DEB in the build folder): the program and the
# command line in /opt/tamrikpos-manager, tamrikpos on the PATH, a desktop
# entry and an icon. As Debian keeps things: the deploy.ini in
# /etc/tamrikpos-manager (a conffile) points the programs at the working
# folder /var/lib/tamrikpos-manager, where the administrator puts
# TamrikPosManager.ini; a commented example lies in the package's doc folder.
set(TAMRIK_INSTALL_DIR opt/tamrikpos-manager)
set(TAMRIK_DATA_DIR var/lib/tamrikpos-manager)

install(TARGETS TamrikPosManager tamrikpos RUNTIME DESTINATION ${TAMRIK_INSTALL_DIR})
install(FILES ${PROJECT_SOURCE_DIR}/packaging/tamrikpos-manager.desktop DESTINATION usr/share/applications)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/tamrikpos-manager.svg DESTINATION usr/share/icons/hicolor/scalable/apps)
if(TAMRIK_SYSTEM_CONFIG_DIR)
  string(REGEX REPLACE "^/" "" system_config "${TAMRIK_SYSTEM_CONFIG_DIR}")
  string(REGEX REPLACE "^/" "" examples "${TAMRIK_EXAMPLES_DIR}")
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/deploy.ini DESTINATION ${system_config})
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/TamrikPosManager.ini DESTINATION ${examples})
  install(DIRECTORY DESTINATION ${TAMRIK_DATA_DIR})
endif()
# tamrikpos finds its folder through the link (the kernel names the real file).
install(CODE "
  set(bin \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/usr/bin\")
  file(MAKE_DIRECTORY \"\${bin}\")
  file(CREATE_LINK /${TAMRIK_INSTALL_DIR}/tamrikpos \"\${bin}/tamrikpos\" SYMBOLIC)
")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tamrikpos-manager)
# One version for the package and the programs' version resources.
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "${TAMRIK_COMPANY_NAME}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "View and change the TamrikPOS.ini settings of many tills at once")
set(CPACK_PACKAGING_INSTALL_PREFIX /)
set(CPACK_PACKAGE_CONTACT "Tamrik IT <it@tamrik.invalid>")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
# The libraries the programs link: dpkg-shlibdeps finds them and their
# packages. Named here only what is loaded at run time, which it cannot see:
# Qt's SQL drivers for SQLite and ODBC, FreeTDS's ODBC driver and unixODBC's
# tools that register it.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6sql6-sqlite, libqt6sql6-odbc, unixodbc, tdsodbc")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/debian/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE gzip)
set(CPACK_STRIP_FILES ON)
include(CPack)
