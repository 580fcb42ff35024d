#pragma once

// The numbered commands of the main window: what its menus, the toolbar and the pages send to
// the window delegate's MenuCommand. Includes nothing, so every part of the shell may use it.
enum class AppCommand : int {
    kPreferences = 1000,
    kAbout = 1001,
    kHelp = 1002,
    kShowProducts = 1003,
    kDeveloperConsole = 1004,
    kShowDownloads = 1005,
    kDownloadHistory = 1006,
    kCloseWindow = 1007,
    kRefreshProducts = 1008,
    kScanSystem = 1009,
    kOpenDownloadTicket = 1011,
    kLogIn = 1012,
    kLogOut = 1013,
    // Developer mode only: the inspector window beside the main window.
    kInspector = 1014,
    // The application menu's Quit and the Window menu's Minimize.
    kQuit = 1100,
    kMinimize = 1101,
};

// The id a menu item and MenuCommand carry.
constexpr int CommandId(AppCommand command) { return static_cast<int>(command); }
