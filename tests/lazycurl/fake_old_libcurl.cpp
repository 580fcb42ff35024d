// A library that answers curl_version_info as libcurl 7.81.0 does, and has nothing else: what a
// machine with a libcurl too old for the programs would load. 7.81.0 has neither the string forms
// of the protocol options that every transfer sets nor the header reader that a resume uses.

#include <curl/curl.h>

extern "C" curl_version_info_data* curl_version_info(CURLversion)
{
    static curl_version_info_data data{};
    data.age = CURLVERSION_FIRST;
    data.version = "7.81.0";
    data.version_num = 0x075100;
    return &data;
}
