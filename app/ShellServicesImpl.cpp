#include "app/ShellServicesImpl.h"

#include "app/Pellucor.h"

void ShellServicesImpl::GetRegisteredSoftware(RegistrationsCallback callback)
{
    Pellucor::GetInstance()->GetRegisteredSoftware(std::move(callback));
}
