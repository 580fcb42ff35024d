// The record of which control loaded which skin, and the once-only report of a control a skin's
// owner asks for by name but the skin does not have.

#include "gui/core/SkinBindingReport.h"

#include <mutex>
#include <set>
#include <unordered_map>
#include <utility>

#include "foundation/logging/VLog.h"
#include "gui/core/Ctrl.h"

namespace VCtrl {

namespace {

using VFoundation::SString;

void LogMissingControl(const SString& skin, const SString& name)
{
    VFoundation::LogPrintf("Skin %s has no control named %s", skin.c_str(), name.c_str());
}

struct SkinRecord {
    std::mutex lock;
    std::unordered_map<const Ctrl*, SString> skinOf;
    std::set<std::pair<SString, SString>> reported;
    MissingControlReporter reporter = LogMissingControl;
};

SkinRecord& Record()
{
    static SkinRecord* record = new SkinRecord; // outlives every control, even static ones
    return *record;
}

} // namespace

MissingControlReporter SetMissingControlReporter(MissingControlReporter reporter)
{
    SkinRecord& record = Record();
    std::lock_guard<std::mutex> guard(record.lock);
    std::swap(record.reporter, reporter);
    return reporter;
}

void RememberSkinOf(const Ctrl* ctrl, const SString& skinPath)
{
    SkinRecord& record = Record();
    std::lock_guard<std::mutex> guard(record.lock);
    record.skinOf[ctrl] = skinPath.GetFileName();
}

void ForgetSkinOf(const Ctrl* ctrl)
{
    SkinRecord& record = Record();
    std::lock_guard<std::mutex> guard(record.lock);
    record.skinOf.erase(ctrl);
}

void ReportMissingControl(const Ctrl* parent, const char* name)
{
    SkinRecord& record = Record();
    MissingControlReporter reporter;
    std::pair<SString, SString> missing;
    {
        std::lock_guard<std::mutex> guard(record.lock);
        auto skin = record.skinOf.end();
        for (const Ctrl* ctrl = parent; ctrl && skin == record.skinOf.end(); ctrl = ctrl->GetParent())
            skin = record.skinOf.find(ctrl);
        if (skin == record.skinOf.end())
            return;
        missing = {skin->second, SString(name ? name : "")};
        if (!record.reported.insert(missing).second)
            return;
        reporter = record.reporter;
    }
    // Outside the lock: the reporter may well log through code that looks controls up.
    if (reporter)
        reporter(missing.first, missing.second);
}

} // namespace VCtrl
