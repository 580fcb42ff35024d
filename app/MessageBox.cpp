#include "app/MessageBox.h"

#include <cstdio>
#include <utility>
#include <vector>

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

int g_boxesUp = 0;
std::vector<std::function<void()>> g_whenNoBoxIsUp;

// Counts a box as up for its scope; the last to close calls what waited for it.
class BoxUp {
public:
    BoxUp() { ++g_boxesUp; }
    ~BoxUp()
    {
        if (--g_boxesUp > 0)
            return;
        std::vector<std::function<void()>> waiting;
        waiting.swap(g_whenNoBoxIsUp);
        for (const auto& then : waiting)
            then();
    }
    BoxUp(const BoxUp&) = delete;
    BoxUp& operator=(const BoxUp&) = delete;
};

} // namespace

void SetMessageBoxFunction(MessageBoxFunction function) { InstalledFunction() = std::move(function); }

void ShowMessageBox(const VFoundation::SString& title, const VFoundation::SString& text)
{
    const BoxUp up;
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
    const BoxUp up;
    if (const ConfirmFunction& function = InstalledConfirm())
        return function(question);
    std::fprintf(stderr, "Confirm\n%s\n(answered No: no dialog is installed)\n", question.c_str());
    return false;
}

bool ChooseFolder(const VFoundation::SString& message, const VFoundation::SString& title,
                  const VFoundation::SString& startFolder, VFoundation::SString& chosen)
{
    const BoxUp up;
    if (const ChooseFolderFunction& function = InstalledChooser())
        return function(message, title, startFolder, chosen);
    std::fprintf(stderr, "%s\n%s\n(cancelled: no dialog is installed)\n", title.c_str(), message.c_str());
    return false;
}

bool IsBoxUp() { return g_boxesUp > 0; }

void WhenNoBoxIsUp(std::function<void()> then)
{
    if (g_boxesUp == 0)
        then();
    else
        g_whenNoBoxIsUp.push_back(std::move(then));
}
