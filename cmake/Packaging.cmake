# The Debian package (cpack -G DEB in the build folder): the program and the
# command line in /opt/tamrikpos-manager (the program's folder is its
# application folder; a deploy.ini there points it at the data), tamrikpos on
# the PATH, a desktop entry and an icon.
set(TAMRIK_INSTALL_DIR opt/tamrikpos-manager)

install(TARGETS TamrikPosManager tamrikpos RUNTIME DESTINATION ${TAMRIK_INSTALL_DIR})
install(FILES ${PROJECT_SOURCE_DIR}/packaging/tamrikpos-manager.desktop DESTINATION usr/share/applications)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/tamrikpos-manager.svg DESTINATION usr/share/icons/hicolor/scalable/apps)
# tamrikpos finds its folder through the link (the kernel names the real file).
install(CODE "
  set(bin \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/usr/bin\")
  file(MAKE_DIRECTORY \"\${bin}\")
  file(CREATE_LINK /${TAMRIK_INSTALL_DIR}/tamrikpos \"\${bin}/tamrikpos\" SYMBOLIC)
")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tamrikpos-manager)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "${TAMRIK_COMPANY_NAME}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "View and change the TamrikPOS.ini settings of many tills at once")
set(CPACK_PACKAGING_INSTALL_PREFIX /)
set(CPACK_PACKAGE_CONTACT "Tamrik IT <it@tamrik.invalid>")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libqt6widgets6, libqt6sql6, libqt6sql6-sqlite, libqt6sql6-odbc, unixodbc, tdsodbc")
set(CPACK_DEBIAN_COMPRESSION_TYPE gzip)
set(CPACK_STRIP_FILES ON)
include(CPack)
