zp_add_test(NAME aifile_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/aifile_test.cpp LIBS zp_foundation LABELS foundation)
