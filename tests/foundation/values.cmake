zp_add_test(NAME values_arrays SOURCES ${CMAKE_CURRENT_LIST_DIR}/values_arrays.cpp
            LIBS zp_foundation LABELS foundation)
zp_add_test(NAME values_graphs SOURCES ${CMAKE_CURRENT_LIST_DIR}/values_graphs.cpp
            LIBS zp_foundation LABELS foundation)
