pkg_check_modules(PLATFORM_TEST_GIO REQUIRED IMPORTED_TARGET gio-2.0 gio-unix-2.0)

add_executable(platform_probe ${CMAKE_CURRENT_LIST_DIR}/platform_probe.cpp)
target_link_libraries(platform_probe PRIVATE zp_foundation)

zp_add_test(NAME platform_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/platform_test.cpp
            LIBS zp_foundation PkgConfig::PLATFORM_TEST_GIO LABELS foundation threads)
target_compile_definitions(platform_test PRIVATE ZP_PLATFORM_PROBE="$<TARGET_FILE:platform_probe>")
add_dependencies(platform_test platform_probe)

# Power inhibitors and the default browser talk D-Bus: this program runs on a private session
# bus of its own, which also stands in for the system bus.
add_executable(platform_dbus_test ${CMAKE_CURRENT_LIST_DIR}/platform_dbus_test.cpp)
target_link_libraries(platform_dbus_test PRIVATE zp_foundation zp_test_main GTest::gtest Threads::Threads
                      PkgConfig::PLATFORM_TEST_GIO)
add_test(NAME platform_dbus_test COMMAND dbus-run-session -- $<TARGET_FILE:platform_dbus_test>)
set_tests_properties(platform_dbus_test PROPERTIES LABELS "foundation" TIMEOUT 120
  ENVIRONMENT "ZP_SOURCE_DIR=${PROJECT_SOURCE_DIR};ZP_BINARY_DIR=${PROJECT_BINARY_DIR};ZP_TEST_PRIVATE_BUS=1")
