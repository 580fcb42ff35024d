zp_add_test(NAME vesmar_listener SOURCES ${CMAKE_CURRENT_LIST_DIR}/listener.cpp
            LIBS vesmar LABELS account threads)
