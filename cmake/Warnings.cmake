# The warnings every part of the project is built with, the fuzz targets
# included. TAMRIK_WERROR makes them errors, so a new one cannot slip in.
add_compile_options(-Wall -Wextra -Wno-unused-parameter)
option(TAMRIK_WERROR "Treat compiler warnings as errors" OFF)
if(TAMRIK_WERROR)
  add_compile_options(-Werror)
endif()
