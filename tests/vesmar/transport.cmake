zp_add_test(NAME vesmar_transport SOURCES ${CMAKE_CURRENT_LIST_DIR}/transport.cpp LIBS vesmar
            LABELS account http threads)
