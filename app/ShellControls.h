#pragma once

// The application's own part of the GUI framework's start-up.

// Registers the application's own control classes ("DialogBase", "PellucorDialog",
// "DefaultStyledButton", "LinkButton") so that skins can name them. Call it after
// VCtrl::InitializeLibrary. From then on a control a panel looks up by name and its skin lacks is
// reported once in the application log.
void RegisterShellControlClasses();

// Loads "GlobalStyles.skin" of the resources folder, so that its named styles, colours and fonts
// are registered for every skin and control. False when the sheet cannot be read (nothing is
// registered then).
bool LoadGlobalStyleSheet();
