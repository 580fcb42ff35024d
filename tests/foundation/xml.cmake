zp_add_test(NAME xml_nodes SOURCES ${CMAKE_CURRENT_LIST_DIR}/xml_nodes.cpp
            LIBS zp_foundation LABELS foundation)
zp_add_test(NAME xml_files SOURCES ${CMAKE_CURRENT_LIST_DIR}/xml_files.cpp
            LIBS zp_foundation LABELS foundation)
