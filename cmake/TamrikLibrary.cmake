# The layers of src/, lowest first, and the layers each one may include.
# Dependencies point one way; a library's include root holds only its own
# folder and those below it, so a wrong-way include fails to compile.
set(TAMRIK_LAYERS_support support)
set(TAMRIK_LAYERS_data data support)
set(TAMRIK_LAYERS_workbench workbench data support)
set(TAMRIK_LAYERS_ui ui workbench data support)
set(TAMRIK_LAYERS_app app ui workbench data support)
set(TAMRIK_LAYERS_cli cli workbench data support)

# tamrik_layer_includes(TARGET LAYER)
# Gives TARGET an include root in the build tree that links the folders of
# src/ that LAYER may see. Headers are included as "<folder>/<File>.h".
function(tamrik_layer_includes target layer)
  set(root ${PROJECT_BINARY_DIR}/layers/${layer})
  foreach(seen ${TAMRIK_LAYERS_${layer}})
    if(NOT EXISTS ${root}/${seen})
      file(MAKE_DIRECTORY ${root})
      file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${seen} ${root}/${seen} SYMBOLIC COPY_ON_ERROR)
    endif()
  endforeach()
  target_include_directories(${target} PUBLIC ${root})
endfunction()

# tamrik_library(NAME DEPS...)
# A library made of every .cpp/.h under the calling folder, so adding a file
# needs no edit here.
# tamrik_explicit_text(TARGET...)
# Every text that enters the program says its encoding: no implicit
# conversion between char strings and QString either way.
function(tamrik_explicit_text)
  foreach(target ${ARGN})
    target_compile_definitions(${target} PRIVATE QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII)
  endforeach()
endfunction()

function(tamrik_library name)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_library(${name} STATIC ${sources})
  tamrik_layer_includes(${name} ${name})
  tamrik_explicit_text(${name})
  target_link_libraries(${name} PUBLIC ${ARGN})
endfunction()

# tamrik_refuse_links(TARGET... FORBIDDEN LIBRARY...)
# Fails the configuration when one of the targets links one of the
# libraries, directly or through the libraries it links.
function(tamrik_refuse_links)
  cmake_parse_arguments(arg "" "" "FORBIDDEN" ${ARGN})
  foreach(target ${arg_UNPARSED_ARGUMENTS})
    set(pending ${target})
    set(seen "")
    while(pending)
      list(POP_FRONT pending current)
      if(current IN_LIST seen OR NOT TARGET ${current})
        continue()
      endif()
      list(APPEND seen ${current})
      get_target_property(aliased ${current} ALIASED_TARGET)
      if(aliased)
        list(APPEND pending ${aliased})
      endif()
      foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
        get_target_property(links ${current} ${property})
        if(NOT links)
          continue()
        endif()
        foreach(link ${links})
          string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
          foreach(forbidden ${arg_FORBIDDEN})
            get_target_property(forbidden_real ${forbidden} ALIASED_TARGET)
            if(link STREQUAL forbidden OR (forbidden_real AND link STREQUAL forbidden_real))
              message(FATAL_ERROR "${target} links ${forbidden} (through ${current}); it must stay window-free")
            endif()
          endforeach()
          list(APPEND pending ${link})
        endforeach()
      endforeach()
    endwhile()
  endforeach()
endfunction()

# tamrik_test(NAME DEPS...)
# One GoogleTest program of every *.cpp under the calling folder; each test
# case becomes its own CTest entry.
function(tamrik_test name)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARGN} GTest::gmock Qt6::Test)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
