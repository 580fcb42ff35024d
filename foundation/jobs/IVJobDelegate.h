#pragma once

namespace VFoundation {

class VJob;
class VJobServer;

// Receives a job's status changes, on the thread that made each change. The server is null
// for a job that runs outside a server.
class IVJobDelegate {
public:
    virtual ~IVJobDelegate() = default;
    virtual void JobQueued(VJobServer* server, VJob* job) = 0;
    virtual void JobStarted(VJobServer* server, VJob* job) = 0;
    virtual void JobSucceeded(VJobServer* server, VJob* job) = 0;
    virtual void JobFailed(VJobServer* server, VJob* job) = 0;
    virtual void JobFinished(VJobServer* server, VJob* job) = 0;
};

} // namespace VFoundation
