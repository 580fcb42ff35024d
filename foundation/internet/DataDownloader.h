#pragma once

#include "foundation/internet/CurlClient.h"
#include "foundation/values/VData.h"

namespace VInternet {

// A blocking request whose response body is collected in memory. The body is never cleared: a
// second request on the same object appends to it.
class DataDownloader : public CurlClient {
public:
    DataDownloader();
    ~DataDownloader() override;

    bool Get(const SString& url);
    bool Post(const SString& url, const SString& body);
    const VFoundation::VData& GetData() const { return m_body; }

    // Bodies are kept in memory, so a server may not send more than this (the transfer fails).
    static constexpr size_t kDefaultMaxBodyBytes = 64 * 1024 * 1024;
    void SetMaxBodyBytes(size_t bytes) { m_maxBodyBytes = bytes; }

private:
    static size_t CollectBody(const void* data, size_t size, size_t count, CurlClient* client);

    VFoundation::VData m_body;
    size_t m_maxBodyBytes = kDefaultMaxBodyBytes;
};

} // namespace VInternet
