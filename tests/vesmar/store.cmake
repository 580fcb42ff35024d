# The session store, once with the key in a key file (no session bus reachable) and once
# with a Secret Service on a private session bus.
zp_add_test(NAME vesmar_store SOURCES ${CMAKE_CURRENT_LIST_DIR}/store.cpp LIBS vesmar LABELS account threads)
add_test(NAME vesmar_store_secret_service
         COMMAND ${CMAKE_CURRENT_LIST_DIR}/store_secret_service.sh $<TARGET_FILE:vesmar_store>)
set_tests_properties(vesmar_store_secret_service PROPERTIES LABELS "account" TIMEOUT 300
                     ENVIRONMENT "ZP_SOURCE_DIR=${PROJECT_SOURCE_DIR};ZP_TEST_PRIVATE_BUS=1")
