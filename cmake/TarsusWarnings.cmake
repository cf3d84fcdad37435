# Warnings for our own C and C++ code (not for the cross-compiled firmware).
add_compile_options(
  -Wall -Wextra
  $<$<COMPILE_LANGUAGE:CXX>:-Wnon-virtual-dtor>
  -Wno-unused-parameter)
# A window's own overload beside a base's virtual one of the same name is
# how several windows are laid out (Update(), Refresh(), ScrollBy(double,
# double)); clang's -Wall warns of it, GCC's does not.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-Wno-overloaded-virtual>)
endif()
