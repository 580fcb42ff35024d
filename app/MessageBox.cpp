#include "app/MessageBox.h"

#include <cstdio>

namespace {

MessageBoxFunction& InstalledFunction()
{
    static MessageBoxFunction function;
    return function;
}

ConfirmFunction& InstalledConfirm()
{
    static ConfirmFunction function;
    return function;
}

ChooseFolderFunction& InstalledChooser()
{
    static ChooseFolderFunction function;
    return function;
}

} // namespace

void SetMessageBoxFunction(MessageBoxFunction function) { InstalledFunction() = std::move(function); }

void ShowMessageBox(const VFoundation::SString& title, const VFoundation::SString& text)
{
    if (const MessageBoxFunction& function = InstalledFunction()) {
        function(title, text);
        return;
    }
    std::fprintf(stderr, "%s\n%s\n", title.c_str(), text.c_str());
}

void SetConfirmFunction(ConfirmFunction function) { InstalledConfirm() = std::move(function); }

void SetChooseFolderFunction(ChooseFolderFunction function) { InstalledChooser() = std::move(function); }

bool ConfirmYesNo(const VFoundation::SString& question)
{
    if (const ConfirmFunction& function = InstalledConfirm())
        return function(question);
    std::fprintf(stderr, "Confirm\n%s\n(answered No: no dialog is installed)\n", question.c_str());
    return false;
}

bool ChooseFolder(const VFoundation::SString& message, const VFoundation::SString& title,
                  const VFoundation::SString& startFolder, VFoundation::SString& chosen)
{
    if (const ChooseFolderFunction& function = InstalledChooser())
        return function(message, title, startFolder, chosen);
    std::fprintf(stderr, "%s\n%s\n(cancelled: no dialog is installed)\n", title.c_str(), message.c_str());
    return false;
}
