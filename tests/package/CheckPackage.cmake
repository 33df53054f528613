# Builds the Debian package from a built tree, unpacks it into a temporary
# root and checks that it holds the program, the command line (which runs and
# carries the package's version), the desktop entry, the icon, the deploy.ini
# conffile, the example configuration and the working folder. Leaves the
# package as <WORK_DIR>/tamrikpos-manager.deb and its files under
# <WORK_DIR>/root for the tests that install it.
#   cmake -DBUILD_DIR=<build> -DWORK_DIR=<scratch folder> -P CheckPackage.cmake
foreach(var BUILD_DIR WORK_DIR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "${var} is not set")
  endif()
endforeach()

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}/root")
execute_process(COMMAND cpack -G DEB --config "${BUILD_DIR}/CPackConfig.cmake" -B "${WORK_DIR}/out"
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cpack failed (${rc}):\n${out}\n${err}")
endif()
file(GLOB debs "${WORK_DIR}/out/*.deb")
list(LENGTH debs count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "expected one .deb, found: ${debs}")
endif()

file(COPY_FILE ${debs} "${WORK_DIR}/tamrikpos-manager.deb")
execute_process(COMMAND dpkg-deb -f ${debs} Package Depends Version RESULT_VARIABLE rc OUTPUT_VARIABLE fields)
if(NOT rc EQUAL 0 OR NOT fields MATCHES "Package: tamrikpos-manager" OR NOT fields MATCHES "libqt6widgets6")
  message(FATAL_ERROR "control fields: ${fields}")
endif()
execute_process(COMMAND dpkg-deb -x ${debs} "${WORK_DIR}/root" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "dpkg-deb -x failed")
endif()

set(root "${WORK_DIR}/root")
foreach(file opt/tamrikpos-manager/TamrikPosManager opt/tamrikpos-manager/tamrikpos
             usr/share/applications/tamrikpos-manager.desktop
             usr/share/icons/hicolor/scalable/apps/tamrikpos-manager.svg
             etc/tamrikpos-manager/deploy.ini
             usr/share/doc/tamrikpos-manager/examples/TamrikPosManager.ini
             var/lib/tamrikpos-manager)
  if(NOT EXISTS "${root}/${file}")
    message(FATAL_ERROR "missing in the package: /${file}")
  endif()
endforeach()
file(READ_SYMLINK "${root}/usr/bin/tamrikpos" target)
if(NOT target STREQUAL "/opt/tamrikpos-manager/tamrikpos")
  message(FATAL_ERROR "/usr/bin/tamrikpos points at '${target}'")
endif()
file(READ "${root}/usr/share/applications/tamrikpos-manager.desktop" desktop)
if(NOT desktop MATCHES "Exec=/opt/tamrikpos-manager/TamrikPosManager" OR NOT desktop MATCHES "Icon=tamrikpos-manager")
  message(FATAL_ERROR "desktop entry:\n${desktop}")
endif()

# The packaged command line runs.
execute_process(COMMAND "${root}/opt/tamrikpos-manager/tamrikpos" --help
                RESULT_VARIABLE rc OUTPUT_VARIABLE help)
if(NOT rc EQUAL 0 OR NOT help MATCHES "Bruk: tamrikpos")
  message(FATAL_ERROR "packaged tamrikpos --help (${rc}):\n${help}")
endif()
# An administrator's change of deploy.ini survives an upgrade.
execute_process(COMMAND dpkg-deb --info ${debs} conffiles RESULT_VARIABLE rc OUTPUT_VARIABLE conffiles)
if(NOT rc EQUAL 0 OR NOT conffiles STREQUAL "/etc/tamrikpos-manager/deploy.ini\n")
  message(FATAL_ERROR "conffiles (${rc}): '${conffiles}'")
endif()
file(READ "${root}/etc/tamrikpos-manager/deploy.ini" deploy)
if(NOT deploy MATCHES "\n\\[deploy\\]\nfolder=/var/lib/tamrikpos-manager\n")
  message(FATAL_ERROR "deploy.ini:\n${deploy}")
endif()

# The program says the version the package carries.
string(REGEX MATCH "Version: ([^\n]+)" _ "${fields}")
set(version "${CMAKE_MATCH_1}")
execute_process(COMMAND "${root}/opt/tamrikpos-manager/tamrikpos" --version
                RESULT_VARIABLE rc OUTPUT_VARIABLE said)
if(NOT rc EQUAL 0 OR NOT said STREQUAL "tamrikpos ${version}\n")
  message(FATAL_ERROR "package version ${version}, packaged tamrikpos --version (${rc}): '${said}'")
endif()
message(STATUS "package ${debs} holds every expected file")
