# HTTP client, file downloader and download jobs against the loopback HTTPS rig.
zp_add_test(NAME internet_curl_client SOURCES ${CMAKE_CURRENT_LIST_DIR}/curl_client_test.cpp
            LIBS zp_internet LABELS http)
zp_add_test(NAME internet_file_downloader SOURCES ${CMAKE_CURRENT_LIST_DIR}/file_downloader_test.cpp
            LIBS zp_internet LABELS http)
zp_add_test(NAME internet_download_jobs SOURCES ${CMAKE_CURRENT_LIST_DIR}/download_jobs_test.cpp
            LIBS zp_internet LABELS http threads)
