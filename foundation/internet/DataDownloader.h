#pragma once

#include "foundation/VData.h"
#include "foundation/internet/CurlClient.h"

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

private:
    static size_t CollectBody(const void* data, size_t size, size_t count, CurlClient* client);

    VFoundation::VData m_body;
};

} // namespace VInternet
