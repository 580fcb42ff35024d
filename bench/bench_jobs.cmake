add_executable(bench_jobs ${CMAKE_CURRENT_LIST_DIR}/bench_jobs.cpp)
target_link_libraries(bench_jobs PRIVATE zp_foundation benchmark::benchmark)
