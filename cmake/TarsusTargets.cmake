# Helpers that give every library, test, benchmark and fuzz target the same shape.

# A precompiled header, built once in a carrier of no code and reused by
# other targets: tarsus_pch_carrier(name header libs...)
function(tarsus_pch_carrier name header)
  add_library(${name} OBJECT ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/TarsusPch.cpp)
  target_link_libraries(${name} PRIVATE ${ARGN})
  set_target_properties(${name} PROPERTIES AUTOMOC OFF)
  if(TARSUS_USE_PCH)
    target_precompile_headers(${name} PRIVATE ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/${header})
  endif()
endfunction()

# Precompiled Qt headers, reused by every Qt target. Core and Gui only: a
# widget-free library then shares the header too, and QT_WIDGETS_LIB, unused
# by these headers, may differ between users.
tarsus_pch_carrier(tarsus_pch TarsusPch.h Qt5::Gui)
function(tarsus_use_pch target)
  if(TARSUS_USE_PCH)
    target_precompile_headers(${target} REUSE_FROM tarsus_pch)
  endif()
endfunction()

# The same with GoogleTest, for test programs: parsing gtest.h again in each
# of about 200 test files took a second or more of each.
if(TARSUS_BUILD_TESTS)
  tarsus_pch_carrier(tarsus_test_pch TarsusTestPch.h Qt5::Gui GTest::gtest)
endif()
function(tarsus_use_test_pch target)
  if(TARSUS_USE_PCH)
    target_precompile_headers(${target} REUSE_FROM tarsus_test_pch)
  endif()
endfunction()

# A library's files compiled a batch to a unit (TARSUS_UNITY).
function(tarsus_unity target)
  if(TARSUS_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${TARSUS_UNITY_BATCH})
  endif()
endfunction()

# A product library of one subsystem folder: tarsus_add_library(name SOURCES ... [QT] [NOT_IN_PROGRAM])
# Product libraries are collected so the `tarsus` executable links them all,
# but for those NOT_IN_PROGRAM, which it links only when asked.
# Shared ones land together in lib/, so a program's run path names one folder.
function(tarsus_add_library name)
  cmake_parse_arguments(L "QT;NOT_IN_PROGRAM" "" "SOURCES" ${ARGN})
  if(TARSUS_SHARED_LIBS)
    add_library(${name} SHARED ${L_SOURCES})
    set_target_properties(${name} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib)
  else()
    add_library(${name} STATIC ${L_SOURCES})
  endif()
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  if(L_QT)
    tarsus_use_pch(${name})
  endif()
  tarsus_unity(${name})
  if(NOT L_NOT_IN_PROGRAM)
    set_property(GLOBAL APPEND PROPERTY TARSUS_PRODUCT_LIBS ${name})
  endif()
endfunction()

# The library of one folder, from every .cpp/.c file in it (not its subfolders),
# so that parallel work never collides on source lists:
#   tarsus_add_folder_library(name [QT] [NOT_IN_PROGRAM] [EXCLUDE files...] [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
function(tarsus_add_folder_library name)
  cmake_parse_arguments(L "QT;NOT_IN_PROGRAM" "" "EXCLUDE;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  foreach(x IN LISTS L_EXCLUDE)
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${x})
  endforeach()
  if(sources)
    set(flags)
    if(L_QT)
      list(APPEND flags QT)
    endif()
    if(L_NOT_IN_PROGRAM)
      list(APPEND flags NOT_IN_PROGRAM)
    endif()
    tarsus_add_library(${name} ${flags} SOURCES ${sources})
    target_link_libraries(${name} PUBLIC ${L_PUBLIC_LIBS} PRIVATE ${L_PRIVATE_LIBS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${L_PUBLIC_LIBS})
  endif()
endfunction()

# The `tarsus` program from its start-up sources and every product library;
# with TEST_DRIVER also the console test driver, which answers
# TARSUS_TEST_CONSOLE: tarsus_add_program(name SOURCES ... [TEST_DRIVER])
function(tarsus_add_program name)
  cmake_parse_arguments(P "TEST_DRIVER" "" "SOURCES" ${ARGN})
  add_executable(${name} ${P_SOURCES})
  get_property(libs GLOBAL PROPERTY TARSUS_PRODUCT_LIBS)
  target_link_libraries(${name} PRIVATE ${libs} Qt5::Widgets)
  if(P_TEST_DRIVER)
    target_link_libraries(${name} PRIVATE tarsus_ui_testdriver)
    target_compile_definitions(${name} PRIVATE TARSUS_TEST_DRIVER)
  endif()
  tarsus_use_pch(${name})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
endfunction()

# Automatic moc only for a program whose own sources (or the headers beside
# them) declare a Qt object: for the others the moc step and the compilation
# of its empty output cost time for nothing.
function(tarsus_automoc_if_needed target)
  get_target_property(sources ${target} SOURCES)
  set(files)
  foreach(src IN LISTS sources)
    get_filename_component(path ${src} ABSOLUTE)
    get_filename_component(dir ${path} DIRECTORY)
    get_filename_component(stem ${path} NAME_WE)
    list(APPEND files ${path} ${dir}/${stem}.h)
  endforeach()
  foreach(file IN LISTS files)
    if(EXISTS ${file})
      file(STRINGS ${file} hits REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE" LIMIT_COUNT 1)
      if(hits)
        return()
      endif()
    endif()
  endforeach()
  set_target_properties(${target} PROPERTIES AUTOMOC OFF)
endfunction()

# Whether any of the libraries, or a library they link, has a name matching
# the regular expression.
function(tarsus_links_any result regex)
  set(found FALSE)
  set(seen)
  set(queue ${ARGN})
  while(queue AND NOT found)
    list(POP_FRONT queue lib)
    if(lib MATCHES "${regex}")
      set(found TRUE)
    elseif(TARGET ${lib} AND NOT lib IN_LIST seen)
      list(APPEND seen ${lib})
      get_target_property(type ${lib} TYPE)
      if(type STREQUAL "INTERFACE_LIBRARY")
        get_target_property(deps ${lib} INTERFACE_LINK_LIBRARIES)
      else()
        get_target_property(deps ${lib} LINK_LIBRARIES)
      endif()
      if(deps)
        list(APPEND queue ${deps})
      endif()
    endif()
  endwhile()
  set(${result} ${found} PARENT_SCOPE)
endfunction()

# Whether any of the libraries links the engine (tarsus_device).
function(tarsus_links_engine result)
  tarsus_links_any(found "^tarsus_device$" ${ARGN})
  set(${result} ${found} PARENT_SCOPE)
endfunction()

# A GoogleTest executable:
#   tarsus_add_test(name SOURCES ... LIBS ... [GUI | PLAIN] [OWN_ENGINE] [LABELS ...] [TIMEOUT s]
#                   [WEB_VIEW_CASES gtest-filter])
# GUI tests get a QApplication on the offscreen platform. A program that links
# the engine gets an engine per test case (tests/support/EnginePerTest.h),
# unless its cases make their own (OWN_ENGINE). A PLAIN program tests the data
# below the windows: it may link no window library (tarsus_ui_<folder>), only
# their widget-free models (tarsus_ui_<folder>_model).
function(tarsus_add_test name)
  if(NOT TARSUS_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "GUI;PLAIN;OWN_ENGINE" "TIMEOUT;WEB_VIEW_CASES" "SOURCES;LIBS;LABELS" ${ARGN})
  if(T_PLAIN)
    tarsus_links_any(windows "^tarsus_ui_[a-z]+$" ${T_LIBS})
    if(T_GUI OR windows)
      message(FATAL_ERROR "${name} is PLAIN but links a window library or is GUI")
    endif()
  endif()
  add_executable(${name} ${T_SOURCES})
  if(T_GUI)
    set(main tarsus_test_main_gui)
  else()
    set(main tarsus_test_main)
  endif()
  tarsus_links_engine(engine ${T_LIBS})
  if(engine AND NOT T_OWN_ENGINE)
    set(main ${main}_engine)
  endif()
  # Every test links Qt so that it shares the precompiled header (same -fPIC).
  if(T_PLAIN)
    set(qt Qt5::Gui)
  else()
    set(qt Qt5::Widgets)
  endif()
  target_link_libraries(${name} PRIVATE ${T_LIBS} ${main} tarsus_test_support
    GTest::gtest GTest::gmock ${qt})
  tarsus_use_test_pch(${name})
  tarsus_automoc_if_needed(${name})
  # Test files compiled a few to a unit: each unit pays about two seconds to
  # load the precompiled header and instantiate what it leaves pending.
  if(TARSUS_UNITY)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${TARSUS_UNITY_TEST_BATCH})
  endif()
  # For the whole program, under the sanitizers on a busy machine.
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 1800)
  endif()
  add_dependencies(${name} firmware)
  # One ctest test per program, run whole in one process as a developer runs
  # it: every case has an engine of its own (tests/support/EnginePerTest.h),
  # and a failing case names itself in the output ("[  FAILED  ] Suite.Case")
  # that ctest --output-on-failure shows.
  # Tests labelled "tsan" also run in the ThreadSanitizer tree, which builds
  # only them (target tsan_tests).
  if("tsan" IN_LIST T_LABELS)
    if(NOT TARGET tsan_tests)
      add_custom_target(tsan_tests)
    endif()
    add_dependencies(tsan_tests ${name})
  endif()
  set(environment QT_QPA_PLATFORM=offscreen QT_HASH_SEED=0)
  if(T_WEB_VIEW_CASES)
    # The cases that load a page in the web view run apart, the only ones
    # under the web engine's own leak suppressions: elsewhere a leak of ours
    # in a slot the engine calls back stays reported.
    add_test(NAME ${name} COMMAND ${name} --gtest_filter=-${T_WEB_VIEW_CASES})
    add_test(NAME ${name}_web_view COMMAND ${name} --gtest_filter=${T_WEB_VIEW_CASES})
    set_tests_properties(${name}_web_view PROPERTIES TIMEOUT ${T_TIMEOUT} ENVIRONMENT
      "${environment};TARSUS_TEST_NAME=${name}_web_view;LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/support/lsan-web-view.supp")
    if(T_LABELS)
      set_property(TEST ${name}_web_view PROPERTY LABELS ${T_LABELS})
    endif()
  else()
    add_test(NAME ${name} COMMAND ${name})
  endif()
  set_property(TEST ${name} PROPERTY TIMEOUT ${T_TIMEOUT})
  set_property(TEST ${name} PROPERTY ENVIRONMENT ${environment} TARSUS_TEST_NAME=${name})
  if(T_LABELS)
    set_property(TEST ${name} PROPERTY LABELS ${T_LABELS})
  endif()
endfunction()

# A Google Benchmark program, built only by the `benchmarks` target and run
# with `ctest -L benchmark`.
if(TARSUS_BUILD_TESTS AND NOT TARGET benchmarks)
  add_custom_target(benchmarks)
endif()
function(tarsus_add_benchmark name)
  if(NOT TARSUS_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(B "GUI" "" "SOURCES;LIBS;DEPENDS;ARGS" ${ARGN})
  # A benchmark that links the engine has one for the whole run.
  tarsus_links_engine(engine ${B_LIBS})
  if(engine)
    list(APPEND B_SOURCES ${PROJECT_SOURCE_DIR}/tests/support/ProgramEngine.cpp)
  endif()
  add_executable(${name} EXCLUDE_FROM_ALL ${B_SOURCES})
  # GUI benchmarks get a QApplication and the GUI thread recorded.
  if(B_GUI)
    target_link_libraries(${name} PRIVATE tarsus_benchmark_main_gui)
  endif()
  target_link_libraries(${name} PRIVATE ${B_LIBS} tarsus_test_support benchmark::benchmark Qt5::Widgets)
  tarsus_use_pch(${name})
  tarsus_automoc_if_needed(${name})
  if(B_DEPENDS)
    add_dependencies(${name} ${B_DEPENDS})
  endif()
  add_dependencies(benchmarks ${name})
  add_test(NAME ${name} COMMAND ${name} ${B_ARGS})
  set_tests_properties(${name} PROPERTIES LABELS benchmark TIMEOUT 1800
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_HASH_SEED=0")
endfunction()

# A libFuzzer target, built only in the clang fuzz configuration by `fuzzers`.
# SEEDS names files or folders copied into the seed corpus.
if((TARSUS_FUZZ OR TARSUS_FUZZ_TARGETS) AND NOT TARGET fuzzers)
  add_custom_target(fuzzers)
  file(WRITE ${CMAKE_BINARY_DIR}/fuzzers.txt "")
endif()

# The project's libraries that the targets link, directly or through others.
function(tarsus_own_libraries result)
  set(found)
  set(queue ${ARGN})
  while(queue)
    list(POP_FRONT queue lib)
    if(NOT TARGET ${lib} OR lib IN_LIST found)
      continue()
    endif()
    get_target_property(imported ${lib} IMPORTED)
    get_target_property(type ${lib} TYPE)
    if(imported OR NOT type MATCHES "^(STATIC|SHARED|MODULE|OBJECT)_LIBRARY$")
      continue()
    endif()
    list(APPEND found ${lib})
    get_target_property(deps ${lib} LINK_LIBRARIES)
    if(deps)
      list(APPEND queue ${deps})
    endif()
  endwhile()
  set(${result} ${found} PARENT_SCOPE)
endfunction()

function(tarsus_add_fuzzer name)
  if(NOT TARSUS_FUZZ AND NOT TARSUS_FUZZ_TARGETS)
    return()
  endif()
  cmake_parse_arguments(F "" "" "SOURCES;LIBS;SEEDS" ${ARGN})
  # A fuzzer that links the engine has one for the whole run.
  tarsus_links_engine(engine ${F_LIBS})
  if(engine)
    list(APPEND F_SOURCES ${PROJECT_SOURCE_DIR}/tests/support/ProgramEngine.cpp)
  endif()
  add_executable(${name} ${F_SOURCES})
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  if(NOT TARSUS_FUZZ)
    # Beside the tests only the code a fuzzer reaches counts its coverage:
    # the counters and comparisons of -fsanitize=fuzzer-no-link, named one by
    # one, since that flag itself would not match the precompiled headers.
    set(coverage -fsanitize-coverage=inline-8bit-counters,indirect-calls,trace-cmp,pc-table)
    tarsus_own_libraries(libs ${F_LIBS})
    foreach(lib IN LISTS libs)
      target_compile_options(${lib} PRIVATE ${coverage})
    endforeach()
    target_compile_options(${name} PRIVATE ${coverage})
  endif()
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  add_dependencies(fuzzers ${name})
  if(TARGET firmware)
    add_dependencies(${name} firmware)
  endif()
  string(REPLACE ";" "," seeds "${F_SEEDS}")
  file(APPEND ${CMAKE_BINARY_DIR}/fuzzers.txt "${name} ${seeds}\n")
endfunction()
