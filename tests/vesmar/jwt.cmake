zp_add_test(NAME vesmar_jwt SOURCES ${CMAKE_CURRENT_LIST_DIR}/jwt.cpp LIBS vesmar LABELS account)
