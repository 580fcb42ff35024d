zp_add_test(NAME files_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/files_test.cpp LIBS zp_foundation LABELS foundation)
