// Builds without a drawing library: no pictures.
#include "picture.h"

namespace korvel::veskar::sim {

std::unique_ptr<Picture> Picture::create(int32_t, int32_t, uint32_t) {
    return nullptr;
}

}  // namespace korvel::veskar::sim
