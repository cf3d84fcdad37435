# One sanitizer set for the whole build, so libraries and tests agree.
if(TARSUS_SANITIZE)
  set(_san_flags -fsanitize=${TARSUS_SANITIZE} -fno-omit-frame-pointer)
  if(TARSUS_SANITIZE MATCHES "undefined")
    list(APPEND _san_flags -fno-sanitize-recover=undefined)
  endif()
  add_compile_options(${_san_flags})
  add_link_options(-fsanitize=${TARSUS_SANITIZE})
  # Line tables give every report its functions, files and lines; the types
  # and variables of full debug information only cost compile and link time,
  # and start-up time in each test process, whose leak check reads the debug
  # information at exit. TARSUS_FULL_DEBUG_INFO=ON keeps them, for gdb.
  option(TARSUS_FULL_DEBUG_INFO "Full debug information in a sanitizer build" OFF)
  if(NOT TARSUS_FULL_DEBUG_INFO)
    add_compile_options($<$<COMPILE_LANGUAGE:C,CXX>:-g1>)
  endif()
endif()

if(TARSUS_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "TARSUS_FUZZ needs clang (CXX=clang++)")
  endif()
  # Coverage for everything; only the fuzz targets link the libFuzzer main.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
  # Fuzzers run seconds each: -O1 and line tables, whose crash reports keep
  # their functions, files and lines, build and link faster than -O2 -g.
  add_compile_options($<$<COMPILE_LANGUAGE:C,CXX>:-O1> $<$<COMPILE_LANGUAGE:C,CXX>:-gline-tables-only>)
endif()
