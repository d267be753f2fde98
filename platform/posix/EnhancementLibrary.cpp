#include "platform/DirectEnhancementLibrary.h"

namespace platform {

// No process of its own here: the native build serves tests and tools.
std::unique_ptr<EnhancementLibrary>
LoadEnhancementLibrary(const std::string& path, const EnhancementBounds&, std::string& failure) {
    return DirectEnhancementLibrary::Load(path, failure);
}

} // namespace platform
