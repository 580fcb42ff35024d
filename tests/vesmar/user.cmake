zp_add_test(NAME vesmar_user SOURCES ${CMAKE_CURRENT_LIST_DIR}/user.cpp LIBS vesmar LABELS account threads)
