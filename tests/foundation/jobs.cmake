zp_add_test(NAME jobs_ring SOURCES ${CMAKE_CURRENT_LIST_DIR}/jobs_ring.cpp
            LIBS zp_foundation LABELS foundation threads)
zp_add_test(NAME jobs_server SOURCES ${CMAKE_CURRENT_LIST_DIR}/jobs_server.cpp
            LIBS zp_foundation LABELS foundation threads)
