# Warnings for our own C and C++ code (not for the cross-compiled firmware).
add_compile_options(
  -Wall -Wextra
  $<$<COMPILE_LANGUAGE:CXX>:-Wnon-virtual-dtor>
  -Wno-unused-parameter)
