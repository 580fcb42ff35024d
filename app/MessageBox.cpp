#include "app/MessageBox.h"

#include <cstdio>

namespace {

MessageBoxFunction& InstalledFunction()
{
    static MessageBoxFunction function;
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
