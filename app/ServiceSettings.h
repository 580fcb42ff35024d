#pragma once

// Where the vendor's services are: preferences of the application's domain, read at every
// use, each with a built-in default. ReadServiceSetting is the one place that reads them; a
// run configuration (RunConfiguration.h) that holds the key wins over the preferences.
//
//   key                              default
//   "ContentServerBaseUrl"           https://content.zarnworks.com
//   "ContentServerStagingBaseUrl"    https://content-staging.zarnworks.com
//   "AccountSiteBaseUrl"             https://account.zarnworks.com
//   "ConnectionCheckUrls"            13 public HTTPS home pages, separated by white space
//   "SupportRequestUrl"              https://support.zarnworks.com/api/requests
//   "CertificateAuthorityFile"       "" (the system's trust store)

#include "foundation/text/SString.h"

#include <vector>

// The text of a service setting from the run configuration, else from the application's
// preferences, else the default.
VFoundation::SString ReadServiceSetting(const char* key, const char* defaultValue);

// Content server base address (scheme and host, no trailing "/"), as configured. It is only
// used when it is an https address (see ContentServerUrl).
VFoundation::SString ContentServerBaseSetting(bool staging);
// The built-in base, used in place of a configured one that is not https.
VFoundation::SString DefaultContentServerBase(bool staging);
// The content server's base address in use: the staging one when "ZarnworksUseStagingApi" is
// "True". Both the switch and the addresses are read at every call; a configured address that
// is not https is not used (the built-in one is, and the application log says so once).
VFoundation::SString ContentServerUrl();

// The vendor's account web site (scheme and host), and its sign-in page.
VFoundation::SString AccountSiteBaseUrl();
VFoundation::SString AccountPageUrl();

// The https addresses the start-up connection check fetches, in order.
std::vector<VFoundation::SString> ConnectionCheckUrls();

VFoundation::SString SupportRequestUrl();

// A certificate-authority file that the application's own HTTPS transfers trust instead of
// the system's store; empty for the system's store.
VFoundation::SString CertificateAuthorityFile();

// True for an address that starts "https://" (any case) and has a host.
bool IsHttpsAddress(const VFoundation::SString& address);
// True for an absolute "http://" or "https://" address (any case) with a host and no spaces or
// control characters: the only addresses the application hands to the web browser.
bool IsBrowserAddress(const VFoundation::SString& address);
