#pragma once

// The shell's side of the narrow services interface that the products model and the download
// engine use: LocalShellServices and the account's products through the controller. Start-up
// hands an instance to SetShellServices once the controller exists.

#include "app/LocalShellServices.h"

class ShellServicesImpl : public LocalShellServices {
public:
    void GetRegisteredSoftware(RegistrationsCallback callback) override;
    AccountRequestId AskRegisteredSoftware(RegistrationsCallback callback) override;
    void CancelRegisteredSoftware(AccountRequestId id) override;
};
