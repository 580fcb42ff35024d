add_executable(startup_run ${CMAKE_CURRENT_LIST_DIR}/startup_run.cpp)
target_link_libraries(startup_run PRIVATE zp_foundation)

zp_add_test(NAME startup_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/startup_test.cpp LIBS zp_foundation LABELS foundation)
target_compile_definitions(startup_test PRIVATE ZP_STARTUP_RUN="$<TARGET_FILE:startup_run>")
add_dependencies(startup_test startup_run)
