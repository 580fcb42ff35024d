zp_add_test(NAME vesmar_util SOURCES ${CMAKE_CURRENT_LIST_DIR}/util.cpp LIBS vesmar LABELS account)
