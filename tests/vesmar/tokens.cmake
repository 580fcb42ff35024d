zp_add_test(NAME vesmar_tokens SOURCES ${CMAKE_CURRENT_LIST_DIR}/tokens.cpp LIBS vesmar LABELS account threads)
