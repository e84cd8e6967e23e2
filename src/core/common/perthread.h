#pragma once
#include <functional>
#include <utility>
#include <vector>

// Objects kept per thread (caches, a worker's database connection). A worker
// frees its own by calling releasePerThread() before it ends. They are not
// thread_local objects with destructors: in the Windows (MinGW) build a
// thread's thread_local storage is freed before those destructors run, so at
// a worker's end they work on freed memory. When that faults, it does so
// inside the runtime's per-thread cleanup, which then holds a lock for good:
// the program hangs at its exit.
namespace perthread {
inline std::vector<std::function<void()>>*& releasers()
{
    static thread_local std::vector<std::function<void()>>* list = nullptr;
    return list;
}
// Runs `f` at this thread's releasePerThread().
inline void atRelease(std::function<void()> f)
{
    auto*& list = releasers();
    if (!list)
        list = new std::vector<std::function<void()>>;
    list->push_back(std::move(f));
}
}  // namespace perthread

// Frees what this thread made through perThread() and atRelease(), newest first.
inline void releasePerThread()
{
    auto*& list = perthread::releasers();
    if (!list)
        return;
    for (auto it = list->rbegin(); it != list->rend(); ++it)
        (*it)();
    delete list;
    list = nullptr;
}

// The calling thread's object behind `slot`, a `static thread_local T*` of
// the caller initialised to nullptr; made on first use from `args`.
template <class T, class... Args> T& perThread(T*& slot, Args&&... args)
{
    if (!slot) {
        slot = new T(std::forward<Args>(args)...);
        T** where = &slot;
        perthread::atRelease([where] {
            delete *where;
            *where = nullptr;
        });
    }
    return *slot;
}
