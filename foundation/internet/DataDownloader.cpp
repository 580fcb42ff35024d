/*
 * Runs blocking GET and POST requests through CurlClient, handing it a callback that gathers the
 * response in memory and aborts the transfer by returning 0.
 */
#include "foundation/internet/DataDownloader.h"

#include "foundation/core/VException.h"

#include <algorithm>

namespace VInternet {

DataDownloader::DataDownloader() = default;
DataDownloader::~DataDownloader() = default;

bool DataDownloader::Get(const SString& url) { return CurlClient::Get(url, &DataDownloader::CollectBody); }

bool DataDownloader::Post(const SString& url, const SString& body)
{
    return CurlClient::Post(url, body, &DataDownloader::CollectBody);
}

size_t DataDownloader::CollectBody(const void* data, size_t size, size_t count, CurlClient* client)
{
    auto* self = static_cast<DataDownloader*>(client);
    if (!self || self->IsCancelled())
        return 0;
    // Bytes kept from earlier requests use up the limit too: with a limit of 100 and 90 held, a
    // block of 10 fits and 11 aborts. The min keeps the unsigned subtraction from wrapping if the
    // limit was lowered below what is held.
    if (size * count > self->m_maxBodyBytes - std::min(self->m_maxBodyBytes, self->m_body.GetLength())) {
        self->Log(
            VFoundation::FormatString("Response body larger than %zu bytes; transfer stopped", self->m_maxBodyBytes));
        return 0;
    }
    // No exception may unwind through libcurl's C frames, so a failed append becomes an abort.
    try {
        self->m_body.Append(data, size * count);
    } catch (const VFoundation::VException& e) {
        self->Log("Caught VException whilst doing data download");
        self->Log(e.GetMessage());
        return 0;
    } catch (...) {
        self->Log("Caught unknown exception whilst doing data download");
        return 0;
    }
    return size * count;
}

} // namespace VInternet
