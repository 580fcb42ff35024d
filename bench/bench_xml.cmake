pkg_check_modules(BENCH_TINYXML2 REQUIRED IMPORTED_TARGET tinyxml2)
add_executable(bench_xml ${CMAKE_CURRENT_LIST_DIR}/bench_xml.cpp)
target_link_libraries(bench_xml PRIVATE zp_foundation benchmark::benchmark PkgConfig::BENCH_TINYXML2)
