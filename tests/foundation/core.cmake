# Foundation core: objects and registry, strings, locks and threads, logging, byte data.
set(core_dir ${CMAKE_CURRENT_LIST_DIR})

# The first registration and the teardown must be seen in a fresh process.
zp_add_test(NAME core_bootstrap SOURCES ${core_dir}/core_bootstrap.cpp LIBS zp_foundation LABELS foundation)
zp_add_test(NAME core_object SOURCES ${core_dir}/core_object.cpp LIBS zp_foundation LABELS foundation)
zp_add_test(NAME core_strings SOURCES ${core_dir}/core_strings.cpp LIBS zp_foundation LABELS foundation)
zp_add_test(NAME core_data SOURCES ${core_dir}/core_data.cpp LIBS zp_foundation LABELS foundation)
zp_add_test(NAME core_log SOURCES ${core_dir}/core_log.cpp LIBS zp_foundation LABELS foundation threads)
zp_add_test(NAME core_threads SOURCES ${core_dir}/core_threads.cpp LIBS zp_foundation LABELS foundation threads)
zp_add_test(NAME core_refstress SOURCES ${core_dir}/core_refstress.cpp LIBS zp_foundation LABELS foundation threads)
