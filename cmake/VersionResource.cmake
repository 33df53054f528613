# tamrik_add_version_resource(<target> [DESCRIPTION <text>])
# Puts the program's VS_VERSIONINFO block (project version, product and
# company names, Norwegian Bokmål / code page 1252) into an executable: the
# verres tool writes a source that holds the bytes in the ELF section
# "tamrik_verinfo", and the target compiles it. The version reader
# (support/VerInfo.h) finds the block there in the program's own file.
function(tamrik_add_version_resource target)
  cmake_parse_arguments(ARG "" "DESCRIPTION" "" ${ARGN})
  if(NOT ARG_DESCRIPTION)
    set(ARG_DESCRIPTION "${TAMRIK_PRODUCT_NAME}")
  endif()
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_version_resource.cpp)
  add_custom_command(
    OUTPUT ${out}
    COMMAND verres
            --output ${out}
            --file-version ${PROJECT_VERSION}
            --product-version ${PROJECT_VERSION}
            --product-name ${TAMRIK_PRODUCT_NAME}
            --company-name ${TAMRIK_COMPANY_NAME}
            --file-description ${ARG_DESCRIPTION}
            --internal-name ${target}
            --original-filename $<TARGET_FILE_NAME:${target}>
            --legal-copyright "Copyright (C) ${TAMRIK_COMPANY_NAME}"
            --language 0414 --code-page 1252
    DEPENDS verres ${PROJECT_SOURCE_DIR}/CMakeLists.txt
    COMMENT "Writing the version resource of ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
endfunction()
