add_executable(prefs_writer ${CMAKE_CURRENT_LIST_DIR}/prefs_writer.cpp)
target_link_libraries(prefs_writer PRIVATE zp_foundation)

zp_add_test(NAME prefs_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/prefs_test.cpp LIBS zp_foundation LABELS foundation threads)
target_compile_definitions(prefs_test PRIVATE ZP_PREFS_WRITER="$<TARGET_FILE:prefs_writer>")
add_dependencies(prefs_test prefs_writer)
