# zp_add_test(NAME <name> SOURCES <files...> LIBS <targets...> LABELS <labels...>
#             [TIMEOUT <seconds>] [WRAPPER <command...>] [HELPERS <MACRO=target>...]
#             [ENVIRONMENT <VAR=value>...] [AS_USER <gtest pattern>...])
# zp_add_test(NAME <name> PROGRAM <test target> WRAPPER <command...> LABELS <labels...> ...)
#
# One GoogleTest program registered as one CTest test. Every test runs with HOME and the XDG
# folders inside a fresh temporary folder (see tests/support/TestMain.cpp).
#   WRAPPER   runs the program through a command, e.g. `dbus-run-session --` for a private bus.
#   PROGRAM   registers another run of an existing test program instead of building one.
#   HELPERS   MACRO=target: the test is compiled with MACRO="<path of target>" and depends on it.
#   AS_USER   Suite.Name patterns of rows whose guard is a permission the superuser passes by (a
#             read-only file, a folder the user may not write into). Each such row starts with
#             ZP_RUN_AS_A_USER() (tests/support/TestEnvironment.h), which skips it as the
#             superuser; a second entry, <name>_as_user, then runs those rows as an unprivileged
#             user through tests/support/run-as-user (and is skipped when not the superuser).
# Give the label "threads" to every concurrency test: the ThreadSanitizer build runs those.
function(zp_add_test)
  cmake_parse_arguments(T "" "NAME;TIMEOUT;PROGRAM" "SOURCES;LIBS;LABELS;WRAPPER;HELPERS;ENVIRONMENT;AS_USER"
                        ${ARGN})
  if(T_PROGRAM)
    set(program ${T_PROGRAM})
  else()
    set(program ${T_NAME})
    add_executable(${T_NAME} ${T_SOURCES})
    target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} zp_test_main GTest::gtest Threads::Threads)
    zp_quick_to_compile(${T_NAME})
    foreach(helper ${T_HELPERS})
      string(REPLACE "=" ";" pair ${helper})
      list(GET pair 0 macro)
      list(GET pair 1 helper_target)
      target_compile_definitions(${T_NAME} PRIVATE ${macro}="$<TARGET_FILE:${helper_target}>")
      add_dependencies(${T_NAME} ${helper_target})
    endforeach()
  endif()
  add_test(NAME ${T_NAME} COMMAND ${T_WRAPPER} $<TARGET_FILE:${program}>)
  if("threads" IN_LIST T_LABELS)
    set_property(GLOBAL APPEND PROPERTY ZP_THREADS_TEST_PROGRAMS ${program})
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set(environment ZP_SOURCE_DIR=${PROJECT_SOURCE_DIR} ZP_BINARY_DIR=${PROJECT_BINARY_DIR} ${T_ENVIRONMENT})
  set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABELS}" TIMEOUT ${T_TIMEOUT} ENVIRONMENT "${environment}")
  if(T_AS_USER)
    string(JOIN ":" filter ${T_AS_USER})
    add_test(NAME ${T_NAME}_as_user COMMAND ${PROJECT_SOURCE_DIR}/tests/support/run-as-user ${T_WRAPPER}
                                            $<TARGET_FILE:${program}> --gtest_filter=${filter})
    set_tests_properties(${T_NAME}_as_user PROPERTIES LABELS "${T_LABELS}" TIMEOUT ${T_TIMEOUT}
                                                      ENVIRONMENT "${environment}" SKIP_RETURN_CODE 77)
  endif()
endfunction()

# zp_add_helper(NAME <name> SOURCES <files...> LIBS <targets...>)
# A small program a test starts (a second process, a recording tool); see HELPERS above.
function(zp_add_helper)
  cmake_parse_arguments(H "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${H_NAME} ${H_SOURCES})
  target_link_libraries(${H_NAME} PRIVATE ${H_LIBS})
  zp_quick_to_compile(${H_NAME})
endfunction()

# Test programs are compiled without optimisation in the sanitizer builds: that takes a third
# of the time, and the libraries they exercise keep theirs.
function(zp_quick_to_compile target)
  if(ZP_SANITIZE)
    target_compile_options(${target} PRIVATE -O0)
  endif()
endfunction()

# zp_add_threads_target(): one target, zp_threads_tests, that builds every test program labelled
# "threads" (and what each depends on); the ThreadSanitizer build builds only that.
function(zp_add_threads_target)
  get_property(programs GLOBAL PROPERTY ZP_THREADS_TEST_PROGRAMS)
  add_custom_target(zp_threads_tests)
  if(programs)
    list(REMOVE_DUPLICATES programs)
    add_dependencies(zp_threads_tests ${programs})
  endif()
endfunction()

# zp_add_fuzz(NAME <name> SOURCES <files...> LIBS <targets...> CORPUS <dir>)
# Builds a libFuzzer target. Without ZP_LIBFUZZER it links a replay driver and registers
# a CTest test (label "fuzz") that feeds every file of the seed corpus.
function(zp_add_fuzz)
  cmake_parse_arguments(F "" "NAME;CORPUS" "SOURCES;LIBS" ${ARGN})
  add_executable(${F_NAME} ${F_SOURCES})
  target_link_libraries(${F_NAME} PRIVATE ${F_LIBS})
  if(ZP_LIBFUZZER)
    target_compile_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
    target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
  else()
    target_link_libraries(${F_NAME} PRIVATE zp_fuzz_replay)
    if(ZP_BUILD_TESTS)
      add_test(NAME ${F_NAME}_replay COMMAND ${F_NAME} ${F_CORPUS})
      set_tests_properties(${F_NAME}_replay PROPERTIES LABELS "fuzz" TIMEOUT 300)
    endif()
  endif()
endfunction()

# zp_add_bench(NAME <name> SOURCES <files...> LIBS <targets...>)
# A Google Benchmark program; `make bench` runs every one of them.
function(zp_add_bench)
  cmake_parse_arguments(B "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${B_NAME} ${B_SOURCES})
  target_link_libraries(${B_NAME} PRIVATE ${B_LIBS} benchmark::benchmark Threads::Threads)
  target_compile_definitions(${B_NAME} PRIVATE ZP_SOURCE_DIR_DEFAULT="${PROJECT_SOURCE_DIR}")
endfunction()
