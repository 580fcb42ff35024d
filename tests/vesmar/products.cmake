zp_add_test(NAME vesmar_products SOURCES ${CMAKE_CURRENT_LIST_DIR}/products.cpp LIBS vesmar LABELS account threads)
