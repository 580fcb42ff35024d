find_package(ZLIB REQUIRED)
zp_add_test(NAME internet_crc32 SOURCES ${CMAKE_CURRENT_LIST_DIR}/crc32_test.cpp
            LIBS zp_internet ZLIB::ZLIB LABELS http)
