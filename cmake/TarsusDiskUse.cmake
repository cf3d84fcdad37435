# Where the engine is linked statically into each program, a sanitizer build
# tree takes several GB, most of it debug information and the relocations of
# the sanitizers' data. Compressed debug information and packed relative
# relocations take a fraction of that; gdb, addr2line and the sanitizers'
# symbolizer read the binaries as before.
include(CheckCXXCompilerFlag)
include(CheckLinkerFlag)
check_cxx_compiler_flag(-gz=zlib TARSUS_HAVE_GZ)
check_linker_flag(CXX "${TARSUS_LINKER_FLAG};-Wl,--compress-debug-sections=zlib" TARSUS_HAVE_LD_COMPRESS)
# lld before version 15 only warns about the option and writes no packed
# relocations that this C library accepts.
check_linker_flag(CXX "${TARSUS_LINKER_FLAG};-Wl,-z,pack-relative-relocs,--fatal-warnings" TARSUS_HAVE_RELR)
if(TARSUS_HAVE_GZ)
  add_compile_options($<$<COMPILE_LANGUAGE:C,CXX>:-gz=zlib>)
endif()
if(TARSUS_HAVE_LD_COMPRESS)
  add_link_options(-Wl,--compress-debug-sections=zlib)
endif()
if(TARSUS_HAVE_RELR)
  add_link_options(-Wl,-z,pack-relative-relocs)
endif()

# Thin archives: a static library names its objects instead of holding a
# second copy of them.
if(CMAKE_AR MATCHES "(^|/)(llvm-)?ar$")
  foreach(lang C CXX)
    set(CMAKE_${lang}_ARCHIVE_CREATE "<CMAKE_AR> qc --thin <TARGET> <LINK_FLAGS> <OBJECTS>")
    set(CMAKE_${lang}_ARCHIVE_APPEND "<CMAKE_AR> q --thin <TARGET> <LINK_FLAGS> <OBJECTS>")
  endforeach()
endif()
