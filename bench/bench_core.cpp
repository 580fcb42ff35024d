// Reference counting beside std::shared_ptr, and find-class + create-by-name beside an
// std::unordered_map factory, in one run.

#include "bench/BenchRounds.h"
#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

#include "foundation/core/VObject.h"
#include "foundation/text/SString.h"
#include "foundation/text/VString.h"

using namespace VFoundation;

namespace {

// Both sides use this count, so the class registry and the factory map get the same filler names,
// BenchClass_000 to BenchClass_299.
constexpr int kExtraClasses = 300; // roughly what the whole application registers

struct Payload {
    std::string text = "payload";
};

// Callers run this before their timed loop. The flag is a plain bool, which is enough only while
// those benchmarks run on one thread.
void RegisterExtraClasses()
{
    static bool done = false;
    if (done)
        return;
    for (int i = 0; i < kExtraClasses; ++i)
        VClass::FindOrRegister(FormatString("BenchClass_%03d", i).c_str(), VObject::GetStaticClass(), nullptr, 0);
    // The lookups ask for VString by name, so its class object is obtained here, outside the
    // timing.
    VString::GetStaticClass();
    done = true;
}

using Factory = std::function<VObjectRef<VObject>()>;

// Built on the first call and then shared, with 301 entries: 300 fillers whose factories return an
// empty reference, and VString, the one that makes an object.
std::unordered_map<std::string, Factory>& FactoryMap()
{
    static std::unordered_map<std::string, Factory> map = [] {
        std::unordered_map<std::string, Factory> m;
        for (int i = 0; i < kExtraClasses; ++i)
            m.emplace(FormatString("BenchClass_%03d", i).Str(), [] { return VObjectRef<VObject>(); });
        m.emplace("VString", [] { return VObjectRef<VObject>(new VString()); });
        return m;
    }();
    return map;
}

// --- Reference counting ---------------------------------------------------------------

void BM_VObjectRef_CopyRelease(benchmark::State& state)
{
    // Being static, this one object is shared by all four threads of the Threads(4) run, so they
    // contend for the same count. It also keeps a reference, so the loop never destroys the
    // object.
    static VObjectRef<VString> shared = VString::Create("shared");
    for (auto _ : state) {
        VObjectRef<VString> copy = shared;
        benchmark::DoNotOptimize(copy.Get());
    }
}
BENCHMARK(BM_VObjectRef_CopyRelease)->Threads(1)->Threads(4);

void BM_SharedPtr_CopyRelease(benchmark::State& state)
{
    static std::shared_ptr<Payload> shared = std::make_shared<Payload>();
    for (auto _ : state) {
        std::shared_ptr<Payload> copy = shared;
        benchmark::DoNotOptimize(copy.get());
    }
}
BENCHMARK(BM_SharedPtr_CopyRelease)->Threads(1)->Threads(4);

void BM_VObjectRef_CreateDestroy(benchmark::State& state)
{
    for (auto _ : state) {
        VObjectRef<VString> object(new VString());
        benchmark::DoNotOptimize(object.Get());
    }
}
BENCHMARK(BM_VObjectRef_CreateDestroy);

void BM_SharedPtr_MakeShared(benchmark::State& state)
{
    for (auto _ : state) {
        // One allocation holds both the counts and the Payload.
        std::shared_ptr<Payload> object = std::make_shared<Payload>();
        benchmark::DoNotOptimize(object.get());
    }
}
BENCHMARK(BM_SharedPtr_MakeShared);

// --- Lookup and creation by name ------------------------------------------------------

void BM_FindClass(benchmark::State& state)
{
    RegisterExtraClasses();
    for (auto _ : state)
        benchmark::DoNotOptimize(VClass::FindClass("VString"));
}
BENCHMARK(BM_FindClass);

void BM_UnorderedMap_Find(benchmark::State& state)
{
    auto& map = FactoryMap();
    // The map's key type is std::string, so each pass also builds a temporary string from the
    // literal, and that is part of the measured time.
    for (auto _ : state)
        benchmark::DoNotOptimize(map.find("VString"));
}
BENCHMARK(BM_UnorderedMap_Find);

void BM_FindClass_CreateByName(benchmark::State& state)
{
    RegisterExtraClasses();
    for (auto _ : state) {
        // Declared inside the loop so that each pass also times the release.
        VObjectRef<VObject> object;
        VClass::CreateInstance(object, VClass::FindClass("VString"));
        benchmark::DoNotOptimize(object.Get());
    }
}
BENCHMARK(BM_FindClass_CreateByName);

void BM_UnorderedMap_CreateByName(benchmark::State& state)
{
    auto& map = FactoryMap();
    for (auto _ : state) {
        // The iterator is used without an end check, which relies on FactoryMap always adding
        // VString.
        VObjectRef<VObject> object = map.find("VString")->second();
        benchmark::DoNotOptimize(object.Get());
    }
}
BENCHMARK(BM_UnorderedMap_CreateByName);

} // namespace

ZP_BENCHMARK_MAIN()
