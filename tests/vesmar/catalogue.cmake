zp_add_test(NAME vesmar_catalogue SOURCES ${CMAKE_CURRENT_LIST_DIR}/catalogue.cpp LIBS vesmar LABELS account)
