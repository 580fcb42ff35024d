zp_add_test(NAME vesmar_signin SOURCES ${CMAKE_CURRENT_LIST_DIR}/signin.cpp LIBS vesmar LABELS account threads
            TIMEOUT 600)
