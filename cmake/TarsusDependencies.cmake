# Third-party libraries, each behind an imported target so that a library
# links exactly what it uses.
find_package(Qt5 5.15 REQUIRED COMPONENTS Core Gui Widgets Test)
find_package(Qt5WebKitWidgets REQUIRED)
find_package(ZLIB REQUIRED)
find_package(Threads REQUIRED)

# libdwarf 20210528: the static library by name (the shared one drags libelf
# in), except where our libraries are shared: the static one is not built
# position-independent.
find_path(DWARF_INCLUDE_DIR libdwarf.h PATH_SUFFIXES libdwarf REQUIRED)
if(TARSUS_SHARED_LIBS)
  find_library(DWARF_LIBRARY NAMES libdwarf.so REQUIRED)
  add_library(Tarsus::dwarf SHARED IMPORTED GLOBAL)
else()
  find_library(DWARF_STATIC_LIBRARY NAMES libdwarf.a REQUIRED)
  set(DWARF_LIBRARY ${DWARF_STATIC_LIBRARY})
  add_library(Tarsus::dwarf STATIC IMPORTED GLOBAL)
endif()
set_target_properties(Tarsus::dwarf PROPERTIES
  IMPORTED_LOCATION ${DWARF_LIBRARY}
  INTERFACE_INCLUDE_DIRECTORIES ${DWARF_INCLUDE_DIR}
  INTERFACE_LINK_LIBRARIES ZLIB::ZLIB)

find_path(RAPIDXML_INCLUDE_DIR rapidxml.hpp PATH_SUFFIXES rapidxml REQUIRED)
add_library(Tarsus::rapidxml INTERFACE IMPORTED GLOBAL)
set_target_properties(Tarsus::rapidxml PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES ${RAPIDXML_INCLUDE_DIR})

find_path(CAPSTONE_INCLUDE_DIR capstone/capstone.h REQUIRED)
find_library(CAPSTONE_LIBRARY NAMES capstone REQUIRED)
add_library(Tarsus::capstone UNKNOWN IMPORTED GLOBAL)
set_target_properties(Tarsus::capstone PROPERTIES
  IMPORTED_LOCATION ${CAPSTONE_LIBRARY}
  INTERFACE_INCLUDE_DIRECTORIES ${CAPSTONE_INCLUDE_DIR})

find_path(UNICORN_INCLUDE_DIR unicorn/unicorn.h REQUIRED)
find_library(UNICORN_LIBRARY NAMES unicorn REQUIRED)
add_library(Tarsus::unicorn UNKNOWN IMPORTED GLOBAL)
set_target_properties(Tarsus::unicorn PROPERTIES
  IMPORTED_LOCATION ${UNICORN_LIBRARY}
  INTERFACE_INCLUDE_DIRECTORIES ${UNICORN_INCLUDE_DIR})

if(TARSUS_BUILD_TESTS)
  find_package(GTest REQUIRED)
  find_package(benchmark REQUIRED)
  include(GoogleTest)
endif()

# The cross toolchain builds the test firmware; without it the firmware-based
# tests skip themselves.
find_program(ARM_GCC arm-none-eabi-gcc)
find_program(ARM_GXX arm-none-eabi-g++)
find_program(ARM_OBJCOPY arm-none-eabi-objcopy)
