# HTTP client, file downloader and download jobs against the loopback HTTPS rig.
zp_add_test(NAME internet_curl_client SOURCES ${CMAKE_CURRENT_LIST_DIR}/curl_client_test.cpp
            LIBS zp_internet LABELS http threads)
zp_add_test(NAME internet_file_downloader SOURCES ${CMAKE_CURRENT_LIST_DIR}/file_downloader_test.cpp
            LIBS zp_internet LABELS http)
zp_add_test(NAME internet_download_jobs SOURCES ${CMAKE_CURRENT_LIST_DIR}/download_jobs_test.cpp
            LIBS zp_internet LABELS http threads)
add_executable(internet_download_tool ${CMAKE_CURRENT_LIST_DIR}/download_tool.cpp)
target_link_libraries(internet_download_tool PRIVATE zp_internet)
zp_add_test(NAME internet_kill_resume SOURCES ${CMAKE_CURRENT_LIST_DIR}/kill_resume_test.cpp
            LIBS zp_internet LABELS http)
target_compile_definitions(internet_kill_resume PRIVATE ZP_DOWNLOAD_TOOL="$<TARGET_FILE:internet_download_tool>")
add_dependencies(internet_kill_resume internet_download_tool)
