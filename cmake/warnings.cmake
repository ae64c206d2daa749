# Warnings as errors, for the builds of scripts/test and scripts/fuzz:
#   cmake -DZORVIK_WERROR=ON ...
# It covers every target of this project, the program and its tests alike;
# the headers of installed libraries (GoogleTest, libvterm) are system
# headers and stay out of it. A plain build keeps warnings as warnings, so
# that a newer compiler's new warning does not stop a user's build.
option(ZORVIK_WERROR "Treat compiler warnings as errors (the test script's builds)" OFF)
if(ZORVIK_WERROR)
  add_compile_options(-Werror)
endif()
