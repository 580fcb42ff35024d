#pragma once

// libcurl loaded on first use. A program links this library instead of libcurl and calls
// libcurl's functions as declared in <curl/curl.h>: the first call other than
// curl_global_init and curl_global_cleanup loads libcurl (libcurl.so.4) and initialises it
// globally, so a program that starts without the network does not pay for libcurl and the
// TLS, Kerberos and LDAP libraries it brings. curl_global_init calls made before then take
// effect at the load, each still balanced by its curl_global_cleanup.
//
// A libcurl that cannot be loaded ends the program with the loader's message, as a missing
// library at start-up would have.

namespace LazyCurl {

// Whether libcurl has been loaded yet.
bool IsLoaded();

} // namespace LazyCurl
