zp_add_test(NAME values_arrays SOURCES ${CMAKE_CURRENT_LIST_DIR}/values_arrays.cpp
            LIBS zp_foundation LABELS foundation)
