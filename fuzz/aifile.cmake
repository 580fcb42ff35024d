zp_add_fuzz(NAME aifile_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/aifile_fuzz.cpp LIBS zp_foundation
            CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/aifile)
