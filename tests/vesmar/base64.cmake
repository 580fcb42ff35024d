zp_add_test(NAME vesmar_base64 SOURCES ${CMAKE_CURRENT_LIST_DIR}/base64.cpp LIBS vesmar LABELS account)
