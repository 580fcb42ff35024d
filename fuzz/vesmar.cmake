zp_add_fuzz(NAME vesmar_base64_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/vesmar_base64_fuzz.cpp LIBS vesmar
            CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/vesmar_base64)
zp_add_fuzz(NAME vesmar_validate_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/vesmar_validate_fuzz.cpp LIBS vesmar
            CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/vesmar_validate)
