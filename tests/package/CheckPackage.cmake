# Builds the Debian package from a built tree, unpacks it into a temporary
# root and checks that it holds the program, the command line (which runs),
# the desktop entry and the icon.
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

execute_process(COMMAND dpkg-deb -f ${debs} Package Depends RESULT_VARIABLE rc OUTPUT_VARIABLE fields)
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
             usr/share/icons/hicolor/scalable/apps/tamrikpos-manager.svg)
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
message(STATUS "package ${debs} holds every expected file")
