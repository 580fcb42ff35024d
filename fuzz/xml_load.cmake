zp_add_fuzz(NAME xml_load_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/xml_load_fuzz.cpp
            LIBS zp_foundation CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/xml_load)
