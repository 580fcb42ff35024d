zp_add_test(NAME vesmar_user SOURCES ${CMAKE_CURRENT_LIST_DIR}/user.cpp ${CMAKE_CURRENT_LIST_DIR}/signin_glib_tsan.cpp LIBS vesmar LABELS account threads)
