// Downloads one file with a FileDownloadJob, as the application's download servers do:
//   internet_download_tool CA-FILE URL DESTINATION
// Exit status 0 when the file is in place. Used by tests that kill a download mid-way.

#include "foundation/internet/FileDownloadJob.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s CA-FILE URL DESTINATION\n", argv[0]);
        return 2;
    }
    VInternet::SetCertificateAuthorityFile(argv[1]);
    VFoundation::VObjectRef<VInternet::FileDownloadJob> job(new VInternet::FileDownloadJob());
    job->SetURL(argv[2]);
    job->SetDestinationPath(argv[3]);
    if (job->DoJob())
        return 0;
    std::fprintf(stderr, "download failed: status %d, %s\n", job->GetDownloader().GetStatus(),
                 job->GetDownloader().GetErrorText());
    return 1;
}
