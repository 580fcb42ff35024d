# Download throughput beside curl and aria2c on the same nginx URL, and CRC-32 beside zlib.
find_package(ZLIB REQUIRED)
add_executable(bench_download ${CMAKE_CURRENT_LIST_DIR}/bench_download.cpp
               ${PROJECT_SOURCE_DIR}/tests/support/HttpsRig.cpp ${PROJECT_SOURCE_DIR}/tests/support/RigProcess.cpp
               ${PROJECT_SOURCE_DIR}/tests/support/TestEnvironment.cpp)
target_link_libraries(bench_download PRIVATE zp_internet benchmark::benchmark ZLIB::ZLIB Threads::Threads)
target_compile_definitions(bench_download PRIVATE ZP_SOURCE_DIR_DEFAULT="${PROJECT_SOURCE_DIR}")
