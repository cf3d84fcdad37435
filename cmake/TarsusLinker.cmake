# lld links the test programs several times faster than the default linker;
# without it the default one is used. TARSUS_LINKER_FLAG goes in front of
# later linker flag checks, so that they ask the linker that is used.
include(CheckLinkerFlag)
set(TARSUS_LINKER_FLAG "")
find_program(TARSUS_LLD ld.lld)
if(TARSUS_LLD)
  check_linker_flag(CXX -fuse-ld=lld TARSUS_HAVE_FUSE_LLD)
  if(TARSUS_HAVE_FUSE_LLD)
    set(TARSUS_LINKER_FLAG -fuse-ld=lld)
    add_link_options(${TARSUS_LINKER_FLAG})
  endif()
endif()
