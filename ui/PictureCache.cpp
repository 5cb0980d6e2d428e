#include "ui/PictureCache.h"

#include "res/Resources.h"

#include <map>
#include <memory>
#include <mutex>

const platform::Image& CachedPicture(int id) {
    static std::mutex mutex;
    // Never destroyed: pictures may be drawn while static objects are torn down.
    static auto* cache = new std::map<int, std::unique_ptr<platform::Image>>;
    std::lock_guard lock(mutex);
    auto it = cache->find(id);
    if (it == cache->end()) {
        auto image = std::make_unique<platform::Image>();
        res::LoadPicture(id, *image);
        it = cache->emplace(id, std::move(image)).first;
    }
    return *it->second;
}
