#include "app/ShellServicesImpl.h"

#include "app/Pellucor.h"

IShellServices::AccountRequestId ShellServicesImpl::GetRegisteredSoftware(RegistrationsCallback callback)
{
    return Pellucor::GetInstance()->GetRegisteredSoftware(std::move(callback));
}

void ShellServicesImpl::CancelRegisteredSoftware(AccountRequestId id)
{
    // At the application's end the controller may already have gone, and with it every request.
    if (Pellucor::HasInstance())
        Pellucor::GetInstance()->CancelAccountRequest(id);
}
