# The OpenID Connect rig (tests/rig/oidc) against plain libcurl, Crypto++ and GIO: what the
# account library's tests build on.
pkg_check_modules(RIG_SMOKE REQUIRED IMPORTED_TARGET libcurl libcrypto++ gio-2.0)
zp_add_test(NAME vesmar_rig_smoke SOURCES ${CMAKE_CURRENT_LIST_DIR}/rig_smoke.cpp
            LIBS PkgConfig::RIG_SMOKE LABELS account)
