zp_add_test(NAME vesmar_client SOURCES ${CMAKE_CURRENT_LIST_DIR}/client.cpp LIBS vesmar LABELS account threads)
