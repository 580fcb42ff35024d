zp_add_test(NAME vesmar_products SOURCES ${CMAKE_CURRENT_LIST_DIR}/products.cpp ${CMAKE_CURRENT_LIST_DIR}/signin_glib_tsan.cpp LIBS vesmar LABELS account threads)
