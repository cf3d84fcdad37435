# One sanitizer set for the whole build, so libraries and tests agree.
if(TARSUS_SANITIZE)
  set(_san_flags -fsanitize=${TARSUS_SANITIZE} -fno-omit-frame-pointer)
  if(TARSUS_SANITIZE MATCHES "undefined")
    list(APPEND _san_flags -fno-sanitize-recover=undefined)
  endif()
  add_compile_options(${_san_flags})
  add_link_options(-fsanitize=${TARSUS_SANITIZE})
endif()

if(TARSUS_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "TARSUS_FUZZ needs clang (CXX=clang++)")
  endif()
  # Coverage for everything; only the fuzz targets link the libFuzzer main.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
