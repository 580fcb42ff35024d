# zp_add_test(NAME <name> SOURCES <files...> LIBS <targets...> LABELS <labels...>
#             [TIMEOUT <seconds>])
# One GoogleTest executable registered as one CTest test. Every test runs with HOME and
# the XDG folders inside a fresh temporary folder (see tests/support/TestMain.cpp).
# Give the label "threads" to every concurrency test: the ThreadSanitizer build runs those.
function(zp_add_test)
  cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} zp_test_main GTest::gtest Threads::Threads)
  add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABELS}" TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "ZP_SOURCE_DIR=${PROJECT_SOURCE_DIR};ZP_BINARY_DIR=${PROJECT_BINARY_DIR}")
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
