// A library that answers curl_version_info as libcurl 7.52.1 does, and has nothing else: what a
// machine with a libcurl too old for the programs would load.

#include <curl/curl.h>

extern "C" curl_version_info_data* curl_version_info(CURLversion)
{
    static curl_version_info_data data{};
    data.age = CURLVERSION_FIRST;
    data.version = "7.52.1";
    data.version_num = 0x073401;
    return &data;
}
