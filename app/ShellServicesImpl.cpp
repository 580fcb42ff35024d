#include "app/ShellServicesImpl.h"

#include "app/Pellucor.h"

void ShellServicesImpl::GetRegisteredSoftware(RegistrationsCallback callback)
{
    AskRegisteredSoftware(std::move(callback));
}

IShellServices::AccountRequestId ShellServicesImpl::AskRegisteredSoftware(RegistrationsCallback callback)
{
    return Pellucor::GetInstance()->GetRegisteredSoftware(std::move(callback));
}

void ShellServicesImpl::CancelRegisteredSoftware(AccountRequestId id)
{
    // At the application's end the controller may already have gone, and with it every request.
    if (Pellucor::HasInstance())
        Pellucor::GetInstance()->CancelAccountRequest(id);
}
